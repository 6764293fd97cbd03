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
// many TNCs. What is there is told from stat, access, sysfs and /proc/locks.
#pragma once

#include <string>

struct stat;

struct PortTarget {
    std::string slot;         // the DOS device name, COMn
    bool fromFolder = false;  // a port-folder entry, else the usual device
    std::string device;       // the device path, or the address the entry names
    bool address = false;     // the entry names an address ("scheme:..."), not a path
    int folderError = 0;      // errno when the port folder could not be read
    std::string folder;
};

// False for any name but "COM" and a number from 1. devRoot stands for /dev in the usual devices.
bool FindPort(const char* slot, PortTarget* target, const std::string& devRoot = "/dev");

enum class PortState { Ready, NoDevice, InUse, NotPermitted, NotSerial, Address, FolderUnreadable };

struct PortStatus {
    PortState state = PortState::NoDevice;
    std::string name;   // a USB device's /dev/serial/by-id name or product string
    std::string group;  // the device's group, when the user may not use it
};

PortStatus ExaminePort(const PortTarget& target, const std::string& devRoot = "/dev");

// "ready", "no device", "in use", ...
std::string StateText(const PortStatus& status);

// FindPort and ExaminePort, given up after `ms` milliseconds (a device path on a file
// system that does not answer): false when they did not answer in time.
bool LookAtPortWithin(const char* slot, int ms, PortTarget* target, PortStatus* status);

// One line on the slot for people: "COM5: /dev/ttyUSB0 (FT232R USB UART), ready".
std::string DescribePort(const char* slot, const std::string& devRoot = "/dev");

// The same, given up after `ms` milliseconds (a device path on a file system that does
// not answer) with a line that says so: the caller's thread never waits longer.
std::string DescribePortWithin(const char* slot, int ms);

// True when st is a serial line that may be opened as a comm port: a character device
// of the tty class, but not the controlling terminal, a console or a pty master.
bool IsSerialLine(const struct stat& st);
// The same but for the controlling terminal, which an open descriptor tells more cheaply.
bool IsLineDevice(const struct stat& st);
