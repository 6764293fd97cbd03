// SPDX-License-Identifier: GPL-3.0-or-later
#include "SetupApi.h"

const GUID kPortsClass = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

namespace {

template <typename F>
bool Bind(HMODULE hModule, LPCSTR pszName, F* pfn) {
    *pfn = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(hModule, pszName)));
    return *pfn != nullptr;
}

}  // namespace

const SetupApi* SetupApiCalls() {
    static const SetupApi* const api = []() -> const SetupApi* {
        const HMODULE h = LoadLibraryExA("setupapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        static SetupApi calls;
        if (!h || !Bind(h, "SetupDiGetClassDevsA", &calls.GetClassDevs) ||
            !Bind(h, "SetupDiEnumDeviceInfo", &calls.EnumDeviceInfo) || !Bind(h, "SetupDiOpenDevRegKey", &calls.OpenDevRegKey) ||
            !Bind(h, "SetupDiGetDeviceRegistryPropertyA", &calls.GetDeviceRegistryProperty) ||
            !Bind(h, "SetupDiGetDeviceInstanceIdA", &calls.GetDeviceInstanceId) ||
            !Bind(h, "SetupDiDestroyDeviceInfoList", &calls.DestroyDeviceInfoList))
            return nullptr;
        return &calls;
    }();
    return api;
}
