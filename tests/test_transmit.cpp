// The transmit sequence against real pseudo-terminals: the bytes that reach the line
// and the settings the port is left with.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "Pty.h"
#include "TransmitSequence.h"

namespace {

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
    const speed_t codes[] = {B1200, B4800, B9600, B19200};
    for (int index = 0; index < 4; index++) {
        SetLine(B38400, true);
        EXPECT_EQ(Press("N0NE", index), kDefaultFrame);
        const termios after = pty.Settings();
        EXPECT_EQ(cfgetospeed(&after), codes[index]);
        EXPECT_EQ(after.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_FALSE(after.c_cflag & (PARENB | CSTOPB));
    }
}

TEST_F(Transmit, NoRateKeepsTheRateButSetsTheLineFormat) {
    for (int index : {-1, 4}) {
        SetLine(B2400, true);
        EXPECT_EQ(Press("N0NE", index), kDefaultFrame);
        const termios after = pty.Settings();
        EXPECT_EQ(cfgetospeed(&after), static_cast<speed_t>(B2400));
        EXPECT_EQ(after.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_FALSE(after.c_cflag & (PARENB | CSTOPB));
    }
}

TEST_F(Transmit, FlowControlAndOtherSettingsStay) {
    termios t = pty.Settings();
    t.c_cflag |= CRTSCTS | CLOCAL | HUPCL;
    t.c_iflag |= IXON | IXOFF | IXANY;
    t.c_cc[VSTART] = 0x01;  // unusual characters, so that a reset would show
    t.c_cc[VSTOP] = 0x02;
    pty.Set(t);
    EXPECT_EQ(Press(), kDefaultFrame);
    const termios after = pty.Settings();
    EXPECT_EQ(after.c_cflag & (CRTSCTS | CLOCAL | HUPCL), static_cast<tcflag_t>(CRTSCTS | CLOCAL | HUPCL));
    EXPECT_EQ(after.c_iflag & (IXON | IXOFF | IXANY), static_cast<tcflag_t>(IXON | IXOFF | IXANY));
    EXPECT_EQ(after.c_cc[VSTART], 0x01);
    EXPECT_EQ(after.c_cc[VSTOP], 0x02);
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
    const std::string targets[] = {ports.dir + "/missing", ports.dir + "/a-directory", "/dev/null", file};
    const int fds = OpenDescriptorCount();
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        ports.Map(1, target);
        CString callsign = "N0NE";
        TransmitTestFrame(0, callsign, 0);
        EXPECT_EQ(OpenDescriptorCount(), fds);
    }
    EXPECT_EQ(std::filesystem::file_size(file), 1u);
    EXPECT_FALSE(std::filesystem::exists(ports.dir + "/missing"));
    EXPECT_TRUE(pty.Read(1, 100).empty());
}

TEST_F(Transmit, PortTheUserMayNotOpenIsANoOp) {
    // The near end is the user's own with no access for anyone; root gives up its rights first.
    ASSERT_EQ(chmod(pty.path.c_str(), 0), 0);
    ASSERT_EQ(chmod(ports.dir.c_str(), 0755), 0);
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        CString callsign = "N0NE";
        TransmitTestFrame(0, callsign, 0);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(pty.Read(1, 300).empty());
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

TEST_F(Transmit, LineHeldByXoffDoesNotHangThePress) {
    termios t = pty.Settings();
    t.c_iflag |= IXON;
    t.c_lflag &= ~(ICANON | ECHO);
    pty.Set(t);
    const std::uint8_t xoff = 0x13, xon = 0x11;
    ASSERT_EQ(write(pty.master, &xoff, 1), 1);
    usleep(50 * 1000);
    const auto start = std::chrono::steady_clock::now();
    CString callsign = "N0NE";
    TransmitTestFrame(0, callsign, 0);
    const auto took = std::chrono::steady_clock::now() - start;
    // The bound of a stalled press: the frame's wire time at 1200 bit/s and the margin.
    EXPECT_LT(took, std::chrono::seconds(2));
    ASSERT_EQ(write(pty.master, &xon, 1), 1);
    pty.Read(64, 200);
    EXPECT_EQ(Press(), kDefaultFrame);  // the port is free and works again
}

TEST_F(Transmit, FullLineDoesNotHangThePress) {
    // Nobody reads the far end and its buffer is full.
    pty.FillUntilFull();
    const auto start = std::chrono::steady_clock::now();
    CString callsign = "N0NE";
    TransmitTestFrame(0, callsign, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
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

TEST(CommPort, NamesOutsideTheSlotsDoNotOpen) {
    PortsDir ports;
    for (const char* name : {"COM0", "COM9", "COM10", "com1", "/dev/ptmx", "COM1/../x", ""}) {
        EXPECT_EQ(CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
                  INVALID_HANDLE_VALUE)
            << name;
    }
}

}  // namespace
