// SPDX-License-Identifier: GPL-3.0-or-later
// A device context to draw on.
#pragma once

#include "Win32.h"

class CDC {
public:
    HDC m_hDC = nullptr;

    HDC GetSafeHdc() const { return m_hDC; }
    BOOL DrawIcon(int x, int y, HICON hIcon) { return ::DrawIcon(m_hDC, x, y, hIcon); }
};
