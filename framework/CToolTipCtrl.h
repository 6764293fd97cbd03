// SPDX-License-Identifier: GPL-3.0-or-later
// A tooltip control: tips for controls of a dialog, their text asked of the dialog
// (TTN_GETDISPINFO) each time a tip is about to show, for the mouse and, where asked, for
// the keyboard focus and screen readers.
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
    // A tip for the control hTool, its text asked for when shown, that also shows when the
    // control takes the keyboard focus, at the control, and is its accessible description.
    BOOL AddFocusTool(HWND hTool);
    // A tracking tool nId: a tip that shows only when TrackTip says, where it says.
    BOOL AddTrackTool(UINT_PTR nId);
    // Shows tool nId's tip with lpszText at pt (screen coordinates); bShow FALSE hides it.
    void TrackTip(UINT_PTR nId, BOOL bShow, LPCSTR lpszText = nullptr, POINT pt = {});
    // Tips of this width in the owner dialog's units and wider break into lines, at every
    // DPI: the width in pixels is measured anew from the dialog's font as each tip shows.
    void SetMaxTipWidth(int nDialogUnits);
    // The width in pixels of the dialog's font as it is now; called before a tip shows.
    void UpdateTipWidth();

private:
    HWND m_hWndOwner = nullptr;
    HWND m_hWndFocusTip = nullptr;  // the tips of the focus, where the platform needs one
    int m_nWidthDialogUnits = 0;
};
