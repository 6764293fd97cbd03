// SPDX-License-Identifier: GPL-3.0-or-later
// Ostrel's own extensions to the Win32 API of its Linux layer: declarations that Win32 does
// not have, for the program's Linux-only code and the layer itself. platform/win32/Win32.h
// holds only what Win32 declares; this header is never used on Windows.
#pragma once

#include "Win32.h"

// ---------------------------------------------------------------- resources
// The module's resource section as this layer holds it: a record per resource, looked up
// by type and number; HRSRC points at one.
struct RESOURCE {
    LPCSTR type;
    WORD id;
    LPCVOID data;
    DWORD size;
};
// Defined by the program: the build compiles resources/Ostrel.rc into them (rc2cpp.py).
extern const RESOURCE g_Resources[];
extern const int g_nResources;

// One control of a dialog template. text may be MAKEINTRESOURCE(id) for an SS_ICON static.
struct OSTREL_DLGITEMTEMPLATE {
    LPCSTR windowClass;
    int id;
    LPCSTR text;
    short x, y, cx, cy;
    DWORD style;
};

// A dialog template: what an extended dialog template (DLGTEMPLATEEX) of a resource script
// holds, as fields; positions and sizes are in dialog units. DialogBoxIndirectParamA takes
// a pointer to one as its const DLGTEMPLATE*.
struct OSTREL_DLGTEMPLATE {
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    LPCSTR caption;
    LPCSTR fontFace;
    WORD pointSize;
    WORD weight;
    BYTE charSet;
    const OSTREL_DLGITEMTEMPLATE* items;
    int itemCount;
};

// The version record (RT_VERSION): the fixed part and the string table, as fields.
struct VERSIONRECORD {
    WORD fileVersion[4];
    WORD productVersion[4];
    DWORD fileOS;
    DWORD fileType;
    const char* const (*strings)[2];  // name, value pairs
    int stringCount;
};

// ---------------------------------------------------------------- comm ports
// The device (or the port folder) that the thread's last CreateFileA of a DOS device name
// reached, succeeded or failed; empty before any. Windows names no such thing.
DWORD GetLastCommTargetA(LPSTR lpBuffer, DWORD nSize);

// The port folder, where a DOS device name is looked up first ($OSTREL_PORTS_DIR, else
// $XDG_CONFIG_HOME/ostrel/ports, else ~/.config/ostrel/ports): its length without the
// terminating zero, or, when nSize is too small, the size the path needs.
DWORD GetPortFolderA(LPSTR lpBuffer, DWORD nSize);

// What is at a DOS device now, told without opening it, within dwMilliseconds (a port
// folder or device on a file system that does not answer). Windows tells it through
// SetupAPI.
struct DOSDEVICESTATEA {
    BOOL bAnswered;      // FALSE: no answer in time; the target is as far as it was found
    BOOL bMapped;        // an entry of the port folder, else the usual device
    char szTarget[4096]; // as QueryDosDeviceA gives it
    char szName[256];    // a USB device's /dev/serial/by-id name or product string
    char szState[256];   // "ready", "in use", "not permitted (group dialout)", "no device" ...
};
BOOL GetDosDeviceStateA(LPCSTR lpDeviceName, DOSDEVICESTATEA* lpState, DWORD dwMilliseconds);

// Every serial port the system has, named as the kernel names it, each once, in the
// order of its kind, then its number: the UARTs that have a port behind them (sysfs says
// which: an 8250 line of type 0 has none), then USB serial adapters, USB CDC devices and
// Bluetooth serial lines. Told from sysfs and /dev alone: no device is opened.
// Windows tells it through SERIALCOMM and SetupAPI.
struct SERIALPORTA {
    char szDevice[4096];  // "/dev/ttyUSB0"
    char szKind[64];      // "UART", "USB serial adapter", "USB CDC device", "Bluetooth serial line"
    char szById[1024];    // its /dev/serial/by-id link, where it has one; else empty
    char szAlias[64];     // "/dev/serial0" where that link names it (a Raspberry Pi's); else empty
    BOOL bConsole;        // the kernel writes its console to it
};
// Fills up to nMax ports; the number the system has, which may be more.
DWORD GetSerialPortsA(SERIALPORTA* pPorts, DWORD nMax);
