// SPDX-License-Identifier: GPL-3.0-or-later
// Resource identifiers, shared by the program's code and its resources.
#pragma once

#define IDD_ABOUT 100
#define IDS_ABOUT_MENU 101
#define IDD_MAIN 102
#define IDI_APP 128
#define IDM_ABOUT 0x0010
#define IDC_CALLSIGN 1000
#define IDC_COM1 1001
#define IDC_COM2 1002
#define IDC_COM3 1003
#define IDC_COM4 1004
#define IDC_COM5 1005
#define IDC_COM6 1006
#define IDC_COM7 1007
#define IDC_COM8 1008
#define IDC_TRANSMIT 1009
#define IDC_BAUD 1011
