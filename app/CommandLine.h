// SPDX-License-Identifier: GPL-3.0-or-later
// The program's command line: --ports, --help, --version, --transmit, else the window.
#pragma once

#include "Afx.h"

// Runs the option of the command line argv (argc words: the program's name, then its
// arguments), if it has one. TRUE when it did or the command line was wrong, with the exit
// status in *pnExitCode; FALSE: the window is wanted.
BOOL RunCommandLine(int argc, char** argv, int* pnExitCode);
