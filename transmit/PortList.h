// SPDX-License-Identifier: GPL-3.0-or-later
// --ports --all: every serial port the system has, beyond the eight slots.
#pragma once

#include "Afx.h"

// Each platform's (PortListLinux.cpp, PortListWin32.cpp): a row per serial port of the
// system on standard output, with what it is and the slot it is in, or the setting that puts
// it in one. Nothing is opened. Returns the exit status.
int ListSystemPorts();
