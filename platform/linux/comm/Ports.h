// SPDX-License-Identifier: GPL-3.0-or-later
// Where a DOS device name (COMn) leads, and what is there now: the DOS device namespace
// of this system, as a Wine prefix's dosdevices folder is.
//
// A name is looked up in the user's port folder ($OSTREL_PORTS_DIR, else
// $XDG_CONFIG_HOME/ostrel/ports, else ~/.config/ostrel/ports). An entry named like it there
// is a symlink to the device, or to an address that is no path ("scheme:..."), which is
// handed on as it is. With no entry the first eight names reach the usual device of their
// kind: the first four the UARTs ttyS0-3, then the USB serial adapters ttyUSB0-1, the USB
// CDC device ttyACM0 and the Bluetooth serial line rfcomm0.
//
// Looking at a name never opens its device: an open raises DTR and RTS, which resets
// many TNCs. What is there is told from stat, access, sysfs and /proc/locks; without sysfs,
// a device whose number does not tell whether it is a serial line is said to be unknown.
//
// A device path may sit on a file system that stops answering (a network or FUSE mount):
// every look is made on the name's own thread and waited for with a bound (LookAtPort,
// FindPortBy), whoever asks and in whatever order.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

struct PortTarget {
    std::string slot;         // the DOS device name, COMn
    bool fromFolder = false;  // a port-folder entry, else the usual device
    std::string device;       // the device path, or the address the entry names
    bool address = false;     // the entry names an address ("scheme:..."), not a path
    int folderError = 0;      // errno when the port folder could not be read, or is no folder
    std::string folder;
};

// The port folder: $OSTREL_PORTS_DIR, else $XDG_CONFIG_HOME/ostrel/ports, else
// ~/.config/ostrel/ports.
std::string PortDirectory();

// False for any name but "COM" and a number from 1, or one to eight capital letters (which
// only the port folder gives a device). devRoot stands for /dev in the usual devices.
bool FindPort(const char* slot, PortTarget* target, const std::string& devRoot = "/dev");

enum class PortState {
    Ready, NoDevice, InUse, NotPermitted, NotSerial, Address, FolderUnreadable, Console, Loop, NoAnswer,
    KindUnknown,  // without sysfs, a device whose number does not tell whether it is a serial line
};

struct PortStatus {
    PortState state = PortState::NoDevice;
    std::string name;   // a USB device's /dev/serial/by-id name or product string
    std::string group;  // the device's group, when the user may not use it
};

PortStatus ExaminePort(const PortTarget& target, const std::string& devRoot = "/dev");

// The words of a state, for every line that tells one: "ready", "no device", "in use", ...
const char* StateWords(PortState state);
// The same, with what the state holds: "not permitted (group dialout)".
std::string StateText(const PortStatus& status);

// The device a look found, opened with O_PATH: that opens no device and raises no modem
// line, and it lets an open reach what the look saw without walking its path again. A
// device on one of the kernel's file systems in memory (devtmpfs, devpts), whose lookups
// cannot hang, is opened by the path it resolves to, which costs less.
struct DevicePath {
    DevicePath(int f, std::string path) : fd(f), inMemory(std::move(path)) {}
    DevicePath(const DevicePath&) = delete;
    DevicePath& operator=(const DevicePath&) = delete;
    ~DevicePath();
    int fd;
    std::string inMemory;  // the path it resolves to, there; else empty
};

// What one look at a name found (FindPort, then the device's stat and ExaminePort).
struct PortLook {
    int lookError = 0;  // 0; ETIMEDOUT: no answer in time; else why no look could start
    PortTarget target;  // without an answer: as far as it was found, else the port-folder entry
    int statError = 0;  // errno of the device's stat; 0 when st holds it
    struct stat st {};
    std::shared_ptr<const DevicePath> device;  // with st
    PortStatus status;  // PortState::NoAnswer without an answer; empty from FindPortBy
};

// How long a call of the API waits to know where a name leads.
constexpr std::chrono::milliseconds kPortLookBound{1000};

// Each name is looked at by a worker of its own (BoundedWorker), one look at a time: who
// asks while a look is under way waits for that same look, never past `within` from its
// start. A name on a file system that hangs thus keeps one thread, and who asks again is
// answered at once; an ask with no time at all only starts the look, so that a caller can
// start several and then wait for them together. False for a name FindPort does not know.
// LookAtPort tells what is there (for people: a description, a list of ports).
bool LookAtPort(const char* slot, std::chrono::milliseconds within, PortLook* look);
// FindPortBy tells where the name leads and its device, with the status left empty: for an
// open. It is answered without a thread while nothing has changed in the folders the last
// look went through (the port folder, the device's), as inotify tells.
bool FindPortBy(const char* slot, std::chrono::milliseconds within, PortLook* look);
// Opens what the look found with `flags`: the path it resolves to in memory, else the device
// the look opened with O_PATH, reopened through /proc/self/fd, else (no /proc) its path. -1
// with errno set when it cannot.
int ReopenDevice(const PortLook& look, int flags);

// Where the lookup reads the kernel's own view of the devices; tests point these at trees
// of their own (a pty listed as the console).
struct SystemRoots {
    std::string proc = "/proc";
    std::string sys = "/sys";
    std::string dev = "/dev";  // where the list of the system's serial ports (GetSerialPortsA) finds them
};
void SetSystemRoots(const SystemRoots& roots);
SystemRoots GetSystemRoots();

// True when st is a device the kernel writes its console to: listed in /proc/consoles or
// /sys/class/tty/console/active (console=ttyS0, a Raspberry Pi's serial0). Never a port.
bool IsKernelConsole(const struct stat& st);

// Whether st is a serial line device: a character device of the tty class, but not
// /dev/tty, a console or a pty master. It may still be this process's own terminal.
// sysfs tells a device's class. Without it (a chroot, a container with no /sys) only the
// device number tells: the majors of the UARTs, USB serial adapters, USB CDC devices,
// Bluetooth serial lines and pty slaves are serial lines, those of the memory devices
// (/dev/null, /dev/kmsg), misc devices, input, sound and the like are not, and any other
// (a driver's dynamic major) is Unknown: only the device itself can answer, once open.
enum class LineKind { Serial, NotSerial, Unknown };
LineKind SerialLineKind(const struct stat& st);
// True when SerialLineKind says Serial.
bool IsSerialLineDevice(const struct stat& st);
// A serial line device that may be opened as a comm port: one that is also not the
// controlling terminal. (An open descriptor tells that more cheaply, with TIOCGSID.)
bool IsOpenableSerialLine(const struct stat& st);
