// SPDX-License-Identifier: GPL-3.0-or-later
// A tooltip control: tips for controls of a dialog, their text asked of the dialog
// (TTN_GETDISPINFO) each time a tip is about to show.
#pragma once

#include "CWnd.h"

class CToolTipCtrl : public CWnd {
public:
    CToolTipCtrl() = default;
    ~CToolTipCtrl() override;

    // The control, owned by pParentWnd, whose tools notify pParentWnd.
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = TTS_ALWAYSTIP);
    // A tip for the control hTool; LPSTR_TEXTCALLBACKA: its text is asked for when shown.
    BOOL AddTool(HWND hTool, LPSTR lpszText = LPSTR_TEXTCALLBACKA);
    // A tracking tool nId: a tip that shows only when TrackTip says, where it says.
    BOOL AddTrackTool(UINT_PTR nId);
    // Shows tool nId's tip with lpszText at pt (screen coordinates); bShow FALSE hides it.
    void TrackTip(UINT_PTR nId, BOOL bShow, LPCSTR lpszText = nullptr, POINT pt = {});
    // Tips of this width in pixels and wider break into lines.
    void SetMaxTipWidth(int nWidth) { ::SendMessageA(m_hWnd, TTM_SETMAXTIPWIDTH, 0, nWidth); }

private:
    HWND m_hWndOwner = nullptr;
};
