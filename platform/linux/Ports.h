// Where a COM slot leads, and what is there now.
//
// A slot "COM1".."COM8" is looked up in the user's port folder ($OSTREL_PORTS_DIR, else
// $XDG_CONFIG_HOME/ostrel/ports, else ~/.config/ostrel/ports). An entry named like the
// slot there is a symlink to the device, or to "tcp:HOST:PORT" for a KISS TNC over TCP.
// With no entry the slot reaches the usual device of its kind: COM1-COM4 the UARTs
// ttyS0-3, COM5-COM6 the USB serial adapters ttyUSB0-1, COM7 the USB CDC device ttyACM0,
// COM8 the Bluetooth serial line rfcomm0.
//
// Looking at a slot never opens its device: an open raises DTR and RTS, which resets
// many TNCs. What is there is told from stat, access, sysfs and /proc/locks.
#pragma once

#include <string>

struct stat;

struct PortTarget {
    std::string slot;         // "COM1"
    bool fromFolder = false;  // a port-folder entry, else the slot's usual device
    std::string device;       // the device path, or "tcp:HOST:PORT"
    bool tcp = false;
    std::string host, service;  // of a tcp entry
    int folderError = 0;        // errno when the port folder could not be read
    std::string folder;
};

// False for any name but "COM1".."COM8". devRoot stands for /dev in the default devices.
bool FindPort(const char* slot, PortTarget* target, const std::string& devRoot = "/dev");

enum class PortState { Ready, NoDevice, InUse, NotPermitted, NotSerial, Tcp, FolderUnreadable };

struct PortStatus {
    PortState state = PortState::NoDevice;
    std::string name;   // a USB device's /dev/serial/by-id name or product string
    std::string group;  // the device's group, when the user may not use it
};

PortStatus ExaminePort(const PortTarget& target, const std::string& devRoot = "/dev");

// "ready", "no device", "in use", ...
std::string StateText(const PortStatus& status);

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
