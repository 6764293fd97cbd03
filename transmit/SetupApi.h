// SPDX-License-Identifier: GPL-3.0-or-later
// SETUPAPI on Windows, loaded when the first look at a port needs it rather than at start:
// it brings in shell32, shlwapi, shcore and oleaut32, which the window never uses. From the
// system folder only.
#pragma once

#include "Afx.h"

#include <string>
#include <vector>

// The device setup class "Ports (COM & LPT)".
extern const GUID kPortsClass;

struct SetupApi {
    decltype(&SetupDiGetClassDevsA) GetClassDevs = nullptr;
    decltype(&SetupDiEnumDeviceInfo) EnumDeviceInfo = nullptr;
    decltype(&SetupDiOpenDevRegKey) OpenDevRegKey = nullptr;
    decltype(&SetupDiGetDeviceRegistryPropertyA) GetDeviceRegistryProperty = nullptr;
    decltype(&SetupDiGetDeviceInstanceIdA) GetDeviceInstanceId = nullptr;
    decltype(&SetupDiDestroyDeviceInfoList) DestroyDeviceInfoList = nullptr;
};

// Null when SETUPAPI cannot be loaded.
const SetupApi* SetupApiCalls();

// A present port of the Ports class: its PortName ("COM3"), the name Device Manager shows
// for it, and its device instance id.
struct PresentPort {
    std::string name;
    std::string shown;     // the friendly name ("USB Serial Port (COM3)"), else the device's
                           // description with its port; where that is only the generic name
                           // of the system's own USB serial driver, with what the device
                           // reports as its name ("USB Serial Device (COM3): Mobilinkd TNC3")
    std::string instance;  // "USB\VID_0403&PID_6001\A50285BI", "BTHENUM\..."
};
// Every present port of the Ports class; none when SETUPAPI cannot be loaded.
std::vector<PresentPort> PresentPorts();
