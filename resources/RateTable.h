// SPDX-License-Identifier: GPL-3.0-or-later
// The rates of the rate box, in bit/s, in the order of its list. The list itself is the
// dialog-init data of IDC_BAUD in Ostrel.rc; the build checks that the two agree, and that
// the texts that name the rates (the manual page, the package's description, the
// metainfo) name these (resources/rates.py).
#pragma once

#include <iterator>

#include "Win32.h"

inline constexpr DWORD g_RateTable[] = {1200, 4800, 9600, 19200};
constexpr int RATE_COUNT = static_cast<int>(std::size(g_RateTable));
