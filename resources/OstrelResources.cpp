// Ostrel's resources: dialog templates, dialog-init data, string table, icon and
// version record, looked up by number through the system layer.
#include <iterator>

#include "Win32.h"
#include "resource.h"

extern const unsigned char g_IconApp[];  // Ostrel.ico, embedded at build time
extern const std::size_t g_IconAppSize;

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

const DLGITEMTEMPLATE kMainItems[] = {
    {WC_BUTTON, IDOK, "Exit", 139, 134, 50, 16, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
    {WC_EDIT, IDC_CALLSIGN, nullptr, 54, 24, 39, 12, kChild | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
    {WC_STATIC, -1, "Callsign:", 22, 25, 26, 8, kChild | SS_LEFT | WS_GROUP},
    {WC_BUTTON, IDC_COM1, "COM1", 30, 52, 36, 10, kChild | BS_AUTORADIOBUTTON | WS_GROUP},
    {WC_BUTTON, IDC_COM2, "COM2", 30, 68, 36, 10, kChild | BS_AUTORADIOBUTTON},
    {WC_BUTTON, IDC_COM3, "COM3", 30, 83, 36, 10, kChild | BS_AUTORADIOBUTTON},
    {WC_BUTTON, IDC_COM4, "COM4", 30, 98, 36, 10, kChild | BS_AUTORADIOBUTTON},
    {WC_BUTTON, IDC_COM5, "COM5", 74, 52, 36, 10, kChild | BS_AUTORADIOBUTTON},
    {WC_BUTTON, IDC_COM6, "COM6", 74, 68, 36, 10, kChild | BS_AUTORADIOBUTTON},
    {WC_BUTTON, IDC_COM7, "COM7", 74, 83, 36, 10, kChild | BS_AUTORADIOBUTTON},
    {WC_BUTTON, IDC_COM8, "COM8", 74, 98, 36, 10, kChild | BS_AUTORADIOBUTTON},
    {WC_BUTTON, -1, "Port", 20, 42, 92, 75, kChild | BS_GROUPBOX},
    {WC_BUTTON, IDC_TRANSMIT, "Transmit", 40, 129, 50, 14, kChild | BS_PUSHBUTTON | WS_TABSTOP},
    {WC_COMBOBOX, IDC_BAUD, nullptr, 129, 53, 48, 64, kChild | CBS_DROPDOWN | CBS_SORT | WS_VSCROLL | WS_TABSTOP},
    {WC_STATIC, -1, "Baud Rate", 131, 42, 32, 8, kChild | SS_LEFT | WS_GROUP},
};

const DLGTEMPLATE kMain = {
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    WS_EX_APPWINDOW,
    0, 0, 196, 157,
    "KISS Mode Ostrel",
    "Microsoft Sans Serif", 11, FW_NORMAL, ANSI_CHARSET,
    kMainItems, static_cast<int>(std::size(kMainItems)),
};

// Rates below 10000 carry a leading space, so that the sorted list runs in numeric order.
const DLGINITITEM kMainInit[] = {
    {IDC_BAUD, CB_ADDSTRING, " 1200"},
    {IDC_BAUD, CB_ADDSTRING, " 4800"},
    {IDC_BAUD, CB_ADDSTRING, " 9600"},
    {IDC_BAUD, CB_ADDSTRING, "19200"},
    {0, 0, nullptr},
};

const DLGITEMTEMPLATE kAboutItems[] = {
    {WC_STATIC, -1, MAKEINTRESOURCE(IDI_APP), 11, 17, 20, 20, kChild | SS_ICON},
    {WC_STATIC, -1, "Ostrel Version 1.0", 40, 10, 119, 8, kChild | SS_LEFT | SS_NOPREFIX | WS_GROUP},
    {WC_STATIC, -1, "\xA9 2026 The Ostrel developers", 40, 25, 119, 8, kChild | SS_LEFT | WS_GROUP},
    {WC_BUTTON, IDOK, "OK", 178, 7, 50, 16, kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP},
};

const DLGTEMPLATE kAbout = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SHELLFONT,
    0,
    0, 0, 235, 55,
    "About Ostrel",
    "MS Shell Dlg", 8, FW_NORMAL, DEFAULT_CHARSET,
    kAboutItems, static_cast<int>(std::size(kAboutItems)),
};

constexpr char kAboutMenu[] = "&About Ostrel...";

const char* const kVersionStrings[][2] = {
    {"FileVersion", "1.0.0.1"},
    {"ProductVersion", "1.0.0.1"},
    {"InternalName", "Ostrel.exe"},
    {"OriginalFilename", "Ostrel.exe"},
};

const VERSIONRECORD kVersion = {
    {1, 0, 0, 1}, {1, 0, 0, 1}, VOS__WINDOWS32, VFT_APP, kVersionStrings, static_cast<int>(std::size(kVersionStrings)),
};

}  // namespace

// The same record as text in a section of its own, for readelf -p .ostrel.version.
[[gnu::used, gnu::section(".ostrel.version")]] const char g_VersionText[] =
    "FileVersion=1.0.0.1\0ProductVersion=1.0.0.1\0FileType=VFT_APP\0FileOS=VOS__WINDOWS32\0"
    "InternalName=Ostrel.exe\0OriginalFilename=Ostrel.exe";

const RESOURCE g_Resources[] = {
    {RT_DIALOG, IDD_ABOUT, &kAbout, sizeof kAbout},
    {RT_STRING, IDS_ABOUT_MENU, kAboutMenu, sizeof kAboutMenu - 1},
    {RT_DIALOG, IDD_MAIN, &kMain, sizeof kMain},
    {RT_DLGINIT, IDD_MAIN, kMainInit, sizeof kMainInit},
    {RT_GROUP_ICON, IDI_APP, g_IconApp, g_IconAppSize},
    {RT_VERSION, 1, &kVersion, sizeof kVersion},
};
const int g_nResources = static_cast<int>(std::size(g_Resources));
