// SPDX-License-Identifier: GPL-3.0-or-later
// SETUPAPI on Windows, loaded when the first look at a port needs it rather than at start:
// it brings in shell32, shlwapi, shcore and oleaut32, which the window never uses. From the
// system folder only.
#pragma once

#include "Afx.h"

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
