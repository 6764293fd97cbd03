// SPDX-License-Identifier: GPL-3.0-or-later
// Faults around a port rather than on its line: a file system that stops answering under
// the port folder or the device, the kernel's console listed as a port, port-folder
// mistakes, a system without sysfs, and a TCP link to a TNC that stops carrying acknowledgements. For each, the press, the tooltip's look and --ports' look end within their
// bounds and the press says what happened in one line on standard error.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "PortSlots.h"
#include "ConsoleRoots.h"
#include "Ports.h"
#include "Pty.h"
#include "TcpPeer.h"
#include "TransmitSequence.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A FUSE mount that never answers, as a network mount whose server is gone: a child in a
// mount namespace of its own mounts it and never reads /dev/fuse, so every lookup below it
// waits. The test reaches it through the child's /proc/PID/root; the machine's own mounts
// are never touched. When the child ends, the mount's connection is aborted and every
// lookup still waiting ends with an error.
class HungMount {
public:
    HungMount() {
        char tmpl[] = "/tmp/ostrel-hung-XXXXXX";
        dir = mkdtemp(tmpl);
        const int fuse = open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fuse < 0) return;
        const std::string options = "fd=" + std::to_string(fuse) + ",rootmode=40000,user_id=0,group_id=0";
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) return;
        pid = fork();
        if (pid == 0) {  // only system calls from here: the parent may have other threads
            const char ok = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                            mount("ostrel-hung", dir.c_str(), "fuse", 0, options.c_str()) == 0;
            (void)!write(ready[1], &ok, 1);
            while (ok) pause();
            _exit(1);
        }
        close(fuse);
        close(ready[1]);
        char ok = 0;
        if (pid > 0 && read(ready[0], &ok, 1) == 1 && ok) path = "/proc/" + std::to_string(pid) + "/root" + dir;
        close(ready[0]);
    }
    ~HungMount() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        rmdir(dir.c_str());
    }
    HungMount(const HungMount&) = delete;
    HungMount& operator=(const HungMount&) = delete;

    std::string dir;
    std::string path;  // empty when the mount could not be made (not root, no /dev/fuse)
    pid_t pid = -1;
};

// The bound of a look that must answer: long enough for a machine that gives the test no time.
const DWORD kBound = static_cast<DWORD>(HangAfter(milliseconds(2000)).count());

int ThreadCount() {
    int n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/task")) n++;
    return n;
}

// One press on COM1; returns what it wrote on standard error.
std::string PressCapturingStderr() {
    testing::internal::CaptureStderr();
    CString callsign = "N0NE";
    TransmitTestFrame(0, callsign, 0);
    return testing::internal::GetCapturedStderr();
}

// Waits until the looks left waiting on a mount that is gone have ended.
void AwaitThreads(int count) {
    const auto until = Clock::now() + milliseconds(WaitMs(30000));
    while (ThreadCount() > count && Clock::now() < until) usleep(10 * 1000);
}

TEST(HungFileSystem, PressHoverAndPortsEndWithinTheirBounds) {
    for (const bool folderOnMount : {true, false}) {  // else the device the entry names is on it
        SCOPED_TRACE(folderOnMount ? "the port folder" : "the device");
        const int before = ThreadCount();
        {
            HungMount hung;
            if (hung.path.empty()) GTEST_SKIP() << "a FUSE mount needs root and /dev/fuse";
            PortsDir ports;
            // What the press, the tooltip and --ports name: the entry whose reading hangs, or its device.
            const std::string device = folderOnMount ? hung.path + "/ports/COM1" : hung.path + "/ttyS0";
            if (folderOnMount) setenv("OSTREL_PORTS_DIR", (hung.path + "/ports").c_str(), 1);
            else ports.Map(1, device);

            auto start = Clock::now();
            EXPECT_EQ(PressCapturingStderr(),
                      "ostrel: COM1 (" + device + "): does not answer: its file system did not answer in time\n");
            EXPECT_LT(Clock::now() - start, HangAfter(milliseconds(1000)));  // the press's bound of 1 s

            // The tooltip: the look is under way already, and who asks again is answered
            // at once, without another thread (the first ask of a process starts every
            // slot's look).
            start = Clock::now();
            EXPECT_EQ(std::string(DescribeSlot(0, 300)), "COM1: " + device + ", does not answer");
            const int threads = ThreadCount();
            for (int i = 0; i < 120; i++)
                EXPECT_EQ(std::string(DescribeSlot(0, 300)), "COM1: " + device + ", does not answer");
            EXPECT_LT(Clock::now() - start, HangAfter(milliseconds(300)));
            EXPECT_LE(ThreadCount(), threads);

            // --ports: the hung slot says so; with only the device on the mount, the others answer.
            start = Clock::now();
            for (const LPCSTR slot : g_PortTable) StartSlotLook(slot);  // as --ports starts them
            SlotLead rows[PORT_COUNT];
            for (int n = 0; n < PORT_COUNT; n++) rows[n] = DescribeSlotLead(g_PortTable[n], 2000);
            EXPECT_LT(Clock::now() - start, HangAfter(milliseconds(2000)));
            EXPECT_EQ(std::string(DescribeSlot(0, 2000)), "COM1: " + device + ", does not answer");
            EXPECT_FALSE(rows[0].bAnswered);
            for (int n = 1; n < PORT_COUNT; n++) EXPECT_EQ(!rows[n].bAnswered, folderOnMount) << n;
            EXPECT_LE(ThreadCount(), threads + 7);  // at most one look per slot
        }
        AwaitThreads(before);  // the mount is gone: what waited on it ends with an error
        EXPECT_LE(ThreadCount(), before);
    }
}

TEST(HungFileSystem, EightLooksAtStartAreMadeTogether) {
    HungMount hung;
    if (hung.path.empty()) GTEST_SKIP() << "a FUSE mount needs root and /dev/fuse";
    setenv("OSTREL_PORTS_DIR", (hung.path + "/ports").c_str(), 1);
    // --ports starts a look at every slot before it waits for the first: all eight hang,
    // and the eight answers together take one bound, not eight.
    const auto start = Clock::now();
    for (const LPCSTR slot : g_PortTable) StartSlotLook(slot);
    for (int n = 0; n < PORT_COUNT; n++) {
        const std::string slot = g_PortTable[n];
        EXPECT_EQ(std::string(DescribeSlot(n, 300)), slot + ": " + hung.path + "/ports/" + slot + ", does not answer");
    }
    EXPECT_LT(Clock::now() - start, HangAfter(milliseconds(300)));
    unsetenv("OSTREL_PORTS_DIR");
}

TEST(KernelConsole, IsNeverOpenedAndSaysSo) {
    struct Case {
        const char* how;
        bool console;
        bool throughSerial0;  // COM1 names a link to it, as /dev/serial0 on a Raspberry Pi
    };
    for (const Case& c : {Case{"not listed", false, false}, Case{"/proc/consoles", true, false},
                          Case{"/sys/class/tty/console/active", true, false}, Case{"/proc/consoles", true, true}}) {
        SCOPED_TRACE(std::string(c.how) + (c.throughSerial0 ? " through serial0" : ""));
        Pty pty;
        PortsDir ports;
        ConsoleRoots roots;
        struct stat st;
        ASSERT_EQ(stat(pty.path.c_str(), &st), 0);
        const std::string number = std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
        roots.Write("proc/consoles", "tty0                 -WU (E  p  )    4:7\n");
        roots.Write("sys/class/tty/console/active", "tty0\n");
        if (std::string(c.how) == "/proc/consoles" && c.console)
            roots.Write("proc/consoles", "tty0                 -WU (E  p  )    4:7\n" + pty.path.substr(5) +
                                             "                -W- (EC p a)    " + number + "\n");
        if (std::string(c.how) == "/sys/class/tty/console/active") {
            roots.Write("sys/class/tty/console/active", "tty0 ttyFAKE0\n");
            roots.Write("sys/class/tty/ttyFAKE0/dev", number + "\n");
        }
        const std::string device = c.throughSerial0 ? ports.dir + "/serial0" : pty.path;
        if (c.throughSerial0) std::filesystem::create_symlink(pty.path, device);
        ports.Map(1, device);

        const std::string state = c.console ? "the kernel's console" : "ready";
        EXPECT_EQ(std::string(DescribeSlot(0, kBound)), "COM1: " + device + ", " + state);
        EXPECT_EQ(std::string(DescribeSlotLead("COM1", 2000).strState), state);
        const std::string err = PressCapturingStderr();
        if (c.console) {
            EXPECT_EQ(err, "ostrel: COM1 (" + device + "): the kernel's console, not opened as a port\n");
            EXPECT_EQ(pty.Read(1, 300), Bytes{});
            termios t = pty.Settings();
            EXPECT_NE(cfgetospeed(&t), B1200);  // nor left at the press's rate
        } else {
            EXPECT_EQ(err, "");
            EXPECT_EQ(pty.Read(34), kDefaultFrame);
        }
    }
}

// The character device majors the kernel has drivers for now, from /proc/devices.
std::set<unsigned> CharacterMajors() {
    std::ifstream devices("/proc/devices");
    std::set<unsigned> majors;
    std::string line;
    while (std::getline(devices, line) && line != "Character devices:") {
    }
    while (std::getline(devices, line) && !line.empty()) majors.insert(static_cast<unsigned>(std::stoul(line)));
    return majors;
}

// Without sysfs (a chroot, a container with no /sys) only the device number tells a
// serial line from another character device. Nodes of the test's own, made with mknod,
// carry the numbers of /dev/null, /dev/kmsg, the usual serial lines and a major no driver
// holds; the system's sysfs is an empty folder; an inotify watch on each node sees every
// open of it and every write. A look opens nothing; a press opens only what may be a
// serial line and writes to none of the others.
TEST(NoSysfs, TheDeviceNumberTellsAndALookOpensNothing) {
    unsigned unheld = 240;  // devices.txt keeps 240-254 for local use; one no driver holds here
    const std::set<unsigned> held = CharacterMajors();
    while (unheld < 255 && held.count(unheld)) unheld++;
    ASSERT_LT(unheld, 255u);
    PortsDir ports;
    Pty pty;
    char tmpl[] = "/tmp/ostrel-nosysfs-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    // A /sys with nothing mounted on it, and a /proc of the test's own, whose empty
    // /proc/consoles keeps the machine's console (often ttyS0) out of the table.
    std::filesystem::create_directories(dir + "/sys");
    std::filesystem::create_directories(dir + "/proc");
    struct statvfs fs {};
    statvfs(dir.c_str(), &fs);
    const bool nodev = fs.f_flag & ST_NODEV;  // nodes there cannot be opened at all
    struct Case {
        const char* name;
        dev_t number;                      // 0: the pty
        std::string look;                  // what the tooltip and --ports say
        std::optional<std::string> press;  // its line; empty: the frame went out; none: not pressed
                                           // (the number of the machine's own serial line)
        bool opened;                       // the press opened it
    };
    const std::string unknown = "cannot tell without sysfs if it is a serial line";
    const Case cases[] = {
        {"null", makedev(1, 3), "not a serial line", "not a serial line", false},
        {"kmsg", makedev(1, 11), "not a serial line", "not a serial line", false},
        {"ttyS0", makedev(4, 64), "ready", std::nullopt, false},
        {"ttyUSB0", makedev(188, 0), "ready", std::nullopt, false},
        {"ttyACM0", makedev(166, 0), "ready", std::nullopt, false},
        {"ttyAMA0", makedev(204, 64), "ready", std::nullopt, false},
        {"rfcomm0", makedev(216, 0), "ready", std::nullopt, false},
        {"the pty", 0, "ready", "", true},
        {"unheld", makedev(unheld, 0), unknown,
         std::string("cannot open: ") + std::strerror(nodev ? EACCES : ENXIO), false},
    };
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    std::vector<std::string> paths;
    for (const Case& c : cases) {
        paths.push_back(c.number ? dir + "/" + c.name : pty.path);
        if (c.number && mknod(paths.back().c_str(), S_IFCHR | 0600, c.number) != 0) {
            close(watch);
            std::filesystem::remove_all(dir);
            GTEST_SKIP() << "mknod needs root: " << std::strerror(errno);
        }
        ASSERT_GE(inotify_add_watch(watch, paths.back().c_str(), IN_OPEN | IN_MODIFY), 0);
    }
    auto events = [&] {
        char buf[4096];
        std::size_t n = 0;
        for (ssize_t got; (got = read(watch, buf, sizeof buf)) > 0;) n += static_cast<std::size_t>(got);
        return n;
    };
    SetSystemRoots({dir + "/proc", dir + "/sys"});
    const int fds = OpenDescriptorCount();
    for (std::size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        ports.Map(1, paths[i]);
        EXPECT_EQ(std::string(DescribeSlot(0, kBound)), "COM1: " + paths[i] + ", " + c.look);
        EXPECT_EQ(std::string(DescribeSlotLead("COM1", 2000).strState), c.look);
        EXPECT_EQ(events(), 0u);  // looking opened nothing
        if (!c.press) continue;
        EXPECT_EQ(PressCapturingStderr(), c.press->empty() ? "" : "ostrel: COM1 (" + paths[i] + "): " + *c.press + "\n");
        EXPECT_EQ(events() > 0, c.opened);
        if (c.opened) {
            EXPECT_EQ(pty.Read(34), kDefaultFrame);
        }
        EXPECT_EQ(OpenDescriptorCount(), fds);
    }
    SetSystemRoots({});
    close(watch);
    std::filesystem::remove_all(dir);
}

// A port folder set up wrong is named on the line that refuses it; the default folder
// not being there is the usual case and means the slots' own devices.
TEST(PortFolder, MistakesAreNamedAndTheMissingDefaultIsNone) {
    char tmpl[] = "/tmp/ostrel-home-XXXXXX";
    const std::string home = mkdtemp(tmpl);
    const std::string file = home + "/a-file";
    std::ofstream(file) << "not a folder\n";
    std::filesystem::create_directories(home + "/loop");
    std::filesystem::create_symlink("COM1", home + "/loop/COM1");
    struct Case {
        const char* what;
        std::string portsDir;  // OSTREL_PORTS_DIR; empty: the default under HOME
        std::string line;      // the press's line on standard error; empty: the default device
        std::string tip;       // the tooltip's
    };
    const Case cases[] = {
        {"a file", file, "ostrel: COM1 (" + file + "): cannot read the port folder: Not a directory\n",
         "COM1: " + file + "/COM1, port folder unreadable"},
        {"mistyped", home + "/prots",
         "ostrel: COM1 (" + home + "/prots): cannot read the port folder: No such file or directory\n",
         "COM1: " + home + "/prots/COM1, port folder unreadable"},
        {"a symlink loop", home + "/loop",
         "ostrel: COM1 (" + home + "/loop/COM1): cannot open: Too many levels of symbolic links\n",
         "COM1: " + home + "/loop/COM1, a symlink loop"},
        {"no default folder", "", "", ""},
    };
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.portsDir.empty()) unsetenv("OSTREL_PORTS_DIR");
        else setenv("OSTREL_PORTS_DIR", c.portsDir.c_str(), 1);
        PortTarget t;
        ASSERT_TRUE(FindPort("COM1", &t));
        if (c.line.empty()) {
            EXPECT_FALSE(t.fromFolder);
            EXPECT_EQ(t.folderError, 0);
            EXPECT_EQ(t.device, "/dev/ttyS0");  // looked at, never opened: no press here
            continue;
        }
        EXPECT_EQ(std::string(DescribeSlot(0, kBound)), c.tip);
        EXPECT_EQ(PressCapturingStderr(), c.line);
    }
    unsetenv("OSTREL_PORTS_DIR");
    setenv("HOME", savedHome.c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
}

// A TNC across a link that stops carrying acknowledgements (Wi-Fi, a VPN): a TCP end of
// the test's own on a tun device, in a network namespace of its own, made by a child so
// that the machine's network is never touched. It answers the handshake, notes every
// segment that reaches it, and acknowledges no data.
class SilentLink {
public:
    static constexpr const char* kPeer = "10.9.0.2";

    // False when no namespace or tun device can be had (not root, no /dev/net/tun).
    bool Open() {
        if (unshare(CLONE_NEWNET) != 0) return false;
        m_tun = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
        ifreq r{};
        r.ifr_flags = IFF_TUN | IFF_NO_PI;
        std::strcpy(r.ifr_name, "ostrel0");
        if (m_tun < 0 || ioctl(m_tun, TUNSETIFF, &r) != 0) return false;
        const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        auto* a = reinterpret_cast<sockaddr_in*>(&r.ifr_addr);
        a->sin_family = AF_INET;
        inet_pton(AF_INET, "10.9.0.1", &a->sin_addr);
        bool ok = ioctl(s, SIOCSIFADDR, &r) == 0;
        inet_pton(AF_INET, "255.255.255.0", &a->sin_addr);
        ok = ok && ioctl(s, SIOCSIFNETMASK, &r) == 0 && ioctl(s, SIOCGIFFLAGS, &r) == 0;
        r.ifr_flags |= IFF_UP;
        ok = ok && ioctl(s, SIOCSIFFLAGS, &r) == 0;
        close(s);
        if (ok) std::thread(&SilentLink::Serve, this).detach();
        return ok;
    }

    struct Segment {
        bool reset;
        std::size_t data;
    };
    std::vector<Segment> Segments() {
        std::lock_guard<std::mutex> lock(m_);
        return m_segments;
    }

private:
    static std::uint16_t Sum(const std::uint8_t* b, std::size_t n, std::uint32_t s = 0) {
        for (std::size_t i = 0; i + 1 < n; i += 2) s += (b[i] << 8) | b[i + 1];
        if (n & 1) s += b[n - 1] << 8;
        while (s >> 16) s = (s & 0xffff) + (s >> 16);
        return static_cast<std::uint16_t>(~s);
    }

    // The SYN's answer: a SYN-ACK with no options.
    void Accept(const iphdr* in, const tcphdr* tin) {
        std::uint8_t packet[40] = {};
        auto* ip = reinterpret_cast<iphdr*>(packet);
        auto* t = reinterpret_cast<tcphdr*>(packet + 20);
        ip->version = 4;
        ip->ihl = 5;
        ip->tot_len = htons(40);
        ip->ttl = 64;
        ip->protocol = IPPROTO_TCP;
        ip->saddr = in->daddr;
        ip->daddr = in->saddr;
        ip->check = htons(Sum(packet, 20));
        t->source = tin->dest;
        t->dest = tin->source;
        t->seq = htonl(1000);
        t->ack_seq = htonl(ntohl(tin->seq) + 1);
        t->doff = 5;
        t->syn = 1;
        t->ack = 1;
        t->window = htons(65535);
        std::uint8_t pseudo[12 + 20] = {};
        std::memcpy(pseudo, &ip->saddr, 4);
        std::memcpy(pseudo + 4, &ip->daddr, 4);
        pseudo[9] = IPPROTO_TCP;
        pseudo[11] = 20;
        std::memcpy(pseudo + 12, t, 20);
        t->check = htons(Sum(pseudo, sizeof pseudo));
        (void)!write(m_tun, packet, sizeof packet);
    }

    void Serve() {
        std::uint8_t b[2048];
        for (;;) {
            const ssize_t n = read(m_tun, b, sizeof b);
            if (n < 0) return;
            const auto* ip = reinterpret_cast<const iphdr*>(b);
            if (n < 40 || ip->version != 4 || ip->protocol != IPPROTO_TCP) continue;
            const auto* t = reinterpret_cast<const tcphdr*>(b + ip->ihl * 4);
            const std::size_t data = ntohs(ip->tot_len) - ip->ihl * 4 - t->doff * 4;
            {
                std::lock_guard<std::mutex> lock(m_);
                m_segments.push_back({t->rst != 0, data});
            }
            if (t->syn) Accept(ip, t);
        }
    }

    int m_tun = -1;
    std::mutex m_;
    std::vector<Segment> m_segments;
};

// Runs fn in a child of its own, for what only a process of its own may change (its
// network or mount namespace); returns what fn returned.
std::string InChild(const std::function<std::string()>& fn) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        const std::string text = fn();
        (void)!write(report[1], text.data(), text.size());
        _exit(0);
    }
    close(report[1]);
    std::string got;
    char buf[512];
    for (ssize_t n; (n = read(report[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    close(report[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return got;
}

TEST(SilentLink, APressThatGaveUpSendsNothingAfterwards) {
    // The press fails after its two seconds, as before; what it had sent must then be
    // dropped, not sent on by the system after the close, reaching the TNC once the link
    // is back and going on the air after the user was told it had failed.
    const std::string got = InChild([] {
        SilentLink link;
        if (!link.Open()) return std::string("skip");
        PortsDir ports;
        ports.Map(1, std::string("tcp:") + SilentLink::kPeer + ":8001");
        const std::string line = PressCapturingStderr();
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // past the next resend
        // In the order the link carried them (the time the test read one says nothing on
        // a busy machine): the data before the connection's reset, and any after it.
        int sentBefore = 0, sentAfter = 0, resets = 0;
        for (const auto& s : link.Segments()) {
            if (s.reset) resets++;
            else if (s.data) (resets ? sentAfter : sentBefore)++;
        }
        std::ostringstream out;
        out << line << sentBefore << " " << sentAfter << " " << resets;
        return out.str();
    });
    if (got == "skip") GTEST_SKIP() << "a network namespace with a tun device needs root and /dev/net/tun";
    const std::size_t end = got.find('\n');
    ASSERT_NE(end, std::string::npos) << got;
    EXPECT_EQ(got.substr(0, end + 1),
              std::string("ostrel: COM1 (tcp:") + SilentLink::kPeer + ":8001): the TNC acknowledged no data within 2000 ms\n");
    int sentBefore = 0, sentAfter = -1, resets = 0;
    std::istringstream(got.substr(end + 1)) >> sentBefore >> sentAfter >> resets;
    EXPECT_GE(sentBefore, 1);  // the frame went out, and was sent again while unacknowledged
    EXPECT_EQ(sentAfter, 0);   // and nothing of it after the press had given up
    EXPECT_GE(resets, 1);      // the connection was reset, not left to the system to finish
}

// Runs fn in a child of its own, with `hosts` in place of /etc/hosts in a mount namespace
// of the child's (the machine's file is never touched); returns what fn returned, or
// "skip" where no such namespace can be had (not root).
std::string WithHosts(const std::string& hosts, std::string (*fn)()) {
    return InChild([&] {
        char name[] = "/tmp/ostrel-hosts-XXXXXX";
        const int fd = mkstemp(name);
        const bool ok = fd >= 0 && write(fd, hosts.data(), hosts.size()) == static_cast<ssize_t>(hosts.size()) &&
                        unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                        mount(name, "/etc/hosts", nullptr, MS_BIND, nullptr) == 0;
        unlink(name);
        return ok ? fn() : std::string("skip");
    });
}

TEST(TwoAddresses, OneThatNeverAnswersLeavesTimeForTheNext) {
    // A name with an IPv6 address first and an IPv4 one next, as "localhost" has on
    // Windows; the TNC listens on IPv4 only, and on the IPv6 address a connect waits
    // without end (as Windows retries a connect that was refused, for two seconds).
    const std::string got = WithHosts("::1 ostrel-tnc\n127.0.0.1 ostrel-tnc\n", [] {
        // A port free on IPv6 may be another program's on IPv4: a pair of ports is looked
        // for until both are free.
        std::unique_ptr<TcpPeer> never, tnc;
        for (int tries = 0; !tnc && tries < 100; tries++) {
            never = std::make_unique<TcpPeer>(TcpPeer::NeverAccepts, true);
            try {
                tnc = std::make_unique<TcpPeer>(TcpPeer::Reads, false, never->port);
            } catch (const std::runtime_error&) {
            }
        }
        if (!tnc) return std::string("no port free on both loopback addresses");
        PortsDir ports;
        ports.Map(1, "tcp:ostrel-tnc:" + std::to_string(never->port));
        const auto start = Clock::now();
        const std::string line = PressCapturingStderr();
        const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
        const auto received = tnc->WaitReceived(1);
        return line + "frames: " + std::to_string(received.size()) +
               (received.size() == 1 && received[0].size() == 34 ? " of 34 bytes" : "") +
               (milliseconds(took) < HangAfter(milliseconds(2000)) ? ", within the bound" : ", " + std::to_string(took) + " ms");
    });
    if (got == "skip") GTEST_SKIP() << "a mount namespace needs root";
    EXPECT_EQ(got, "frames: 1 of 34 bytes, within the bound");
}

// Where a slot leads is kept from its last look while nothing changed on its way: a press
// then asks no other thread (none is started for it once the slot's own has ended), and a
// change in the port folder is seen by the next press. In a child with pseudo-terminals of
// its own (a devpts instance in a mount namespace of its own): ptys that others open come
// and go in the machine's /dev/pts, and each is a change there.
TEST(PortLookup, APressWhereNothingChangedAsksNoOtherThread) {
    const std::string got = InChild([] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("devpts", "/dev/pts", "devpts", 0, "newinstance,ptmxmode=0666") != 0 ||
            mount("/dev/pts/ptmx", "/dev/ptmx", nullptr, MS_BIND, nullptr) != 0)
            return std::string("skip");
        std::ostringstream out;
        PortsDir ports;
        Pty first, second;
        ports.Map(1, first.path);
        const int before = ThreadCount();
        out << PressCapturingStderr() << (first.Read(34) == kDefaultFrame) << " ";
        AwaitThreads(before);  // the slot's thread ends once it has had nothing to look at for a while
        const int threads = ThreadCount();
        int sent = 0;
        for (int i = 0; i < 20; i++) sent += PressCapturingStderr().empty() && first.Read(34) == kDefaultFrame;
        out << sent << " " << ThreadCount() - threads << " ";
        ports.Map(1, second.path);
        out << PressCapturingStderr() << (second.Read(34) == kDefaultFrame) << (first.Read(1, 100).empty());
        return out.str();
    });
    if (got == "skip") GTEST_SKIP() << "a devpts instance of its own needs root";
    // The first press went out; the next twenty went out with no thread started; after the
    // change, the press went to the new line and not to the old.
    EXPECT_EQ(got, "1 20 0 11");
}

}  // namespace
