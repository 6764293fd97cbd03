// SPDX-License-Identifier: GPL-3.0-or-later
// The transmit sequence against real pseudo-terminals: the bytes that reach the line
// and the settings the port is left with.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <grp.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <regex>
#include <thread>

#include "Ports.h"
#include "PortSlots.h"
#include "Pty.h"
#include "TcpPeer.h"
#include "TransmitSequence.h"

namespace {

// The words FormatMessageA gives for the thread's last error.
std::string LastErrorText() {
    char words[1024] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0, words,
                   sizeof words, nullptr);
    return words;
}

class Transmit : public ::testing::Test {
protected:
    void SetUp() override { ports.Map(1, pty.path); }

    // One press on COM1 with the callsign as typed; returns what the TNC receives.
    Bytes Press(CString callsign = "N0NE", int baudIndex = 0, std::size_t expect = 34) {
        TransmitTestFrame(0, callsign, baudIndex);
        return pty.Read(expect);
    }
    // A press after which the TNC should receive nothing at all.
    Bytes PressReceivingNothing() {
        CString callsign = "N0NE";
        TransmitTestFrame(0, callsign, 0);
        return pty.Read(1, 300);
    }

    // A pseudo-terminal always keeps 8 bits without parity; its stop bits and rate
    // show whether a press changed the line format.
    void SetLine(speed_t speed, bool twoStopBits) {
        termios t = pty.Settings();
        cfsetspeed(&t, speed);
        t.c_cflag = twoStopBits ? (t.c_cflag | CSTOPB) : (t.c_cflag & ~CSTOPB);
        pty.Set(t);
    }

    PortsDir ports;
    Pty pty;
};

Bytes WithSource(std::initializer_list<std::uint8_t> source) {
    Bytes frame = kDefaultFrame;
    std::copy(source.begin(), source.end(), frame.begin() + 9);
    return frame;
}

struct CallsignCase {
    const char* typed;
    const char* extended;  // the field after the press
    Bytes frame;
};

TEST_F(Transmit, CallsignsGiveTheirFrames) {
    const CallsignCase cases[] = {
        {"N0NE", "N0NE  ", kDefaultFrame},
        {"", "      ", WithSource({0x40, 0x40, 0x40, 0x40, 0x40, 0x40})},
        {"      ", "      ", WithSource({0x40, 0x40, 0x40, 0x40, 0x40, 0x40})},
        {"ABCDEFGH", "ABCDEFGH", WithSource({0x82, 0x84, 0x86, 0x88, 0x8A, 0x8C})},
        {"n0ne", "n0ne  ", WithSource({0xDC, 0x60, 0xDC, 0xCA, 0x40, 0x40})},
        {"N0NE-1", "N0NE-1", WithSource({0x9C, 0x60, 0x9C, 0x8A, 0x5A, 0x62})},
        {"\xC1\xFF\xA0Z", "\xC1\xFF\xA0Z  ", WithSource({0x82, 0xFE, 0x40, 0xB4, 0x40, 0x40})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        CString callsign = c.typed;
        TransmitTestFrame(0, callsign, 0);
        EXPECT_EQ(pty.Read(34), c.frame);
        EXPECT_EQ(std::string(callsign), c.extended);
        // Only the source callsign differs from the default frame.
        for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 15, 16, 17, 18, 25, 32, 33}) EXPECT_EQ(c.frame[i], kDefaultFrame[i]);
    }
}

TEST_F(Transmit, FendInTheCallsignIsTransposed) {
    // '`' and 0xE0 (a-grave in Windows-1252) shift to C0: sent as FESC TFEND.
    EXPECT_EQ(Press("`", 0, 35), (Bytes{0xC0, 0x00, 0xA8, 0x8A, 0xA6, 0xA8, 0x40, 0x40, 0x60, 0xDB, 0xDC, 0x40,
                                        0x40, 0x40, 0x40, 0x40, 0x61, 0x03, 0xF0, 0x54, 0x68, 0x69, 0x73, 0x20,
                                        0x69, 0x73, 0x20, 0x61, 0x20, 0x74, 0x65, 0x73, 0x74, 0x2E, 0xC0}));
    const Bytes six = Press("\xE0\xE0\xE0\xE0\xE0\xE0", 0, 40);
    ASSERT_EQ(six.size(), 40u);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(six[9 + 2 * i], 0xDB);
        EXPECT_EQ(six[10 + 2 * i], 0xDC);
    }
    EXPECT_EQ(six.front(), 0xC0);
    EXPECT_EQ(six.back(), 0xC0);
}

TEST_F(Transmit, EachRateIsSetWithEightNoneOne) {
    for (int index = 0; index < RATE_COUNT; index++) {
        SetLine(B38400, true);
        EXPECT_EQ(Press("N0NE", index), kDefaultFrame);
        const termios after = pty.Settings();
        EXPECT_NE(SpeedCode(g_RateTable[index]), static_cast<speed_t>(B0));
        EXPECT_EQ(cfgetospeed(&after), SpeedCode(g_RateTable[index]));
        EXPECT_EQ(after.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_FALSE(after.c_cflag & (PARENB | CSTOPB));
    }
}

TEST_F(Transmit, NoRateKeepsTheRateButSetsTheLineFormat) {
    for (int index : {-1, RATE_COUNT}) {  // before and past the rate table
        SetLine(B2400, true);
        EXPECT_EQ(Press("N0NE", index), kDefaultFrame);
        const termios after = pty.Settings();
        EXPECT_EQ(cfgetospeed(&after), static_cast<speed_t>(B2400));
        EXPECT_EQ(after.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_FALSE(after.c_cflag & (PARENB | CSTOPB));
    }
}

TEST_F(Transmit, NoRateOnALineAtB0SendsNothingAndSaysSo) {
    termios t = pty.Settings();
    cfsetspeed(&t, B0);
    pty.Set(t);
    const tcflag_t before = pty.Settings().c_cflag;
    CString callsign = "N0NE";
    testing::internal::CaptureStderr();
    TransmitTestFrame(0, callsign, -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ostrel: COM1 (" + pty.path + "): no rate: the line is at 0 bit/s, which hangs it up\n");
    EXPECT_TRUE(pty.Read(1, 300).empty());
    EXPECT_EQ(pty.Settings().c_cflag, before);  // untouched
    EXPECT_EQ(Press("N0NE", 0), kDefaultFrame);  // a chosen rate goes out as ever
}

TEST_F(Transmit, HardwareFlowControlAndOtherSettingsStayButXonXoffGoes) {
    termios t = pty.Settings();
    t.c_cflag |= CRTSCTS | CLOCAL | HUPCL;
    t.c_iflag |= IXON | IXOFF | IXANY;
    t.c_cc[VSTART] = 0x01;  // unusual characters, so that a reset would show
    t.c_cc[VSTOP] = 0x02;
    pty.Set(t);
    EXPECT_EQ(Press(), kDefaultFrame);
    const termios after = pty.Settings();
    EXPECT_EQ(after.c_cflag & (CRTSCTS | CLOCAL | HUPCL), static_cast<tcflag_t>(CRTSCTS | CLOCAL | HUPCL));
    EXPECT_EQ(after.c_iflag & (IXON | IXOFF | IXANY), 0u);  // no byte of the data is flow control
    EXPECT_EQ(after.c_cc[VSTART], 0x01);
    EXPECT_EQ(after.c_cc[VSTOP], 0x02);
}

TEST_F(Transmit, XoffByteFromTheTncNeverStopsTheFrame) {
    // A KISS TNC passes up every frame it hears; 0x13 is XOFF to a terminal, and every
    // terminal starts with XON/XOFF on. Two presses, a heard frame holding 0x13 between them.
    EXPECT_EQ(Press(), kDefaultFrame);
    const std::uint8_t heard[] = {0xC0, 0x00, 0x13, 0x96, 0x60, 0x03, 0xF0, 0x13, 0xC0};
    ASSERT_EQ(write(pty.master, heard, sizeof heard), static_cast<ssize_t>(sizeof heard));
    usleep(50 * 1000);
    EXPECT_EQ(Press(), kDefaultFrame);
}

TEST_F(Transmit, OutputProcessingNeverTouchesAFrameByte) {
    termios t = pty.Settings();
    t.c_oflag |= OPOST | ONLCR | OLCUC | OCRNL;
    pty.Set(t);
    // 0x05 shifts to LF and 0x06 to 0x0C; the lower-case text would be upper-cased.
    EXPECT_EQ(Press("\x05\x06N0NE"), WithSource({0x0A, 0x0C, 0x9C, 0x60, 0x9C, 0x8A}));
    EXPECT_FALSE(pty.Settings().c_oflag & OPOST);
}

TEST_F(Transmit, HeldPortReceivesNothingAndKeepsItsSettings) {
    SetLine(B9600, true);
    for (const char* how : {"flock", "TIOCEXCL"}) {
        SCOPED_TRACE(how);
        if (std::string(how) == "flock") ASSERT_EQ(flock(pty.slave, LOCK_EX | LOCK_NB), 0);
        else ASSERT_EQ(ioctl(pty.slave, TIOCEXCL), 0);
        EXPECT_TRUE(PressReceivingNothing().empty());
        const termios after = pty.Settings();
        EXPECT_EQ(cfgetospeed(&after), static_cast<speed_t>(B9600));
        EXPECT_TRUE(after.c_cflag & CSTOPB);
        flock(pty.slave, LOCK_UN);
        ioctl(pty.slave, TIOCNXCL);
    }
    EXPECT_EQ(Press(), kDefaultFrame);  // and once it is free, the press goes out
}

TEST_F(Transmit, PortsThatAreNotTerminalsAreSilentNoOps) {
    const std::string file = ports.dir + "/plain-file";
    std::ofstream(file).put('\0');
    std::filesystem::create_directory(ports.dir + "/a-directory");
    const std::string fifo = ports.dir + "/a-fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string master = "/proc/self/fd/" + std::to_string(pty.master);  // a pty master
    struct Case {
        std::string target;
        std::string what;  // the one line on standard error names the device the entry points to
    };
    const Case cases[] = {
        {ports.dir + "/missing", "cannot open: No such file or directory"},
        {ports.dir + "/a-directory", "not a serial line"},
        {"/dev/null", "not a serial line"},
        {file, "not a serial line"},
        {fifo, "not a serial line"},
        {"/dev/ptmx", "not a serial line"},
        {master, "not a serial line"},
        {"/dev/tty", "not a serial line"},
        {"/dev/console", "not a serial line"},
    };
    const int fds = OpenDescriptorCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        ports.Map(1, c.target);
        CString callsign = "N0NE";
        testing::internal::CaptureStderr();
        TransmitTestFrame(0, callsign, 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "ostrel: COM1 (" + c.target + "): " + c.what + "\n");
        EXPECT_EQ(OpenDescriptorCount(), fds);
        EXPECT_LE(DescriptorCount(Descriptors::Path), 1);  // COM1's look's, the one before it closed
        EXPECT_LE(DescriptorCount(Descriptors::Watch), 1);
    }
    EXPECT_EQ(std::filesystem::file_size(file), 1u);
    EXPECT_FALSE(std::filesystem::exists(ports.dir + "/missing"));
    EXPECT_TRUE(pty.Read(1, 100).empty());
}

TEST_F(Transmit, ControllingTerminalIsNotAPort) {
    // A process whose controlling terminal is the pty: neither its name nor /dev/tty opens.
    const pid_t child = fork();
    if (child == 0) {
        if (setsid() < 0) _exit(2);
        const int fd = open(pty.path.c_str(), O_RDWR);
        if (fd < 0 || ioctl(fd, TIOCSCTTY, 0) != 0) _exit(3);
        for (const std::string& target : {pty.path, std::string("/dev/tty")}) {
            ports.Map(1, target);
            CString callsign = "N0NE";
            TransmitTestFrame(0, callsign, 0);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(pty.Read(1, 300).empty());
    ports.Map(1, pty.path);
    EXPECT_EQ(Press(), kDefaultFrame);  // to any other process it is a port like another
}

TEST_F(Transmit, LineIsBinaryBothWays) {
    // A line in the kernel's cooked default, as a freshly plugged adapter is.
    termios t = pty.Settings();
    t.c_iflag |= ICRNL | INLCR | ISTRIP;
    t.c_lflag |= ECHO | ECHOE | ECHONL | ICANON | ISIG | IEXTEN;
    pty.Set(t);
    EXPECT_EQ(Press(), kDefaultFrame);
    // What the TNC passes up, control characters and all, is not echoed onto the wire.
    const std::uint8_t heard[] = {0xC0, 0x00, 0x03, 0x1A, 0x0F, 0x0D, 0x0A, 'h', 'e', 'a', 'r', 'd', 0xC0};
    ASSERT_EQ(write(pty.master, heard, sizeof heard), static_cast<ssize_t>(sizeof heard));
    EXPECT_TRUE(pty.Read(1, 300).empty());
    const termios after = pty.Settings();
    EXPECT_FALSE(after.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN));
    EXPECT_FALSE(after.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP));
    EXPECT_TRUE(after.c_cflag & CLOCAL);
}

// One press in a child process without root's rights; returns what it wrote on standard error.
std::string PressAsNobody() {
    int out[2];
    if (pipe(out) != 0) return "pipe";
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 2);
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        CString callsign = "N0NE";
        TransmitTestFrame(0, callsign, 0);
        _exit(0);
    }
    close(out[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "child failed";
}

TEST_F(Transmit, PortTheUserMayNotOpenIsANoOp) {
    // A device of the dialout group, which the user is not in: the line says so.
    ASSERT_EQ(chown(pty.path.c_str(), 0, 20), 0);
    ASSERT_EQ(chmod(pty.path.c_str(), 0660), 0);
    ASSERT_EQ(chmod(ports.dir.c_str(), 0755), 0);
    EXPECT_EQ(PressAsNobody(), "ostrel: COM1 (" + pty.path +
                                   "): cannot open: Permission denied (is this user in the dialout group?)\n");
    EXPECT_TRUE(pty.Read(1, 300).empty());
    // A port folder the user may not read: no group would help, and no default device is tried.
    ASSERT_EQ(chmod(ports.dir.c_str(), 0), 0);
    EXPECT_EQ(PressAsNobody(), "ostrel: COM1 (" + ports.dir + "): cannot read the port folder: Permission denied\n");
    EXPECT_TRUE(pty.Read(1, 300).empty());
    ASSERT_EQ(chmod(ports.dir.c_str(), 0700), 0);
}

TEST_F(Transmit, PortFolderFollowsTheXdgRule) {
    Pty other;
    PortsDir home, elsewhere;
    unsetenv("OSTREL_PORTS_DIR");
    const std::string cwd = std::filesystem::current_path();
    const std::string realHome = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", home.dir.c_str(), 1);
    for (const auto& [dir, line] : {std::pair{home.dir + "/.config/ostrel/ports", &pty},
                                    std::pair{elsewhere.dir + "/rel/ostrel/ports", &other}}) {
        std::filesystem::create_directories(dir);
        std::filesystem::create_symlink(line->path, dir + "/COM1");
    }
    struct Case {
        const char* xdg;  // nullptr: unset
        const Pty* reached;
    };
    const std::string absolute = elsewhere.dir + "/rel";
    // A relative XDG_CONFIG_HOME is ignored, whatever the working directory holds.
    for (const Case& c : {Case{nullptr, &pty}, Case{"rel", &pty}, Case{absolute.c_str(), &other}}) {
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        if (c.xdg) setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else unsetenv("XDG_CONFIG_HOME");
        std::filesystem::current_path(elsewhere.dir);
        CString callsign = "N0NE";
        TransmitTestFrame(0, callsign, 0);
        std::filesystem::current_path(cwd);
        EXPECT_EQ(c.reached->Read(34), kDefaultFrame);
        EXPECT_TRUE((c.reached == &pty ? other : pty).Read(1, 100).empty());
    }
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", realHome.c_str(), 1);
    setenv("OSTREL_PORTS_DIR", ports.dir.c_str(), 1);
}

TEST_F(Transmit, EachComSlotFindsItsOwnDevice) {
    Pty other;
    ports.Map(5, other.path);
    CString callsign = "N0NE";
    TransmitTestFrame(4, callsign, 0);
    EXPECT_EQ(other.Read(34), kDefaultFrame);
    EXPECT_TRUE(pty.Read(1, 100).empty());
}

TEST_F(Transmit, ThousandPressesSendTheSameFrameAndLeaveThePortFree) {
    const int fds = OpenDescriptorCount();
    int whole = 0;
    for (int i = 0; i < 1000; i++) whole += Press() == kDefaultFrame;
    EXPECT_EQ(whole, 1000);
    EXPECT_EQ(OpenDescriptorCount(), fds);
    // Another program can now take the port for itself.
    const int fd = open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    int excl = 1;
    EXPECT_EQ(ioctl(fd, TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 0);
    close(fd);
}

TEST_F(Transmit, LineHeldByFlowControlDoesNotHangThePress) {
    // Held as a TNC holds it with CTS low: output stops until the line lets it go.
    ASSERT_EQ(tcflow(pty.slave, TCOOFF), 0);
    const auto start = std::chrono::steady_clock::now();
    CString callsign = "N0NE";
    testing::internal::CaptureStderr();
    TransmitTestFrame(0, callsign, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    const auto took = std::chrono::steady_clock::now() - start;
    // The bound of a stalled press: the frame's wire time at 1200 bit/s and the margin.
    EXPECT_GE(took, std::chrono::milliseconds(34 * 10 * 1000 / 1200));
    EXPECT_LT(took, HangAfter(std::chrono::seconds(2)));
    // What happened on the line, in one line.
    EXPECT_EQ(err, "ostrel: COM1 (" + pty.path + "): write stalled: the line took 0 of 34 bytes within the write time-out "
                   "(held by flow control, or nothing takes its output)\n");
    ASSERT_EQ(tcflow(pty.slave, TCOON), 0);
    pty.Read(64, 200);
    EXPECT_EQ(Press(), kDefaultFrame);  // the port is free and works again
}

TEST_F(Transmit, FullLineDoesNotHangThePress) {
    // Nobody reads the far end and its buffer is full.
    pty.FillUntilFull();
    const auto start = std::chrono::steady_clock::now();
    CString callsign = "N0NE";
    TransmitTestFrame(0, callsign, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, HangAfter(std::chrono::seconds(2)));
}

TEST_F(Transmit, DeviceVanishingDuringAPressEndsIt) {
    // The press is waiting on a full line when the far end goes away.
    pty.FillUntilFull();
    const int fds = OpenDescriptorCount();
    std::thread unplug([&] {
        usleep(200 * 1000);
        close(pty.master);
        pty.master = -1;
    });
    CString callsign = "N0NE";
    TransmitTestFrame(0, callsign, 0);
    unplug.join();
    EXPECT_EQ(OpenDescriptorCount(), fds - 1);  // the far end's descriptor, and nothing of ours
    // Once gone, the port does not open at all.
    TransmitTestFrame(0, callsign, 0);
    EXPECT_EQ(OpenDescriptorCount(), fds - 1);
}

// A stand-in for /dev of the test's own: names of the usual devices linked to ptys.
class DeviceRoot {
public:
    DeviceRoot() {
        char tmpl[] = "/tmp/ostrel-dev-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    ~DeviceRoot() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    DeviceRoot(const DeviceRoot&) = delete;
    DeviceRoot& operator=(const DeviceRoot&) = delete;
    void Link(const std::string& name, const std::string& target) const {
        std::filesystem::create_directories(std::filesystem::path(dir + "/" + name).parent_path());
        std::filesystem::create_symlink(target, dir + "/" + name);
    }
    std::string dir;
};

TEST(PortLookup, DefaultSlotsReachTheUsualDevicesAndAnEntryOverrides) {
    PortsDir ports;
    DeviceRoot dev;
    const char* const usual[8] = {"ttyS0", "ttyS1", "ttyS2", "ttyS3", "ttyUSB0", "ttyUSB1", "ttyACM0", "rfcomm0"};
    // With nothing there, each slot names its usual device, and it is missing.
    for (int n = 1; n <= 8; n++) {
        const std::string slot = "COM" + std::to_string(n);
        PortTarget t;
        ASSERT_TRUE(FindPort(slot.c_str(), &t, dev.dir));
        EXPECT_FALSE(t.fromFolder);
        EXPECT_EQ(t.device, dev.dir + "/" + usual[n - 1]);
        EXPECT_EQ(StateText(ExaminePort(t, dev.dir)), "no device");
    }
    // Plugged in: each is there, a USB adapter under its by-id name; a port-folder entry overrides its slot.
    std::vector<std::unique_ptr<Pty>> lines;
    for (const char* name : usual) {
        lines.push_back(std::make_unique<Pty>());
        dev.Link(name, lines.back()->path);
    }
    dev.Link("serial/by-id/usb-Ostrel_Test_TNC_0001-if00-port0", "../../ttyUSB0");
    Pty entry;
    ports.Map(6, entry.path);
    for (int n = 1; n <= 8; n++) {
        SCOPED_TRACE(n);
        const std::string slot = "COM" + std::to_string(n);
        const std::string device = n == 6 ? entry.path : dev.dir + "/" + usual[n - 1];
        PortTarget t;
        ASSERT_TRUE(FindPort(slot.c_str(), &t, dev.dir));
        EXPECT_EQ(t.fromFolder, n == 6);
        EXPECT_EQ(t.device, device);
        const PortStatus status = ExaminePort(t, dev.dir);
        EXPECT_EQ(StateText(status), "ready");
        EXPECT_EQ(status.name, n == 5 ? "usb-Ostrel_Test_TNC_0001-if00-port0" : "");
    }
    EXPECT_FALSE(FindPort("COM9", nullptr, dev.dir));
}

TEST(PortLookup, LookingNeverOpensTheDevice) {
    PortsDir ports;
    Pty pty;
    ports.Map(1, pty.path);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, pty.path.c_str(), IN_OPEN), 0);
    char events[4096];
    const DWORD bound = static_cast<DWORD>(HangAfter(std::chrono::seconds(2)).count());
    EXPECT_EQ(std::string(DescribeSlot(0, bound)), "COM1: " + pty.path + ", ready");
    ASSERT_EQ(flock(pty.slave, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(std::string(DescribeSlot(0, bound)), "COM1: " + pty.path + ", in use");
    EXPECT_LT(read(watch, events, sizeof events), 0);  // no open was seen
    // A press does open it, and the watch sees that.
    flock(pty.slave, LOCK_UN);
    CString callsign = "N0NE";
    TransmitTestFrame(0, callsign, 0);
    EXPECT_GT(read(watch, events, sizeof events), 0);
    close(watch);
}

// Presses on COM1 mapped to a TCP address; returns what they wrote on standard error, and
// in *longest the time the longest press took (the presses alone, not the test's folder).
std::string PressOverTcp(const std::string& address, const char* callsign = "N0NE", int presses = 1,
                         std::chrono::steady_clock::duration* longest = nullptr) {
    PortsDir ports;
    ports.Map(1, "tcp:" + address);
    testing::internal::CaptureStderr();
    if (longest) *longest = {};
    for (int i = 0; i < presses; i++) {
        CString text = callsign;
        const auto start = std::chrono::steady_clock::now();
        TransmitTestFrame(0, text, 3);
        if (longest) *longest = std::max(*longest, std::chrono::steady_clock::now() - start);
    }
    return testing::internal::GetCapturedStderr();
}

TEST(KissOverTcp, EachPressConnectsWritesTheFrameAndCloses) {
    const Bytes backtick = {0xC0, 0x00, 0xA8, 0x8A, 0xA6, 0xA8, 0x40, 0x40, 0x60, 0xDB, 0xDC, 0x40, 0x40, 0x40, 0x40, 0x40, 0x61,
                            0x03, 0xF0, 0x54, 0x68, 0x69, 0x73, 0x20, 0x69, 0x73, 0x20, 0x61, 0x20, 0x74, 0x65, 0x73, 0x74, 0x2E, 0xC0};
    for (const bool ipv6 : {false, true}) {
        TcpPeer peer(TcpPeer::Reads, ipv6);
        const std::string port = std::to_string(peer.port);
        const std::string addresses[] = {ipv6 ? "[::1]:" + port : "127.0.0.1:" + port, ipv6 ? "::1:" + port : "localhost:" + port};
        for (const std::string& address : addresses) {
            SCOPED_TRACE(address);
            EXPECT_EQ(PressOverTcp(address), "");
            EXPECT_EQ(PressOverTcp(address, "`"), "");
        }
        const auto got = peer.WaitReceived(4);
        EXPECT_EQ(got, (std::vector<Bytes>{kDefaultFrame, backtick, kDefaultFrame, backtick}));
    }
}

TEST(KissOverTcp, WhateverThePeerDoesThePressEndsWithinItsBound) {
    const auto bound = HangAfter(std::chrono::seconds(2));
    TcpPeer neverReads(TcpPeer::NeverReads), closesAtOnce(TcpPeer::ClosesAtOnce), neverAccepts(TcpPeer::NeverAccepts),
        floods(TcpPeer::Floods);
    int refusedPort;
    {
        TcpPeer gone(TcpPeer::Reads);
        refusedPort = gone.port;
    }
    const std::string tooLong(70, 'a');  // a label DNS cannot carry: fails before any query is sent
    struct Case {
        std::string address;
        std::string line;  // what follows "ostrel: COM1 (tcp:ADDRESS): "; empty for none
        bool behindPeer = false;  // the press on the CPU of the peer that floods, which runs ahead of it
    };
    const Case cases[] = {
        {"127.0.0.1:" + std::to_string(refusedPort), "cannot connect: Connection refused"},
        {"127.0.0.1:" + std::to_string(neverAccepts.port), "cannot connect: Connection timed out"},
        {tooLong + ".example:8001", "cannot resolve " + tooLong + ".example: Name or service not known"},
        {"localhost", "not an address of the form tcp:HOST:PORT"},
        {"127.0.0.1:" + std::to_string(neverReads.port), ""},
        // It keeps the press reading to the end of its two seconds; a press that read for as
        // long as the peer sends would take kFloodFor.
        {"127.0.0.1:" + std::to_string(floods.port), "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        std::chrono::steady_clock::duration took;
        std::optional<OneCpu> pinned;
        if (c.behindPeer) pinned.emplace(floods.cpu);
        const std::string err = PressOverTcp(c.address, "N0NE", 1, &took);
        pinned.reset();
        EXPECT_LT(took, bound);
        EXPECT_EQ(err, c.line.empty() ? "" : "ostrel: COM1 (tcp:" + c.address + "): " + c.line + "\n");
    }
    // The peer that never reads holds the frame all the same (once it has taken the
    // connection, which its kernel completed and acknowledged before it looked).
    EXPECT_EQ(neverReads.WaitReceived(1), std::vector<Bytes>{kDefaultFrame});
    // The peer that floods has the frame whole, and the end of the stream after it: the
    // press is a success.
    EXPECT_EQ(floods.WaitReceived(1), std::vector<Bytes>{kDefaultFrame});
    // A peer that hangs up at once costs at most a line a press, never the process (SIGPIPE).
    std::chrono::steady_clock::duration took;
    const auto start = std::chrono::steady_clock::now();
    const std::string err = PressOverTcp("127.0.0.1:" + std::to_string(closesAtOnce.port), "N0NE", 50, &took);
    EXPECT_LT(std::chrono::steady_clock::now() - start, bound);  // all fifty together
    EXPECT_LT(took, bound);
    EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 50);
}

TEST(KissOverTcp, ASocketNumberedPast1024IsWaitedOnLikeAnyOther) {
    // A process may inherit a limit above 1024 descriptors and use them: the press's socket
    // then has a number past what select's fd_set can hold, and the wait must not write
    // past its end. The descriptors below 1040 are all taken here, and given back after.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit raised = saved;
    if (raised.rlim_cur < 2048) raised.rlim_cur = std::min<rlim_t>(2048, raised.rlim_max);
    if (raised.rlim_cur < 1100 || setrlimit(RLIMIT_NOFILE, &raised) != 0)
        GTEST_SKIP() << "no limit above 1024 descriptors to be had";
    TcpPeer peer(TcpPeer::Reads);
    std::vector<int> taken{open("/dev/null", O_RDONLY | O_CLOEXEC)};
    while (taken.back() >= 0 && taken.back() < 1040) taken.push_back(fcntl(taken.front(), F_DUPFD_CLOEXEC, 0));
    if (taken.back() < 0) taken.pop_back();
    std::chrono::steady_clock::duration took;
    const std::string err = PressOverTcp("127.0.0.1:" + std::to_string(peer.port), "N0NE", 1, &took);
    for (int fd : taken) close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_FALSE(taken.empty());
    EXPECT_GE(taken.back(), 1040);
    EXPECT_EQ(err, "");
    EXPECT_LT(took, HangAfter(std::chrono::seconds(2)));
    EXPECT_EQ(peer.WaitReceived(1), std::vector<Bytes>{kDefaultFrame});
}

TEST(KissOverTcp, OnlyDecimalPortsFrom1To65535AreAddresses) {
    // A port out of range must not wrap around onto another: 65536 above the peer's would
    // reach the peer if it did.
    TcpPeer peer(TcpPeer::Reads);
    const std::string port = std::to_string(peer.port);
    const std::string malformed[] = {
        "127.0.0.1:" + std::to_string(peer.port + 65536), "127.0.0.1:99999", "127.0.0.1:+" + port, "127.0.0.1: " + port,
        "127.0.0.1:" + port + " ",  "127.0.0.1:0",      "127.0.0.1:",        "[::1]",
        "[::1]" + port,             "localhost",        ":" + port,          "127.0.0.1:0x1f41",
    };
    for (const std::string& address : malformed) {
        SCOPED_TRACE(address);
        std::chrono::steady_clock::duration took;
        EXPECT_EQ(PressOverTcp(address, "N0NE", 1, &took),
                  "ostrel: COM1 (tcp:" + address + "): not an address of the form tcp:HOST:PORT\n");
        EXPECT_LT(took, HangAfter(std::chrono::milliseconds(500)));
        // Where the slot leads is told the same way, never as KISS over TCP.
        PortsDir ports;
        ports.Map(1, "tcp:" + address);
        EXPECT_EQ(std::string(DescribeSlot(0, 300)), "COM1: tcp:" + address + ", not an address of the form tcp:HOST:PORT");
    }
    EXPECT_EQ(peer.WaitReceived(1, 1000), std::vector<Bytes>{});
    PortsDir ports;
    ports.Map(1, "tcp:127.0.0.1:" + port);
    EXPECT_EQ(std::string(DescribeSlot(0, 300)), "COM1: tcp:127.0.0.1:" + port + ", KISS over TCP");
    EXPECT_EQ(PressOverTcp("127.0.0.1:0" + port), "");  // leading zeros are still decimal digits
    EXPECT_EQ(peer.WaitReceived(1), std::vector<Bytes>{kDefaultFrame});
}

TEST(KissOverTcp, PeerThatResetsBeforeAcknowledgingIsAnError) {
    // The peer accepts, then resets the connection. Where its system had acknowledged the
    // frame before the reset, the frame arrived (as with a peer that never reads); where the
    // reset came first, it did not, and the press must say so. On the loopback interface the
    // acknowledgement usually wins the race, so the presses are many and the reset must be
    // seen on some of them; no press ever gives more than one line or passes its bound.
    TcpPeer resets(TcpPeer::Resets);
    const std::string address = "127.0.0.1:" + std::to_string(resets.port);
    int reported = 0;
    for (int i = 0; i < 300 && reported < 3; i++) {
        SCOPED_TRACE(i);
        std::chrono::steady_clock::duration took;
        const std::string err = PressOverTcp(address, "N0NE", 1, &took);
        EXPECT_LT(took, HangAfter(std::chrono::seconds(2)));
        EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 1) << err;
        // The reset is seen while the press waits for the acknowledgement, or by the write itself.
        if (err.find(": Connection reset by peer\n") != std::string::npos) reported++;
    }
    EXPECT_GT(reported, 0);
}

TEST(CommPort, SettingsTheLineDoesNotTakeLeaveItAsItWas) {
    // A driver may take a change in part: a pseudo-terminal always keeps 8 data bits, so
    // 7 bits at 4800 bit/s are refused after the set, and the rate and the cooked mode the
    // line had come back.
    Pty pty;
    PortsDir ports;
    ports.Map(1, pty.path);
    termios t = pty.Settings();
    cfsetspeed(&t, B9600);
    t.c_lflag |= ICANON | ECHO;
    pty.Set(t);
    HANDLE h = CreateFileA("COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DCB dcb{};
    ASSERT_TRUE(GetCommState(h, &dcb));
    dcb.BaudRate = 4800;
    dcb.ByteSize = 7;
    // The layer writes nothing itself: the call fails as Win32's does, and its words
    // are the thread's last error.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SetCommState(h, &dcb));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(LastErrorText(), "line settings not supported: Invalid argument");
    const termios after = pty.Settings();
    EXPECT_EQ(cfgetospeed(&after), static_cast<speed_t>(B9600));
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
    EXPECT_TRUE(CloseHandle(h));
}

TEST(CommPort, FailedSettingsReadLeavesNothingWritten) {
    Pty pty;
    PortsDir ports;
    ports.Map(1, pty.path);
    HANDLE h = CreateFileA("COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    close(pty.master);  // the device goes away: the line hangs up
    pty.master = -1;
    DCB dcb{};
    dcb.BaudRate = 12345;
    EXPECT_FALSE(GetCommState(h, &dcb));
    EXPECT_EQ(dcb.BaudRate, 12345u);
    EXPECT_FALSE(SetCommState(h, &dcb));
    DWORD written = 99;
    EXPECT_FALSE(WriteFile(h, "x", 1, &written, nullptr));
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(CloseHandle(h));
}

TEST(CommPort, WriteDeadlineComesFromThePortsTimeouts) {
    // A line held by flow control takes nothing: the write ends when its total time-out
    // does, and not before.
    struct Case {
        DWORD multiplier, constant;
        std::chrono::milliseconds atLeast, below;
    };
    for (const Case& c : {Case{0, 100, std::chrono::milliseconds(100), std::chrono::milliseconds(600)},
                          Case{30, 0, std::chrono::milliseconds(34 * 30), std::chrono::milliseconds(2000)}}) {
        SCOPED_TRACE(c.multiplier);
        Pty pty;
        PortsDir ports;
        ports.Map(1, pty.path);
        ASSERT_EQ(tcflow(pty.slave, TCOOFF), 0);  // held at once, as CTS low or an XOFF holds it
        HANDLE h = CreateFileA("COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        COMMTIMEOUTS timeouts{};
        timeouts.WriteTotalTimeoutMultiplier = c.multiplier;
        timeouts.WriteTotalTimeoutConstant = c.constant;
        ASSERT_TRUE(SetCommTimeouts(h, &timeouts));
        const Bytes frame = kDefaultFrame;
        DWORD written = 99;
        const auto start = std::chrono::steady_clock::now();
        // As on Windows, a write that times out succeeds with a short count.
        EXPECT_TRUE(WriteFile(h, frame.data(), static_cast<DWORD>(frame.size()), &written, nullptr));
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(written, frame.size());
        EXPECT_EQ(GetLastError(), ERROR_SEM_TIMEOUT);
        EXPECT_GE(took, c.atLeast);
        EXPECT_LT(took, HangAfter(c.below));
        EXPECT_TRUE(PurgeComm(h, PURGE_TXABORT | PURGE_TXCLEAR));
        EXPECT_TRUE(CloseHandle(h));
    }
}

TEST(CommPort, NamesOutsideTheSlotsDoNotOpen) {
    PortsDir ports;
    for (const char* name : {"COM0", "COM9", "COM10", "com1", "/dev/ptmx", "COM1/../x", ""}) {
        EXPECT_EQ(CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
                  INVALID_HANDLE_VALUE)
            << name;
    }
}

}  // namespace

TEST(Handles, NamedMutexIsSharedByNameOwnedByItsCreatorAndNoCommPort) {
    // The second create of a name reaches the same mutex, which stays its creator's.
    HANDLE first = CreateMutexA(nullptr, TRUE, "Global\\Ostrel.Test");
    HANDLE second = CreateMutexA(nullptr, TRUE, "Global\\Ostrel.Test");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    BOOL byOtherThread = TRUE;
    std::thread([&] { byOtherThread = ReleaseMutex(first); }).join();
    EXPECT_FALSE(byOtherThread);
    EXPECT_TRUE(ReleaseMutex(second));  // one ownership, released through either handle
    EXPECT_FALSE(ReleaseMutex(first));

    // A mutex is no comm port, and a comm port no mutex; CloseHandle closes either.
    Pty pty;
    PortsDir ports;
    ports.Map(1, pty.path);
    HANDLE port = CreateFileA("COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    DCB dcb{};
    DWORD written = 0;
    EXPECT_FALSE(GetCommState(first, &dcb));
    EXPECT_FALSE(WriteFile(first, "x", 1, &written, nullptr));
    EXPECT_FALSE(ReleaseMutex(port));
    EXPECT_TRUE(WriteFile(port, "x", 1, &written, nullptr));
    EXPECT_TRUE(CloseHandle(port));
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(CloseHandle(second));

    // With its last handle closed, the name is free: the next create makes a new mutex.
    HANDLE again = CreateMutexA(nullptr, TRUE, "Global\\Ostrel.Test");
    EXPECT_TRUE(ReleaseMutex(again));
    EXPECT_TRUE(CloseHandle(again));
}
