// SPDX-License-Identifier: GPL-3.0-or-later
#include "SetupApi.h"

const GUID kPortsClass = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

namespace {

template <typename F>
bool Bind(HMODULE hModule, LPCSTR pszName, F* pfn) {
    *pfn = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(hModule, pszName)));
    return *pfn != nullptr;
}

// What the device reports over its bus as its own name (DEVPKEY_Device_BusReportedDeviceDesc:
// "Mobilinkd TNC3"), where the system keeps it (Windows 7 and later); empty if not.
// SetupDiGetDevicePropertyW is asked of the SETUPAPI already loaded, so that a system
// without it still runs.
std::string BusReportedName(HDEVINFO set, SP_DEVINFO_DATA* device) {
    using GetProperty = BOOL(WINAPI*)(HDEVINFO, PSP_DEVINFO_DATA, const DEVPROPKEY*, DEVPROPTYPE*, PBYTE, DWORD, PDWORD, DWORD);
    HMODULE setupapi = GetModuleHandleA("setupapi.dll");
    const auto getProperty = setupapi ? reinterpret_cast<GetProperty>(reinterpret_cast<void*>(
                                            GetProcAddress(setupapi, "SetupDiGetDevicePropertyW")))
                                      : nullptr;
    if (!getProperty) return "";
    // DEVPKEY_Device_BusReportedDeviceDesc: {540b947e-8b40-45bc-a8a2-6a0b894cbda2}, 4.
    static const DEVPROPKEY kBusReported = {{0x540b947e, 0x8b40, 0x45bc, {0xa8, 0xa2, 0x6a, 0x0b, 0x89, 0x4c, 0xbd, 0xa2}}, 4};
    WCHAR wide[256] = L"";
    DEVPROPTYPE type = 0;
    if (!getProperty(set, device, &kBusReported, &type, reinterpret_cast<BYTE*>(wide), sizeof wide - sizeof(WCHAR), nullptr, 0) ||
        type != DEVPROP_TYPE_STRING)
        return "";
    char text[512] = "";
    if (!WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr)) return "";
    return text;
}

// The friendly name, else the device's description with its port, as Device Manager shows
// a port it has no friendly name for; usbser.sys's INF names every device it drives "USB
// Serial Device", and the device's own report tells one TNC from another.
std::string ShownName(const SetupApi& api, HDEVINFO set, SP_DEVINFO_DATA* device, const std::string& name) {
    char text[512] = "";
    std::string shown;
    if (api.GetDeviceRegistryProperty(set, device, SPDRP_FRIENDLYNAME, nullptr, reinterpret_cast<BYTE*>(text),
                                      sizeof text - 1, nullptr) && text[0])
        shown = text;
    else if (api.GetDeviceRegistryProperty(set, device, SPDRP_DEVICEDESC, nullptr, reinterpret_cast<BYTE*>(text),
                                           sizeof text - 1, nullptr) && text[0])
        shown = std::string(text) + " (" + name + ")";
    else
        shown = "serial port (" + name + ")";
    if (lstrcmpiA(shown.c_str(), ("USB Serial Device (" + name + ")").c_str()) == 0) {
        const std::string reported = BusReportedName(set, device);
        if (!reported.empty()) shown += ": " + reported;
    }
    return shown;
}

}  // namespace

std::vector<PresentPort> PresentPorts() {
    std::vector<PresentPort> ports;
    const SetupApi* api = SetupApiCalls();
    if (!api) return ports;
    HDEVINFO set = api->GetClassDevs(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return ports;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; api->EnumDeviceInfo(set, i, &device); i++) {
        HKEY key = api->OpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) continue;
        char name[256] = "";
        DWORD size = sizeof name - 1, type = 0;
        const bool named = RegQueryValueExA(key, "PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size) ==
                               ERROR_SUCCESS && type == REG_SZ;
        RegCloseKey(key);
        name[named ? size : 0] = '\0';
        if (!named || !name[0]) continue;
        PresentPort port;
        port.name = name;
        port.shown = ShownName(*api, set, &device, port.name);
        char instance[512] = "";
        if (api->GetDeviceInstanceId(set, &device, instance, sizeof instance, nullptr)) port.instance = instance;
        ports.push_back(port);
    }
    api->DestroyDeviceInfoList(set);
    return ports;
}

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
