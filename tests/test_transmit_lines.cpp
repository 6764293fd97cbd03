// SPDX-License-Identifier: GPL-3.0-or-later
// A slot's line settings against real pseudo-terminals (the rate the line is left at, the
// time before the frame arrives, what a line without modem lines does), read from files of
// any content; and the list of the system's serial ports over sysfs and /dev trees of the
// test's own. Whether DTR and RTS really drop needs a UART: tests/kernel shows it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ConsoleRoots.h"
#include "LineSettings.h"
#include "OstrelExt.h"
#include "PortList.h"
#include "PortSlots.h"
#include "Pty.h"
#include "TransmitSequence.h"

namespace {

using Clock = std::chrono::steady_clock;

class LineSettingsFiles : public ::testing::Test {
protected:
    void SetUp() override { ports.Map(1, pty.path); }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(ports.dir + "/" + name, std::ios::binary) << bytes;
    }
    PortsDir ports;
    Pty pty;
};

struct SettingCase {
    const char* file;
    std::string bytes;
    const char* told;  // DescribeLineSettings
};

TEST_F(LineSettingsFiles, EachFileIsTakenOrToldAsUnusable) {
    const SettingCase cases[] = {
        {"COM1.Lines", "low\n", "lines low"},
        {"COM1.Lines", " LOW \r\n", "lines low"},
        {"COM1.Lines", "port\n", ""},
        {"COM1.Lines", "lo", "COM1.Lines cannot be used: not low nor port"},
        {"COM1.Lines", std::string("low\0x", 5), "COM1.Lines cannot be used: not low nor port"},
        {"COM1.Lines", "", "COM1.Lines cannot be used: not low nor port"},
        {"COM1.WaitMs", "2000\n", "wait 2000 ms"},
        {"COM1.WaitMs", "10000", "wait 10000 ms"},
        {"COM1.WaitMs", "0", ""},
        {"COM1.WaitMs", "10001", "COM1.WaitMs cannot be used: more than 10000 ms"},
        {"COM1.WaitMs", "-5", "COM1.WaitMs cannot be used: not a number of milliseconds"},
        {"COM1.WaitMs", "99999999999999999999", "COM1.WaitMs cannot be used: not a number of milliseconds"},
        {"COM1.WaitMs", "2 s", "COM1.WaitMs cannot be used: not a number of milliseconds"},
        {"COM1.Rate", "57600\n", "rate 57600"},
        {"COM1.Rate", "0", "COM1.Rate cannot be used: not a rate from 1 to 4000000 bit/s"},
        {"COM1.Rate", "\xff\xfe\x01", "COM1.Rate cannot be used: not a rate in bit/s"},
        {"COM1.Rate", std::string(65, '1'), "COM1.Rate cannot be used: too long for a setting"},
        {"COM1.Rate", std::string(1 << 20, '\0'), "COM1.Rate cannot be used: too long for a setting"},
    };
    for (const SettingCase& c : cases) {
        SCOPED_TRACE(c.file + std::string(" holding ") + std::to_string(c.bytes.size()) + " bytes");
        Write(c.file, c.bytes);
        EXPECT_EQ(std::string(DescribeLineSettings(ReadLineSettings("COM1"))), c.told);
        std::filesystem::remove(ports.dir + "/" + c.file);
    }
    // The settings of one slot are not another's; with none, all is the default.
    Write("COM2.WaitMs", "500");
    EXPECT_EQ(std::string(DescribeLineSettings(ReadLineSettings("COM1"))), "");
    EXPECT_EQ(std::string(DescribeLineSettings(ReadLineSettings("COM2"))), "wait 500 ms");
}

TEST_F(LineSettingsFiles, AFifoOrAFolderIsNoSettingAndNeverWaitedOn) {
    ASSERT_EQ(mkfifo((ports.dir + "/COM1.WaitMs").c_str(), 0600), 0);  // nobody ever writes it
    std::filesystem::create_directory(ports.dir + "/COM1.Rate");
    const auto start = Clock::now();
    EXPECT_EQ(std::string(DescribeLineSettings(ReadLineSettings("COM1"))), "COM1.WaitMs cannot be used: not a plain file");
    EXPECT_LT(Clock::now() - start, HangAfter(std::chrono::milliseconds(0)));
    std::filesystem::remove(ports.dir + "/COM1.WaitMs");
    EXPECT_EQ(std::string(DescribeLineSettings(ReadLineSettings("COM1"))), "COM1.Rate cannot be used: not a plain file");
}

TEST_F(LineSettingsFiles, TheSlotRateIsUsedWhereTheRateBoxNamesNone) {
    Write("COM1.Rate", "57600\n");
    CString callsign = "N0NE";
    PressReport report = TransmitTestFrame(0, callsign, -1);  // text typed into the rate box
    EXPECT_TRUE(report.bSent);
    EXPECT_EQ(report.dwRate, 57600u);
    EXPECT_EQ(pty.Read(34), kDefaultFrame);
    EXPECT_EQ(cfgetospeed(&static_cast<const termios&>(pty.Settings())), static_cast<speed_t>(B57600));
    // A rate of the list is the one the user chose.
    report = TransmitTestFrame(0, callsign, 2);
    EXPECT_EQ(report.dwRate, 9600u);
    EXPECT_EQ(pty.Read(34), kDefaultFrame);
    EXPECT_EQ(cfgetospeed(&static_cast<const termios&>(pty.Settings())), static_cast<speed_t>(B9600));
    // A rate the line cannot take sends nothing.
    Write("COM1.Rate", "12345");
    testing::internal::CaptureStderr();
    report = TransmitTestFrame(0, callsign, -1);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(report.bSent);
    EXPECT_EQ(std::string(report.strStep), "settings");
    EXPECT_TRUE(pty.Read(1, 300).empty());
}

TEST_F(LineSettingsFiles, TheFrameComesOnlyAfterTheWait) {
    Write("COM1.WaitMs", "1500");
    // The TNC's side: when the first byte comes.
    std::atomic<bool> done{false};
    Clock::time_point arrived{};
    Bytes got;
    const auto start = Clock::now();
    std::thread tnc([&] {
        got = pty.Read(34, 15000);
        arrived = Clock::now();
        done = true;
    });
    CString callsign = "N0NE";
    const PressReport report = TransmitTestFrame(0, callsign, 0);
    tnc.join();
    EXPECT_TRUE(report.bSent);
    EXPECT_EQ(got, kDefaultFrame);
    EXPECT_GE(arrived - start, std::chrono::milliseconds(1500));
    EXPECT_GE(report.dwMilliseconds, 1500u);
}

TEST_F(LineSettingsFiles, LowLinesOnALineWithoutModemLinesSendNothing) {
    // A pseudo-terminal has no DTR or RTS: the press cannot drop them, and a TNC that would
    // reset or key on them must not get the frame as if they had dropped.
    Write("COM1.Lines", "low");
    CString callsign = "N0NE";
    testing::internal::CaptureStderr();
    const PressReport report = TransmitTestFrame(0, callsign, 0);
    const std::string line = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(report.bSent);
    EXPECT_EQ(std::string(report.strStep), "lines");
    EXPECT_EQ(line.rfind("ostrel: COM1 (" + pty.path + "): cannot set the modem lines: ", 0), 0u) << line;
    EXPECT_TRUE(pty.Read(1, 300).empty());
    // As the port has them: the frame goes out.
    Write("COM1.Lines", "port");
    EXPECT_TRUE(TransmitTestFrame(0, callsign, 0).bSent);
    EXPECT_EQ(pty.Read(34), kDefaultFrame);
}

TEST_F(LineSettingsFiles, AnUnusableSettingSendsNothingAndTheTipSaysWhy) {
    Write("COM1.WaitMs", "forever");
    CString callsign = "N0NE";
    testing::internal::CaptureStderr();
    const PressReport report = TransmitTestFrame(0, callsign, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ostrel: COM1 (" + pty.path + "): COM1.WaitMs cannot be used: not a number of milliseconds\n");
    EXPECT_FALSE(report.bSent);
    EXPECT_TRUE(pty.Read(1, 300).empty());
    EXPECT_EQ(std::string(DescribeSlot(0, 2000)),
              "COM1: " + pty.path + ", ready; COM1.WaitMs cannot be used: not a number of milliseconds");
    Write("COM1.WaitMs", "250");
    Write("COM1.Rate", "115200");
    EXPECT_EQ(std::string(DescribeSlot(0, 2000)), "COM1: " + pty.path + ", ready; wait 250 ms, rate 115200");
}

// sysfs and /dev of the test's own: which ports there are, and what each is.
class SystemPorts : public ::testing::Test {
protected:
    SystemPorts() {
        SetSystemRoots({roots.dir + "/proc", roots.dir + "/sys", roots.dir + "/dev"});
        for (int n = 1; n <= 8; n++) ports.Map(n, ports.dir + "/none" + std::to_string(n));  // no real device
    }
    ~SystemPorts() override { SetSystemRoots({}); }
    void Tty(const std::string& name, const std::string& type = "", const std::string& number = "") const {
        roots.Write("sys/class/tty/" + name + "/uevent", "DEVNAME=" + name + "\n");
        if (!type.empty()) roots.Write("sys/class/tty/" + name + "/type", type + "\n");
        if (!number.empty()) roots.Write("sys/class/tty/" + name + "/dev", number + "\n");
    }
    void Link(const std::string& link, const std::string& target) const {
        std::filesystem::create_directories(std::filesystem::path(roots.dir + "/dev/" + link).parent_path());
        std::filesystem::create_symlink(target, roots.dir + "/dev/" + link);
    }
    std::vector<SERIALPORTA> List() const {
        std::vector<SERIALPORTA> list(16);
        list.resize(GetSerialPortsA(list.data(), 16));
        return list;
    }
    ConsoleRoots roots;
    PortsDir ports;
    Pty pty;
};

TEST_F(SystemPorts, EachPortThatExistsOnceWithItsKindNamesAndConsole) {
    Tty("ttyS0", "4", "4:64");   // a 16550A: the kernel's console by /proc/consoles
    Tty("ttyS1", "0", "4:65");   // no UART behind it
    Tty("ttyS2");                // neither type nor device: none
    Tty("ttyS10", "4");
    Tty("ttyAMA0", "", "204:64");
    Tty("ttyUSB1");
    Tty("ttyUSB0");
    Tty("ttyACM0");
    Tty("rfcomm0");
    Tty("tty1");                 // a virtual console, no serial port
    Tty("ttyUSBx");
    roots.Write("proc/consoles", "tty0 -WU (EC p  ) 4:1\nttyS0 -W- (E p a) 4:64\n");
    Link("serial/by-id/usb-FTDI_FT232R_USB_UART_A10KZQ3D-if00-port0", "../../ttyUSB0");
    Link("serial/by-id/usb-Arduino_Uno_85736323-if00", "../../ttyACM0");
    Link("serial0", "ttyAMA0");
    const std::string dev = roots.dir + "/dev/";
    struct Want {
        std::string device, kind, byId, alias;
        bool console;
    };
    const Want want[] = {
        {dev + "ttyS0", "UART", "", "", true},
        {dev + "ttyS10", "UART", "", "", false},
        {dev + "ttyAMA0", "UART", "", dev + "serial0", false},
        {dev + "ttyUSB0", "USB serial adapter", dev + "serial/by-id/usb-FTDI_FT232R_USB_UART_A10KZQ3D-if00-port0", "", false},
        {dev + "ttyUSB1", "USB serial adapter", "", "", false},
        {dev + "ttyACM0", "USB CDC device", dev + "serial/by-id/usb-Arduino_Uno_85736323-if00", "", false},
        {dev + "rfcomm0", "Bluetooth serial line", "", "", false},
    };
    const std::vector<SERIALPORTA> got = List();
    ASSERT_EQ(got.size(), std::size(want));
    for (std::size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(want[i].device);
        EXPECT_EQ(got[i].szDevice, want[i].device);
        EXPECT_EQ(got[i].szKind, want[i].kind);
        EXPECT_EQ(got[i].szById, want[i].byId);
        EXPECT_EQ(got[i].szAlias, want[i].alias);
        EXPECT_EQ(got[i].bConsole != FALSE, want[i].console);
    }
    // console= by name marks a port as well (a Raspberry Pi's serial0).
    roots.Write("sys/class/tty/console/active", "tty0 ttyAMA0\n");
    EXPECT_TRUE(List()[2].bConsole);
    // A caller's short buffer: the count still says how many there are.
    SERIALPORTA one[1];
    EXPECT_EQ(GetSerialPortsA(one, 1), std::size(want));
    EXPECT_EQ(std::string(one[0].szDevice), dev + "ttyS0");
}

TEST_F(SystemPorts, TheListSaysWhichSlotHasEachAndHowToPutTheOthersInOne) {
    Tty("ttyS0", "4", "4:64");
    Tty("ttyUSB0");
    Tty("ttyACM0");
    roots.Write("proc/consoles", "ttyS0 -W- (E p a) 4:64\n");
    Link("ttyUSB0", pty.path);  // the adapter, here a pseudo-terminal the test made
    Link("serial/by-id/usb-FTDI_FT232R_USB_UART_A10KZQ3D-if00-port0", "../../ttyUSB0");
    ports.Map(3, roots.dir + "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KZQ3D-if00-port0");
    testing::internal::CaptureStdout();
    EXPECT_EQ(ListSystemPorts(), 0);
    const std::string dev = roots.dir + "/dev/";
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Serial ports of this system:\n" +
              dev + "ttyS0: UART, the kernel's console\n"
              "  not for a slot: the kernel writes its console there\n" +
              dev + "ttyUSB0: USB serial adapter, " + dev + "serial/by-id/usb-FTDI_FT232R_USB_UART_A10KZQ3D-if00-port0\n"
              "  in COM3 (port folder)\n" +
              dev + "ttyACM0: USB CDC device\n"
              "  to put it in a slot: mkdir -p " + ports.dir + " && ln -s " + dev + "ttyACM0 " + ports.dir + "/COMn\n");
}

TEST_F(SystemPorts, WithoutSysfsTheListSaysSo) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(ListSystemPorts(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Serial ports of this system:\n  none that sysfs lists\n");
}

}  // namespace
