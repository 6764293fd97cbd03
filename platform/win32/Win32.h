// SPDX-License-Identifier: GPL-3.0-or-later
// The Win32 API that the program and its framework are written against.
//
// On Windows it is the system's own. On Linux it is the part of it that Ostrel uses,
// declared here and implemented in platform/linux over POSIX termios (serial ports),
// BSD sockets (Winsock), the port folder (DOS device names) and Qt Widgets (the dialog
// manager). Only what Win32 declares is here; what the Linux layer offers beyond it is in
// OstrelExt.h.
#pragma once

#ifdef _WIN32

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#include <windows.h>
#include <commctrl.h>
#include <setupapi.h>

#else

#include <cerrno>
#include <cstddef>
#include <cstdint>

// Sockets: the BSD calls that Winsock shares (socket, connect, send, recv, shutdown,
// getaddrinfo ...), with the few names of its own declared below.
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#define WINAPI
#define CALLBACK

// ---------------------------------------------------------------- types
using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using LONG = std::int32_t;
using INT_PTR = std::intptr_t;
using LONG_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LPCSTR = const char*;
using LPSTR = char*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPDWORD = DWORD*;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

struct HWND__;
struct HICON__;
struct HMENU__;
struct HDC__;
struct HINSTANCE__;
using HWND = HWND__*;
using HICON = HICON__*;
using HMENU = HMENU__*;
using HDC = HDC__*;
using HINSTANCE = HINSTANCE__*;
using HANDLE = void*;

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

constexpr WORD LOWORD(WPARAM w) { return static_cast<WORD>(w & 0xFFFF); }
constexpr WORD HIWORD(WPARAM w) { return static_cast<WORD>((w >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) { return static_cast<WPARAM>(lo) | (static_cast<WPARAM>(hi) << 16); }
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) { return static_cast<LPARAM>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16)); }

// A resource is named by number, as in MAKEINTRESOURCE(IDD_MAIN).
#define MAKEINTRESOURCE(i) (reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<std::uintptr_t>(p) >> 16) == 0)

struct POINT {
    LONG x, y;
};
struct RECT {
    LONG left, top, right, bottom;
};

// ---------------------------------------------------------------- serial communications
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD OPEN_EXISTING = 3;

constexpr BYTE NOPARITY = 0;
constexpr BYTE ODDPARITY = 1;
constexpr BYTE EVENPARITY = 2;
constexpr BYTE MARKPARITY = 3;
constexpr BYTE SPACEPARITY = 4;
constexpr BYTE ONESTOPBIT = 0;
constexpr BYTE ONE5STOPBITS = 1;
constexpr BYTE TWOSTOPBITS = 2;

// The line settings of a comm port. It carries the members that a read-modify-write
// of the line format touches; every other setting of the port stays in the terminal
// as it was and is never written back.
struct DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
};

// Time-outs of a comm port, in milliseconds. A write may take at most
// WriteTotalTimeoutMultiplier per byte plus WriteTotalTimeoutConstant; both zero: no bound.
struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};

constexpr DWORD PURGE_TXABORT = 0x0001;
constexpr DWORD PURGE_RXABORT = 0x0002;
constexpr DWORD PURGE_TXCLEAR = 0x0004;
constexpr DWORD PURGE_RXCLEAR = 0x0008;

// ---------------------------------------------------------------- errors
// A call that fails says why with the thread's last-error code, as on Windows: the code
// Windows gives for the same fault. FormatMessageA (FORMAT_MESSAGE_FROM_SYSTEM) gives its
// words; for the code of the thread's last failure it gives what that failure found (the
// device, who holds it, a stalled line), else the code's plain words.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_SEM_TIMEOUT = 121;
constexpr DWORD ERROR_BAD_PATHNAME = 161;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;
DWORD GetLastError();
void SetLastError(DWORD dwErrCode);
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
// The words of dwMessageId in lpBuffer (nSize bytes with the terminating NUL); the count
// of characters written, 0 when there are none or they do not fit.
DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPSTR lpBuffer,
                     DWORD nSize, void* Arguments);

// ---------------------------------------------------------------- sounds
constexpr UINT MB_ICONWARNING = 0x00000030;
// The desktop's bell; nothing where there is none.
BOOL MessageBeep(UINT uType);

struct SECURITY_ATTRIBUTES;
struct OVERLAPPED;

// Opens a DOS device name such as COM5 for exclusive use (see QueryDosDeviceA below for how
// a name finds its device).
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   SECURITY_ATTRIBUTES* lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
BOOL GetCommState(HANDLE hFile, DCB* lpDCB);
BOOL SetCommState(HANDLE hFile, const DCB* lpDCB);
BOOL SetCommTimeouts(HANDLE hFile, const COMMTIMEOUTS* lpCommTimeouts);
// Drops a modem line of the port: CLRDTR, CLRRTS (as the driver's ioctl TIOCMBIC does).
// A line without modem lines (a pseudo-terminal) fails.
constexpr DWORD CLRRTS = 4;
constexpr DWORD CLRDTR = 6;
BOOL EscapeCommFunction(HANDLE hFile, DWORD dwFunc);
// Discards what the port still holds to send (PURGE_TXCLEAR) or has received (PURGE_RXCLEAR).
BOOL PurgeComm(HANDLE hFile, DWORD dwFlags);
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, OVERLAPPED* lpOverlapped);
// Reads what the port's time-outs allow (COMMTIMEOUTS): TRUE with the count read, fewer
// than asked when a time-out came.
constexpr DWORD MAXDWORD = 0xFFFFFFFF;
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              OVERLAPPED* lpOverlapped);
// Closes a handle of any kind: a comm port (see above), a mutex, a thread (which runs on),
// or a standard stream (which stays open).
BOOL CloseHandle(HANDLE hObject);

// ---------------------------------------------------------------- mutexes
// A named mutex, known by its name within this process. The thread that creates it with
// bInitialOwner owns it until ReleaseMutex.
HANDLE CreateMutexA(SECURITY_ATTRIBUTES* lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
BOOL ReleaseMutex(HANDLE hMutex);

// ---------------------------------------------------------------- resources
// The program's resources are data in its own module, looked up by type and number.
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)
constexpr WORD VS_VERSION_INFO = 1;
constexpr DWORD VOS__WINDOWS32 = 0x00000004;
constexpr DWORD VFT_APP = 0x00000001;

struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = LPCVOID;
HRSRC FindResourceA(HINSTANCE hModule, LPCSTR lpName, LPCSTR lpType);
HGLOBAL LoadResource(HINSTANCE hModule, HRSRC hResInfo);
LPCVOID LockResource(HGLOBAL hResData);
DWORD SizeofResource(HINSTANCE hModule, HRSRC hResInfo);
DWORD GetModuleFileNameA(HINSTANCE hModule, LPSTR lpFilename, DWORD nSize);

// A dialog template in memory, as DialogBoxIndirectParamA takes it; this layer's layout
// of it is OstrelExt.h's OSTREL_DLGTEMPLATE.
struct DLGTEMPLATE;

// Window classes of dialog controls.
inline constexpr LPCSTR WC_BUTTON = "Button";
inline constexpr LPCSTR WC_EDIT = "Edit";
inline constexpr LPCSTR WC_STATIC = "Static";
inline constexpr LPCSTR WC_COMBOBOX = "ComboBox";

// ---------------------------------------------------------------- windows and dialogs
using HCURSOR = HICON;
using WNDPROC = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = INT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_ICONERASEBKGND = 0x0027;
constexpr UINT WM_QUERYDRAGICON = 0x0037;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;

constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr WPARAM BST_UNCHECKED = 0;
constexpr WPARAM BST_CHECKED = 1;
constexpr UINT BN_CLICKED = 0;

constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr LRESULT CB_ERR = -1;

constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
constexpr LRESULT DLGC_BUTTON = 0x2000;

constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;

constexpr UINT SC_MOVE = 0xF010;
constexpr UINT SC_CLOSE = 0xF060;

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_SEPARATOR = 0x0800;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_CHILD = 5;
constexpr int GWL_STYLE = -16;
constexpr int GWLP_WNDPROC = -4;
constexpr int DWLP_MSGRESULT = 0;

constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
constexpr DWORD DS_FIXEDSYS = 0x0008;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_NOFAILCREATE = 0x0010;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD BS_GROUPBOX = 0x0007;
constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
constexpr DWORD BS_TYPEMASK = 0x000F;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_ICON = 0x0003;
constexpr DWORD SS_TYPEMASK = 0x001F;
constexpr DWORD SS_NOPREFIX = 0x0080;
constexpr DWORD CBS_DROPDOWN = 0x0002;
constexpr DWORD CBS_SORT = 0x0100;

constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr WORD FW_NORMAL = 400;

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
};

// Runs a modal dialog from template lpTemplateName. The dialog's window procedure is
// DefDlgProcA, which offers each message to lpDialogFunc first (WM_INITDIALOG with
// dwInitParam before the dialog is shown) and does the default processing of what it
// declines (FALSE). The owner takes no input while the dialog runs. -1 when the dialog
// cannot be made: a control of a class that is not registered fails it, with
// ERROR_CANNOT_FIND_WND_CLASS, unless the template has DS_NOFAILCREATE (the control is then
// left out).
INT_PTR DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam);
// The same for a template in memory.
INT_PTR DialogBoxIndirectParamA(HINSTANCE hInstance, const DLGTEMPLATE* lpTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam);
BOOL EndDialog(HWND hDlg, INT_PTR nResult);
LRESULT CALLBACK DefDlgProcA(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// GWLP_WNDPROC of a dialog (its window procedure, which a framework may replace) and
// DWLP_MSGRESULT (what a message that its dialog procedure handled returns).
LONG_PTR GetWindowLongPtrA(HWND hWnd, int nIndex);
LONG_PTR SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
LRESULT CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
HWND GetDlgItem(HWND hDlg, int nIDDlgItem);
int GetDlgCtrlID(HWND hWnd);
HWND GetWindow(HWND hWnd, UINT uCmd);
// The next (or previous) visible and enabled control of hCtl's group, round the group;
// hCtl itself when the group has no other.
HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
LONG GetWindowLongA(HWND hWnd, int nIndex);
int GetWindowTextLengthA(HWND hWnd);
int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount);
BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString);
HWND GetFocus();
HWND GetActiveWindow();
BOOL IsIconic(HWND hWnd);
BOOL IsWindowEnabled(HWND hWnd);
BOOL GetClientRect(HWND hWnd, RECT* lpRect);
HMENU GetSystemMenu(HWND hWnd, BOOL bRevert);
BOOL AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
int GetMenuItemCount(HMENU hMenu);
HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName);
int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);
HDC BeginPaint(HWND hWnd, PAINTSTRUCT* lpPaint);
BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
BOOL DrawIcon(HDC hDC, int x, int y, HICON hIcon);
int GetSystemMetrics(int nIndex);
HINSTANCE GetModuleHandleA(LPCSTR lpModuleName);
void InitCommonControls();

// ---------------------------------------------------------------- placement
constexpr UINT GW_OWNER = 4;
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
struct HMONITOR__;
using HMONITOR = HMONITOR__*;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
struct MONITORINFO {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;  // the part of the screen windows may take: the screen less panels and docks
    DWORD dwFlags;
};
// A window's frame on the screen, as the desktop gives it; for a dialog not shown yet, its
// size with the frame the desktop gives its dialogs.
BOOL GetWindowRect(HWND hWnd, RECT* lpRect);
// Moves a dialog's frame (SWP_NOSIZE). On Wayland the compositor places windows and the
// position is not applied.
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
BOOL IsWindowVisible(HWND hWnd);
HMONITOR MonitorFromWindow(HWND hWnd, DWORD dwFlags);
BOOL GetMonitorInfoA(HMONITOR hMonitor, MONITORINFO* lpmi);

// ---------------------------------------------------------------- windows of a class
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_NOTIFY = 0x004E;
struct CREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy, cx, y, x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};
// A window of a registered class (here only TOOLTIPS_CLASS), owned by hWndParent and
// destroyed with it at the latest.
HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam);
BOOL DestroyWindow(HWND hWnd);

// ---------------------------------------------------------------- tooltip control
inline constexpr LPCSTR TOOLTIPS_CLASS = "tooltips_class32";
constexpr DWORD TTS_ALWAYSTIP = 0x01;
constexpr UINT TTF_IDISHWND = 0x0001;
constexpr UINT TTF_SUBCLASS = 0x0010;
constexpr UINT WM_USER = 0x0400;
constexpr UINT TTM_ACTIVATE = WM_USER + 1;
constexpr UINT TTM_SETMAXTIPWIDTH = WM_USER + 24;
constexpr UINT TTM_ADDTOOLA = WM_USER + 4;
// A tracking tool (TTF_TRACK): its tip shows where TTM_TRACKPOSITION puts it (screen
// coordinates, MAKELPARAM(x, y)) from TTM_TRACKACTIVATE TRUE to TTM_TRACKACTIVATE FALSE, with the
// text TTM_UPDATETIPTEXTA gave it; the mouse never shows it.
constexpr UINT TTF_TRACK = 0x0020;
constexpr UINT TTF_ABSOLUTE = 0x0080;
constexpr UINT TTM_UPDATETIPTEXTA = WM_USER + 12;
constexpr UINT TTM_TRACKACTIVATE = WM_USER + 17;
constexpr UINT TTM_TRACKPOSITION = WM_USER + 18;
inline const LPSTR LPSTR_TEXTCALLBACKA = reinterpret_cast<LPSTR>(static_cast<std::intptr_t>(-1));
constexpr UINT TTN_FIRST = 0u - 520u;
constexpr UINT TTN_GETDISPINFOA = TTN_FIRST - 0;
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
struct TTTOOLINFOA {
    UINT cbSize;
    UINT uFlags;
    HWND hwnd;       // the window that answers TTN_GETDISPINFO
    UINT_PTR uId;    // with TTF_IDISHWND: the tool's own window
    RECT rect;
    HINSTANCE hinst;
    LPSTR lpszText;  // LPSTR_TEXTCALLBACKA: asked for each time the tip is shown
    LPARAM lParam;
};
// Sent (WM_NOTIFY) to the tool's hwnd when the tip is about to show, and when a screen
// reader may ask for the tool's description: the answer is lpszText, or szText.
struct NMTTDISPINFOA {
    NMHDR hdr;
    LPSTR lpszText;
    char szText[80];
    HINSTANCE hinst;
    UINT uFlags;
    LPARAM lParam;
};

// ---------------------------------------------------------------- timers
constexpr UINT WM_TIMER = 0x0113;
using TIMERPROC = void(CALLBACK*)(HWND, UINT, UINT_PTR, DWORD);
// WM_TIMER (wParam nIDEvent) to hWnd every uElapse milliseconds until KillTimer; only
// hWnd's own timers, with no TIMERPROC.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);

// ---------------------------------------------------------------- threads
using LPTHREAD_START_ROUTINE = DWORD(WINAPI*)(LPVOID lpThreadParameter);
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
// A thread that runs lpStartAddress(lpParameter); its handle is signalled once that returns.
// nullptr when no thread can start.
HANDLE CreateThread(SECURITY_ATTRIBUTES* lpThreadAttributes, std::size_t dwStackSize,
                    LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter, DWORD dwCreationFlags,
                    LPDWORD lpThreadId);
// An event: signalled by SetEvent; a wait on a manual-reset one leaves it signalled until
// ResetEvent, a wait on an auto-reset one takes the signal. Named events are not kept.
HANDLE CreateEventA(SECURITY_ATTRIBUTES* lpEventAttributes, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);
// Waits for a thread to end or an event to be signalled, at most dwMilliseconds (INFINITE: no bound).
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);

// ---------------------------------------------------------------- waiting with windows
// A wait that lets the thread's windows answer. Here the toolkit dispatches the window
// messages itself: MsgWaitForMultipleObjects (with no objects, nCount 0, and a finite time)
// runs the thread's event loop, painting and timers and input, until dwMilliseconds are up,
// then returns WAIT_TIMEOUT; PeekMessageA dispatches what is still waiting and so never has a
// message to hand back (FALSE). A thread that has no dialog just waits. A loop written for
// Windows (wait, then peek, translate and dispatch until no message is left) runs the same here.
constexpr DWORD QS_ALLINPUT = 0x04FF;
constexpr UINT PM_REMOVE = 0x0001;
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
DWORD MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll, DWORD dwMilliseconds,
                                DWORD dwWakeMask);
BOOL PeekMessageA(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
BOOL TranslateMessage(const MSG* lpMsg);
LRESULT DispatchMessageA(const MSG* lpMsg);

// ---------------------------------------------------------------- Winsock
// The names Winsock has beyond the BSD socket calls. A write to a connection the peer has
// closed is an error of the call, as on Windows, never a signal.
using SOCKET = int;
using u_long = unsigned long;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;
constexpr int SD_SEND = SHUT_WR;
constexpr int WSAEWOULDBLOCK = EWOULDBLOCK;
constexpr int WSAEINPROGRESS = EINPROGRESS;
constexpr int WSAECONNREFUSED = ECONNREFUSED;
constexpr int WSAECONNRESET = ECONNRESET;
constexpr int WSAECONNABORTED = ECONNABORTED;
constexpr int WSAETIMEDOUT = ETIMEDOUT;
constexpr int WSAENETUNREACH = ENETUNREACH;
constexpr int WSAEHOSTUNREACH = EHOSTUNREACH;
constexpr int WSAEADDRNOTAVAIL = EADDRNOTAVAIL;
constexpr int WSAENOTCONN = ENOTCONN;
constexpr int WSAESHUTDOWN = EPIPE;  // a send after the connection is gone
constexpr WORD MAKEWORD(BYTE lo, BYTE hi) { return static_cast<WORD>(lo | (hi << 8)); }
struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
};
int WSAStartup(WORD wVersionRequested, WSADATA* lpWSAData);
int WSACleanup();
int WSAGetLastError();
int closesocket(SOCKET s);
int ioctlsocket(SOCKET s, long cmd, u_long* argp);
// Waits up to timeout milliseconds (-1: without end) for what each entry asks (POLLIN,
// POLLOUT; POLLERR and POLLHUP always); the number of entries that have something, 0 when
// the time ran out. No signal ends the wait early.
using WSAPOLLFD = pollfd;
int WSAPoll(WSAPOLLFD* fdArray, unsigned long fds, int timeout);

// SIO_TCP_INFO: the state of a TCP connection. BytesInFlight counts what the peer has
// not yet acknowledged, sent or still queued to send.
constexpr DWORD SIO_TCP_INFO = 0xD8000027;
enum TCPSTATE {
    TCPSTATE_CLOSED, TCPSTATE_LISTEN, TCPSTATE_SYN_SENT, TCPSTATE_SYN_RCVD, TCPSTATE_ESTABLISHED, TCPSTATE_FIN_WAIT_1,
    TCPSTATE_FIN_WAIT_2, TCPSTATE_CLOSE_WAIT, TCPSTATE_CLOSING, TCPSTATE_LAST_ACK, TCPSTATE_TIME_WAIT
};
struct TCP_INFO_v0 {
    TCPSTATE State;
    unsigned long Mss;
    std::uint64_t ConnectionTimeMs;
    BOOL TimestampsEnabled;
    unsigned long RttUs;
    unsigned long MinRttUs;
    unsigned long BytesInFlight;
    unsigned long Cwnd;
    unsigned long SndWnd;
    unsigned long RcvWnd;
    unsigned long RcvBuf;
    std::uint64_t BytesOut;
    std::uint64_t BytesIn;
    unsigned long BytesReordered;
    unsigned long BytesRetrans;
    unsigned long FastRetrans;
    unsigned long DupAcksIn;
    unsigned long TimeoutEpisodes;
    BYTE SynRetrans;
};
int WSAIoctl(SOCKET s, DWORD dwIoControlCode, LPVOID lpvInBuffer, DWORD cbInBuffer, LPVOID lpvOutBuffer,
             DWORD cbOutBuffer, LPDWORD lpcbBytesReturned, OVERLAPPED* lpOverlapped, void* lpCompletionRoutine);

// ---------------------------------------------------------------- DOS device names
// "COM5" and the like name Linux devices the way a Wine prefix's dosdevices folder does:
// through the user's port folder ($OSTREL_PORTS_DIR, else $XDG_CONFIG_HOME/ostrel/ports,
// else ~/.config/ostrel/ports), whose entry named like the device is a symlink to a
// device path or to an address that is no path ("scheme:..."), else through the usual
// device of that kind (see Ports.h). The target: a device path or that address.
DWORD QueryDosDeviceA(LPCSTR lpDeviceName, LPSTR lpTargetPath, DWORD ucchMax);

// ---------------------------------------------------------------- process
constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);
constexpr DWORD ATTACH_PARENT_PROCESS = static_cast<DWORD>(-1);
// A process here always has its standard streams: never nullptr for output and error.
HANDLE GetStdHandle(DWORD nStdHandle);
// A process here already has the console (the terminal) it was started from: FALSE.
BOOL AttachConsole(DWORD dwProcessId);
// The command line as the C runtime splits it: the program's name, then its arguments.
extern int __argc;
extern char** __argv;

// The program's entry point. lpCmdLine: the arguments after the program's name.
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nShowCmd);

#endif
