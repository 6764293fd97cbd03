// SPDX-License-Identifier: GPL-3.0-or-later
// A small Win32 program the Wine tests run beside Ostrel, in the same prefix, to read
// what only the window system knows: which windows are shown, enabled and owned,
// where the focus is, which process shows a window, and the items of an open menu.
//
//   probe window TITLE        a shown top-level window: enabled, owner, process image, its
//                             frame and the work area of its monitor (left,top,right,bottom)
//   probe gone TITLE          waits until no shown window has this title
//   probe focus TITLE         the control that has the focus in that window
//   probe button TITLE TEXT   the screen point at the middle of a button
//   probe menu TITLE          the items of the menu that window's thread has open
//   probe controls TITLE      the shown controls of that window, each as class=text
//   probe tip TITLE           the text of the tooltip that window's thread shows
//   probe described TITLE     read in that window's thread: the focused control (id, handle
//                             and frame), 100 of the dialog's units across in pixels, the
//                             height of the dialog's own font, and each shown tip (tip=frame
//                             inner-width,height widest-line needed-width,height text)
//   probe run COMMANDLINE     starts a command line as Windows starts a registered one (an
//                             uninstall string), by CreateProcess, and waits for its end:
//                             status=its exit status
//   probe threads TITLE       the threads of the process that shows the window (Toolhelp32)
//   probe suspend TITLE ID    suspends thread ID, which must be one of that process's own
//   probe shell TITLE         becomes the shell: shows a window of this title that is the
//                             shell's window (SetShellWindow), as Explorer's desktop is, until
//                             it is closed (or ten minutes have passed)
//   probe dpi TITLE DPI L,T,R,B V
//                             sends the window WM_DPICHANGED for DPI with the suggested frame
//                             L,T,R,B, from its own thread, its DPI awareness per-monitor v1
//                             (V 1) or v2 (V 2) meanwhile; prints the frame, and each child's
//                             id, place in the client area and font height, before and after
//
// Each waits up to thirty seconds for what it reads, prints key=value lines and exits
// with 0, or with 1 when it timed out (run: when the command could not start). Menus
// live in the process that owns them, so
// `menu` reads them there: a message hook in probe_hook.dll sends them back.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr DWORD kWaitMs = 30000;  // a hang guard: a loaded machine may take seconds

HWND FindShown(const char* title) {
    HWND hwnd = FindWindowA(nullptr, title);
    return hwnd && IsWindowVisible(hwnd) ? hwnd : nullptr;
}

template <typename F>
bool WaitFor(F ready) {
    const DWORD start = GetTickCount();
    while (!ready()) {
        if (GetTickCount() - start > kWaitMs) return false;
        Sleep(20);
    }
    return true;
}

std::string Text(HWND hwnd) {
    char text[256] = "";
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

// The text a window answers WM_GETTEXT with (another process's GetWindowText reads only its caption).
std::string SentText(HWND hwnd) {
    char text[512] = "";
    DWORD_PTR n = 0;
    SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 1000, &n);
    return text;
}

std::string ClassOf(HWND hwnd) {
    char name[64] = "";
    GetClassNameA(hwnd, name, sizeof name);
    return name;
}

std::string ImageOf(HWND hwnd) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    char path[MAX_PATH] = "";
    DWORD size = MAX_PATH;
    if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
        QueryFullProcessImageNameA(process, 0, path, &size);
        CloseHandle(process);
    }
    return path;
}

int Window(HWND hwnd) {
    HWND owner = GetWindow(hwnd, GW_OWNER);
    std::printf("enabled=%d\nowner=%s\nimage=%s\n", IsWindowEnabled(hwnd) ? 1 : 0,
                owner ? Text(owner).c_str() : "", ImageOf(hwnd).c_str());
    RECT r{};
    GetWindowRect(hwnd, &r);
    MONITORINFO m{};
    m.cbSize = sizeof m;
    GetMonitorInfoA(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &m);
    std::printf("rect=%ld,%ld,%ld,%ld\nwork=%ld,%ld,%ld,%ld\n", r.left, r.top, r.right, r.bottom, m.rcWork.left,
                m.rcWork.top, m.rcWork.right, m.rcWork.bottom);
    return 0;
}

// A shown tooltip of the window's thread, and its text (a tooltip's window text is its tip).
// The text of a shown tip of hwnd's thread; with a prefix, of one whose text starts with it
// (a probe started before the tip shows thus sees a tip that shows only for seconds).
int Tip(HWND hwnd, const char* prefix) {
    const DWORD thread = GetWindowThreadProcessId(hwnd, nullptr);
    HWND tip = nullptr;
    auto shown = [&] {
        for (HWND w = FindWindowExA(nullptr, nullptr, "tooltips_class32", nullptr); w;
             w = FindWindowExA(nullptr, w, "tooltips_class32", nullptr)) {
            const std::string text = IsWindowVisible(w) && GetWindowThreadProcessId(w, nullptr) == thread ? SentText(w) : "";
            if (!text.empty() && text.rfind(prefix, 0) == 0) tip = w;
        }
        return tip != nullptr;
    };
    if (!WaitFor(shown)) return 1;
    std::printf("text=%s\n", SentText(tip).c_str());
    return 0;
}

// The ids of the threads of the process that shows hwnd, in the order the system lists them.
std::string ThreadsOf(HWND hwnd) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    std::string ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return ids;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == pid) ids += (ids.empty() ? "" : ",") + std::to_string(entry.th32ThreadID);
    CloseHandle(snapshot);
    return ids;
}

int Threads(HWND hwnd) {
    const std::string ids = ThreadsOf(hwnd);
    if (ids.empty()) return 1;
    std::printf("ids=%s\n", ids.c_str());
    return 0;
}

// Stops a thread of the window's process where it stands, as a call that never returns would.
int Suspend(HWND hwnd, const char* id) {
    const std::string ids = "," + ThreadsOf(hwnd) + ",";
    if (ids.find("," + std::string(id) + ",") == std::string::npos) return 1;
    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, static_cast<DWORD>(std::strtoul(id, nullptr, 10)));
    if (!thread) return 1;
    const bool suspended = SuspendThread(thread) != static_cast<DWORD>(-1);
    CloseHandle(thread);
    if (!suspended) return 1;
    std::printf("suspended=%s\n", id);
    return 0;
}

int Focus(HWND hwnd) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    const DWORD thread = GetWindowThreadProcessId(hwnd, nullptr);
    HWND focus = nullptr;
    // A combo box's edit part holds the focus: name the combo box, as a user sees it.
    if (!WaitFor([&] { return GetGUIThreadInfo(thread, &info) && (focus = info.hwndFocus) != nullptr; })) return 1;
    if (ClassOf(GetParent(focus)) == "ComboBox") focus = GetParent(focus);
    std::printf("id=%d\nclass=%s\ntext=%s\n", GetDlgCtrlID(focus), ClassOf(focus).c_str(), Text(focus).c_str());
    return 0;
}

int Button(HWND hwnd, const char* text) {
    HWND button = FindWindowExA(hwnd, nullptr, "Button", text);
    RECT r;
    if (!button || !GetWindowRect(button, &r)) return 1;
    std::printf("x=%ld\ny=%ld\n", (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return 0;
}

// Each shown control (child windows too, as an installer's pages are) with the first
// line of its text; of the window first in z-order with this title, such as a message box.
BOOL CALLBACK PrintControl(HWND child, LPARAM) {
    if (IsWindowVisible(child)) {
        // WM_GETTEXT, not GetWindowText: across processes that reads only the window's
        // caption, which an edit control does not keep.
        char buffer[256] = "";
        DWORD_PTR got = 0;
        SendMessageTimeoutA(child, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 1000,
                            &got);
        const std::string text = buffer;
        std::printf("%s=%s\n", ClassOf(child).c_str(), text.substr(0, text.find_first_of("\r\n")).c_str());
    }
    return TRUE;
}

int Controls(HWND hwnd) {
    EnumChildWindows(hwnd, PrintControl, 0);
    return 0;
}

// The hook reports the menu (or what WM_DPICHANGED did) with WM_COPYDATA to this window.
std::string g_menu;
bool g_answered = false;

LRESULT CALLBACK ReplyProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        g_menu.assign(static_cast<const char*>(data->lpData), data->cbData);
        g_answered = true;
        PostQuitMessage(0);  // a sent message does not end GetMessage by itself
        return TRUE;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

// Asks a window's thread through a message hook of probe_hook.dll: the hook `hookName`
// answers the registered message `message` posted to the window, with a reply window
// (whose title is `order`) and lParam, and sends back its text with WM_COPYDATA, which is
// printed.
int AskThroughHook(HWND hwnd, const char* hookName, const char* message, const char* order, LPARAM lParam) {
    const DWORD thread = GetWindowThreadProcessId(hwnd, nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = ReplyProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "OstrelProbeReply";
    RegisterClassA(&wc);
    HWND reply = CreateWindowA(wc.lpszClassName, order, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    HMODULE dll = LoadLibraryA("probe_hook.dll");
    auto proc = dll ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(dll, hookName))) : nullptr;
    HHOOK hook = proc ? SetWindowsHookExA(WH_GETMESSAGE, proc, dll, thread) : nullptr;
    if (!reply || !hook) return 1;
    PostMessageA(hwnd, RegisterWindowMessageA(message), reinterpret_cast<WPARAM>(reply), lParam);
    SetTimer(nullptr, 0, kWaitMs, nullptr);
    MSG msg;
    while (!g_answered && GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && !msg.hwnd) break;
        DispatchMessageA(&msg);
    }
    UnhookWindowsHookEx(hook);
    if (!g_answered) return 1;
    std::fputs(g_menu.c_str(), stdout);
    return 0;
}

int Described(HWND hwnd) { return AskThroughHook(hwnd, "ReadFocusHook", "OstrelProbeReadFocus", "", 0); }

int Menu(HWND hwnd) {
    const DWORD thread = GetWindowThreadProcessId(hwnd, nullptr);
    HWND popup = nullptr;
    auto open = [&] {
        popup = nullptr;
        for (HWND w = FindWindowExA(nullptr, nullptr, "#32768", nullptr); w; w = FindWindowExA(nullptr, w, "#32768", nullptr))
            if (IsWindowVisible(w) && GetWindowThreadProcessId(w, nullptr) == thread) popup = w;
        return popup != nullptr;
    };
    if (!WaitFor(open)) return 1;

    return AskThroughHook(hwnd, "ReadMenuHook", "OstrelProbeReadMenu", "", reinterpret_cast<LPARAM>(popup));
}

int Run(const char* line) {
    std::string command = line;  // CreateProcess may write to it
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::printf("status=%lu\n", static_cast<unsigned long>(status));
    return 0;
}

LRESULT CALLBACK ShellProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcA(hwnd, msg, wp, lp);
}

int Shell(const char* title) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ShellProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "OstrelProbeShell";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowA(wc.lpszClassName, title, WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, wc.hInstance, nullptr);
    // SetShellWindow is user32's, with no declaration in the SDK's headers.
    using SetShell = BOOL(WINAPI*)(HWND);
    auto setShell = reinterpret_cast<SetShell>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "SetShellWindow")));
    // Shown only once it is the shell's window: a test that sees it may rely on it.
    if (!hwnd || !setShell || !setShell(hwnd) || GetShellWindow() != hwnd) return 1;
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    SetTimer(nullptr, 0, 20 * kWaitMs, nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && !msg.hwnd) break;
        DispatchMessageA(&msg);
    }
    return 0;
}

// The hook sends WM_DPICHANGED in the window's thread, where the suggested frame lives,
// and reports with WM_COPYDATA; it reads what to send from the reply window's title.
int DpiChanged(HWND hwnd, const char* dpi, const char* frame, const char* awareness) {
    const std::string order = std::string(dpi) + " " + frame + " " + awareness;
    return AskThroughHook(hwnd, "DpiChangedHook", "OstrelProbeDpiChanged", order.c_str(), 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const char* what = argv[1];
    const char* title = argv[2];
    if (std::strcmp(what, "run") == 0) return Run(argv[2]);
    if (std::strcmp(what, "shell") == 0) return Shell(title);
    if (std::strcmp(what, "gone") == 0) return WaitFor([&] { return !FindShown(title); }) ? 0 : 1;
    HWND hwnd = nullptr;
    if (!WaitFor([&] { return (hwnd = FindShown(title)) != nullptr; })) return 1;
    if (std::strcmp(what, "window") == 0) return Window(hwnd);
    if (std::strcmp(what, "focus") == 0) return Focus(hwnd);
    if (std::strcmp(what, "button") == 0 && argc > 3) return Button(hwnd, argv[3]);
    if (std::strcmp(what, "menu") == 0) return Menu(hwnd);
    if (std::strcmp(what, "controls") == 0) return Controls(hwnd);
    if (std::strcmp(what, "tip") == 0) return Tip(hwnd, argc > 3 ? argv[3] : "");
    if (std::strcmp(what, "described") == 0) return Described(hwnd);
    if (std::strcmp(what, "threads") == 0) return Threads(hwnd);
    if (std::strcmp(what, "suspend") == 0 && argc > 3) return Suspend(hwnd, argv[3]);
    if (std::strcmp(what, "dpi") == 0 && argc > 5) return DpiChanged(hwnd, argv[3], argv[4], argv[5]);
    return 2;
}
