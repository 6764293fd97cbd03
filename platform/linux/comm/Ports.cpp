// SPDX-License-Identifier: GPL-3.0-or-later
// Where a COM slot leads, told without opening anything (see Ports.h).
#include "Ports.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The usual device of each slot, below /dev.
constexpr const char* kUsualDevices[8] = {"ttyS0", "ttyS1", "ttyS2", "ttyS3", "ttyUSB0", "ttyUSB1", "ttyACM0", "rfcomm0"};

std::string HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    passwd pw, *found = nullptr;
    std::vector<char> buf(16384);
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found) return found->pw_dir;
    return "";
}

bool FolderNamedByUser() {
    const char* dir = std::getenv("OSTREL_PORTS_DIR");
    return dir && *dir;
}

std::string PortDirectory() {
    if (FolderNamedByUser()) return std::getenv("OSTREL_PORTS_DIR");
    // A relative XDG_CONFIG_HOME is invalid and ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return std::string(xdg) + "/ostrel/ports";
    return HomeDirectory() + "/.config/ostrel/ports";
}

// The target of symlink path; empty, with errno set, when it has none (EINVAL: path is no
// symlink, or a target too long to be a path).
std::string ReadLink(const std::string& path) {
    char buf[4096];
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    if (n < 0) return "";
    if (n == 0 || static_cast<std::size_t>(n) >= sizeof buf) return errno = EINVAL, "";
    return std::string(buf, static_cast<std::size_t>(n));
}

// The first line of a small file; empty when it cannot be read.
std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::mutex g_rootsLock;
SystemRoots* g_roots = new SystemRoots;  // kept to the end: a look may still run at exit

SystemRoots Roots() {
    const std::lock_guard<std::mutex> lock(g_rootsLock);
    return *g_roots;
}

std::string SysfsPath(const struct stat& st) {
    return Roots().sys + "/dev/char/" + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
}

// The controlling terminal's device number; 0 when the process has none.
dev_t ControllingTerminal() {
    char line[1024];
    const int fd = open((Roots().proc + "/self/stat").c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t n = fd < 0 ? -1 : read(fd, line, sizeof line - 1);
    if (fd >= 0) close(fd);
    if (n <= 0) return 0;
    line[n] = '\0';
    const char* comm = std::strrchr(line, ')');  // the command name may hold anything but ends here
    char state;
    int ppid, pgrp, session;
    unsigned ttyNr = 0;
    if (!comm || std::sscanf(comm + 1, " %c %d %d %d %u", &state, &ppid, &pgrp, &session, &ttyNr) != 5) return 0;
    return makedev((ttyNr >> 8) & 0xfff, (ttyNr & 0xff) | ((ttyNr >> 12) & 0xfff00));
}

// A UART slot the kernel keeps though no UART answers there (serial_core's type 0).
bool NoUartBehind(const struct stat& st) { return FirstLine(SysfsPath(st) + "/type") == "0"; }

// Another program holds a lock on the device (flock or a POSIX lock).
bool Locked(const struct stat& st) {
    std::ifstream locks(Roots().proc + "/locks");
    std::string line;
    while (std::getline(locks, line)) {
        const std::size_t colon = line.find(':', line.find(' '));
        const std::size_t start = colon == std::string::npos ? colon : line.rfind(' ', colon);
        unsigned maj, min;
        unsigned long inode;
        if (start != std::string::npos && std::sscanf(line.c_str() + start, " %x:%x:%lu", &maj, &min, &inode) == 3 &&
            maj == major(st.st_dev) && min == minor(st.st_dev) && inode == st.st_ino)
            return true;
    }
    return false;
}

// A USB device's name: its /dev/serial/by-id entry, else the product string in sysfs.
std::string UsbName(const struct stat& st, const std::string& devRoot) {
    const std::string byId = devRoot + "/serial/by-id";
    if (DIR* dir = opendir(byId.c_str())) {
        std::string name;
        while (const dirent* e = readdir(dir)) {
            struct stat other;
            if (e->d_name[0] != '.' && stat((byId + "/" + e->d_name).c_str(), &other) == 0 && S_ISCHR(other.st_mode) &&
                other.st_rdev == st.st_rdev) {
                name = e->d_name;
                break;
            }
        }
        closedir(dir);
        if (!name.empty()) return name;
    }
    char real[PATH_MAX];
    if (!realpath(SysfsPath(st).c_str(), real) || !std::strstr(real, "/usb")) return "";
    const std::size_t top = (Roots().sys + "/devices").size();
    for (std::string dir = real; dir.size() > top; dir.erase(dir.rfind('/'))) {
        if (std::string product = FirstLine(dir + "/product"); !product.empty()) return product;
    }
    return "";
}

// n for a DOS device name "COMn" (n from 1 to 999, no leading zero); 0 for any other name.
int DosDeviceNumber(const char* name) {
    if (!name || std::strncmp(name, "COM", 3) != 0 || name[3] < '1' || name[3] > '9') return 0;
    const std::size_t digits = std::strspn(name + 3, "0123456789");
    if (digits > 3 || name[3 + digits] != '\0') return 0;
    return std::atoi(name + 3);
}

std::string GroupName(gid_t gid) {
    group gr, *found = nullptr;
    std::vector<char> buf(16384);
    if (getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) == 0 && found) return found->gr_name;
    return std::to_string(gid);
}

}  // namespace

bool FindPort(const char* slot, PortTarget* target, const std::string& devRoot) {
    const int number = DosDeviceNumber(slot);
    if (number == 0) return false;
    PortTarget t;
    t.slot = slot;
    t.folder = PortDirectory();
    const std::string entry = t.folder + "/" + slot;
    const std::string link = ReadLink(entry);
    if (link.empty() && errno != EINVAL) {  // EINVAL: an entry that is no symlink
        int err = errno;
        if (err == ENOENT || err == ENOTDIR) {
            // No entry. The default folder not being there is usual: the name keeps its own
            // device. A folder path that is there but no folder, or a folder OSTREL_PORTS_DIR
            // names that is not there (mistyped), is a mistake the user must hear of.
            struct stat st;
            if (stat(t.folder.c_str(), &st) == 0) err = S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
            else err = FolderNamedByUser() || (errno != ENOENT && errno != ENOTDIR) ? errno : 0;
        }
        if (err == 0) {
            constexpr int kUsual = sizeof kUsualDevices / sizeof kUsualDevices[0];
            if (number > kUsual) return false;  // no usual device for it: no such name
            t.device = devRoot + "/" + kUsualDevices[number - 1];
        } else {  // the folder cannot be read: whether it overrides the name is unknown
            t.fromFolder = true;
            t.folderError = err;
            t.device = entry;
        }
        *target = t;
        return true;
    }
    t.fromFolder = true;
    // "scheme:..." with no '/' before the colon names an address, not a relative path.
    const std::size_t colon = link.find(':');
    if (colon != std::string::npos && colon > 0 && link.find('/') > colon &&
        std::all_of(link.begin(), link.begin() + static_cast<long>(colon), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); })) {
        t.address = true;
        t.device = link;
    } else if (!link.empty()) {
        t.device = link.front() == '/' ? link : t.folder + "/" + link;
    } else {
        t.device = entry;
    }
    *target = t;
    return true;
}

namespace {

// Whether sysfs lists the character devices: not in a chroot or a container without /sys.
bool SysfsListsDevices() {
    struct stat st;
    return stat((Roots().sys + "/dev/char").c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// What a character device's major alone tells, where sysfs cannot: the kernel's fixed
// majors of serial lines, and of devices that are no terminal.
LineKind KindOfMajor(unsigned maj) {
    switch (maj) {
        case 4:    // the UARTs ttyS (the virtual consoles below minor 64 are refused before)
        case 166:  // USB CDC ACM devices, ttyACM
        case 188:  // USB serial adapters, ttyUSB
        case 204:  // the UARTs of many SoCs: ttyAMA (PL011), ttySAC, ttymxc ...
        case 216:  // Bluetooth serial lines, rfcomm
            return LineKind::Serial;
        case 1:    // the memory devices: null, zero, full, random, kmsg ...
        case 6:    // parallel printers
        case 7:    // virtual console memory, vcs
        case 10:   // misc devices: watchdog, fuse, tun, rfkill ...
        case 13:   // input
        case 14:   // OSS sound
        case 21:   // SCSI generic
        case 29:   // frame buffers
        case 81:   // video4linux
        case 89:   // I2C buses
        case 99:   // parallel ports
        case 108:  // PPP
        case 116:  // ALSA
        case 180:  // USB devices (printers, hiddev)
        case 189:  // USB devices, raw
        case 226:  // DRM
            return LineKind::NotSerial;
        default:
            return LineKind::Unknown;
    }
}

}  // namespace

LineKind SerialLineKind(const struct stat& st) {
    if (!S_ISCHR(st.st_mode)) return LineKind::NotSerial;
    const unsigned maj = major(st.st_rdev), min = minor(st.st_rdev);
    // /dev/tty, /dev/console and /dev/ptmx; the virtual consoles; BSD pty masters.
    if (maj == 5 || (maj == 4 && min < 64) || maj == 2) return LineKind::NotSerial;
    if (maj >= 136 && maj <= 143) return LineKind::Serial;  // pty slaves, which sysfs does not list
    // Any other device sysfs knows must be of the tty class.
    const std::string subsystem = ReadLink(SysfsPath(st) + "/subsystem");
    if (!subsystem.empty()) return subsystem.substr(subsystem.rfind('/') + 1) == "tty" ? LineKind::Serial : LineKind::NotSerial;
    return SysfsListsDevices() ? LineKind::Serial : KindOfMajor(maj);
}

bool IsSerialLineDevice(const struct stat& st) { return SerialLineKind(st) == LineKind::Serial; }

bool IsOpenableSerialLine(const struct stat& st) { return IsSerialLineDevice(st) && st.st_rdev != ControllingTerminal(); }

void SetSystemRoots(const SystemRoots& roots) {
    const std::lock_guard<std::mutex> lock(g_rootsLock);
    *g_roots = roots;
}

bool IsKernelConsole(const struct stat& st) {
    if (!S_ISCHR(st.st_mode)) return false;
    const SystemRoots roots = Roots();
    auto is = [&](const std::string& number) {
        unsigned maj, min;
        return std::sscanf(number.c_str(), "%u:%u", &maj, &min) == 2 && makedev(maj, min) == st.st_rdev;
    };
    // Each line of /proc/consoles ends with the console's device number: "ttyS0 -W- (EC p a) 4:64".
    std::ifstream consoles(roots.proc + "/consoles");
    for (std::string line; std::getline(consoles, line);)
        if (is(line.substr(line.find_last_of(' ') + 1))) return true;
    // The kernel's console= devices by name; serial0 is a link to one of them.
    std::istringstream active(FirstLine(roots.sys + "/class/tty/console/active"));
    for (std::string name; active >> name;)
        if (is(FirstLine(roots.sys + "/class/tty/" + name + "/dev"))) return true;
    return false;
}

namespace {

// ExaminePort, given the stat of the device already taken (statError its errno, else 0).
PortStatus ExamineStat(const PortTarget& t, int statError, const struct stat& st, const std::string& devRoot) {
    PortStatus s;
    if (t.folderError) {
        s.state = PortState::FolderUnreadable;
    } else if (t.address) {
        s.state = PortState::Address;
    } else if (statError) {
        s.state = statError == EACCES ? PortState::NotPermitted : statError == ELOOP ? PortState::Loop : PortState::NoDevice;
    } else if (IsKernelConsole(st)) {
        s.state = PortState::Console;
    } else if (const LineKind kind = SerialLineKind(st); kind == LineKind::NotSerial || st.st_rdev == ControllingTerminal()) {
        s.state = PortState::NotSerial;
    } else if (kind == LineKind::Unknown) {
        s.state = PortState::KindUnknown;  // only an open could ask the device, and a look never opens
    } else if (NoUartBehind(st)) {
        s.state = PortState::NoDevice;
    } else {
        s.name = UsbName(st, devRoot);
        if (faccessat(AT_FDCWD, t.device.c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
            s.state = PortState::NotPermitted;
            s.group = GroupName(st.st_gid);
        } else {
            s.state = Locked(st) ? PortState::InUse : PortState::Ready;
        }
    }
    return s;
}

// The look itself: where the slot leads, a stat of its device and, in full, what is there
// (sysfs, /proc/locks, access). Blocks as long as the file systems on the way do.
PortLook Look(const PortTarget& t, bool full) {
    PortLook look;
    look.target = t;
    if (!t.folderError && !t.address && stat(t.device.c_str(), &look.st) != 0) look.statError = errno;
    if (full) look.status = ExamineStat(t, look.statError, look.st, "/dev");
    return look;
}

// The names' looks, each on a thread of its own; at most one under way per name.
class SlotLooks {
public:
    PortLook Ask(const std::string& name, std::chrono::milliseconds within, LookFor what) {
        std::unique_lock<std::mutex> lock(m_);
        // The open of a press takes the look its press made a moment ago.
        if (const auto it = m_looks.find(name); what == LookFor::Open && it != m_looks.end() && it->second->handedOn &&
                                                it->second->look && Clock::now() - it->second->answered < kHandedOn) {
            const PortLook done = *it->second->look;
            m_looks.erase(it);
            return done;
        }
        const bool full = what == LookFor::Status;
        const std::shared_ptr<Under> look = Start(name, full);
        if (!look) return Unanswered(name, nullptr, errno);
        if (!m_done.wait_until(lock, look->started + within, [&] { return look->look.has_value(); }))
            return Unanswered(name, look.get(), ETIMEDOUT);
        if (m_looks[name] == look) {
            // A press that goes to a device opens it next: its look is kept for that open.
            if (what == LookFor::Press && !look->look->target.address && !look->look->target.device.empty())
                look->handedOn = true;
            else
                m_looks.erase(name);  // taken: the next ask looks anew
        }
        return *look->look;
    }

private:
    struct Under {
        Clock::time_point started;
        Clock::time_point answered;        // once done
        bool full = true;                  // what is there, beyond the target and its stat
        bool handedOn = false;             // a press's look, kept for its open
        std::optional<PortTarget> target;  // once found
        std::optional<PortLook> look;      // once done
    };
    // A full look done and not yet taken serves who asks this long after it started.
    static constexpr auto kFresh = std::chrono::milliseconds(500);
    // A press's look serves the open that follows it this long after it answered: however
    // long the look took, the open comes straight after it.
    static constexpr auto kHandedOn = std::chrono::milliseconds(200);

    // The name's look under way, or just done; else a new one. Null, errno set, when no
    // thread starts. Called with m_ held.
    std::shared_ptr<Under> Start(const std::string& name, bool full) {
        if (m_pid != getpid()) AfterFork();
        std::shared_ptr<Under>& slot = m_looks[name];
        // One look under way per name, whatever it looks for: another would hang where it hangs.
        if (slot && !slot->look) return slot;
        if (slot && !slot->handedOn && (slot->full || !full) && Clock::now() - slot->started < kFresh) return slot;
        auto look = std::make_shared<Under>();
        look->started = Clock::now();
        look->full = full;
        // The name's own thread makes the look: started with the first, kept while looks
        // come, so that presses and hovers make no thread each.
        Worker& worker = m_workers[name];
        if (!worker.running) {
            worker.self = this;
            worker.name = name;
            pthread_t thread;
            if (const int err = pthread_create(&thread, nullptr, &SlotLooks::Entry, &worker); err != 0) {
                m_workers.erase(name);
                m_looks.erase(name);
                errno = err;
                return nullptr;
            }
            pthread_detach(thread);
            worker.running = true;
        }
        worker.next = look;
        worker.wake.notify_one();
        return slot = look;
    }

    struct Worker {
        SlotLooks* self = nullptr;
        std::string name;
        bool running = false;
        std::shared_ptr<Under> next;  // the look it is to make
        std::condition_variable wake;
    };

    // The thread of a worker, started on the worker itself (a node of m_workers, which
    // stays where it is until the thread ends it), so that nothing of it lives on the heap
    // alone.
    static void* Entry(void* worker) {
        Worker& w = *static_cast<Worker*>(worker);
        w.self->Work(w);
        return nullptr;
    }

    // A child of fork has none of its parent's threads: nothing they were doing is its
    // own. What they held is kept as it is (a condition variable a thread waited on in the
    // parent cannot even be destroyed), and the child starts afresh.
    void AfterFork() {
        static auto* orphans = new std::vector<std::pair<decltype(m_looks), decltype(m_workers)>>;
        orphans->emplace_back(std::move(m_looks), std::move(m_workers));
        m_looks.clear();
        m_workers.clear();
        m_pid = getpid();
    }
    // A thread that waits this long with nothing to look at ends.
    static constexpr auto kIdle = std::chrono::seconds(1);

    // The loop of a name's thread: each look it is given, one after the other.
    void Work(Worker& worker) {
        std::unique_lock<std::mutex> lock(m_);
        const std::string name = worker.name;
        for (;;) {
            if (!worker.wake.wait_for(lock, kIdle, [&] { return worker.next != nullptr; })) {
                m_workers.erase(name);
                return;
            }
            const std::shared_ptr<Under> look = std::move(worker.next);
            worker.next.reset();
            lock.unlock();
            PortTarget t;
            if (!FindPort(name.c_str(), &t)) t = PortTarget{};
            lock.lock();
            look->target = t;
            lock.unlock();
            PortLook done = t.device.empty() ? PortLook{} : Look(t, look->full);
            lock.lock();
            look->look = std::move(done);
            look->answered = Clock::now();
            m_done.notify_all();
        }
    }

    // What is known of a look that gave no answer: its target as far as it was found,
    // else the port-folder entry, whose reading is what did not answer.
    static PortLook Unanswered(const std::string& name, const Under* under, int err) {
        PortLook look;
        look.lookError = err;
        look.status.state = PortState::NoAnswer;
        if (under && under->target) {
            look.target = *under->target;
        } else {
            look.target.slot = name;
            look.target.fromFolder = true;
            look.target.folder = PortDirectory();
            look.target.device = look.target.folder + "/" + name;
        }
        return look;
    }

    std::mutex m_;
    std::condition_variable m_done;
    std::map<std::string, std::shared_ptr<Under>> m_looks;
    std::map<std::string, Worker> m_workers;
    pid_t m_pid = getpid();
};

SlotLooks& Looks() {
    static auto* looks = new SlotLooks;  // kept to the end: its threads may outlive main
    return *looks;
}

}  // namespace

PortStatus ExaminePort(const PortTarget& t, const std::string& devRoot) {
    struct stat st {};
    const int statError = t.folderError || t.address || stat(t.device.c_str(), &st) == 0 ? 0 : errno;
    return ExamineStat(t, statError, st, devRoot);
}

std::string StateText(const PortStatus& s) {
    switch (s.state) {
        case PortState::Ready: return "ready";
        case PortState::NoDevice: return "no device";
        case PortState::InUse: return "in use";
        case PortState::NotPermitted: return s.group.empty() ? "not permitted" : "not permitted (group " + s.group + ")";
        case PortState::NotSerial: return "not a serial line";
        case PortState::Address: return "an address, not a device";
        case PortState::FolderUnreadable: return "port folder unreadable";
        case PortState::Console: return "the kernel's console";
        case PortState::Loop: return "a symlink loop";
        case PortState::NoAnswer: return "does not answer";
        case PortState::KindUnknown: return "cannot tell without sysfs if it is a serial line";
    }
    return "";
}

std::string DescribePort(const char* slot, const std::string& devRoot) {
    PortTarget t;
    if (!FindPort(slot, &t, devRoot)) return "";
    const PortStatus s = ExaminePort(t, devRoot);
    return t.slot + ": " + t.device + (s.name.empty() ? "" : " (" + s.name + ")") + ", " + StateText(s);
}

std::string DescribeLook(const PortLook& look) {
    const PortTarget& t = look.target;
    if (look.lookError && look.lookError != ETIMEDOUT)
        return t.slot + ": cannot be looked at now (" + std::strerror(look.lookError) + ")";
    return t.slot + ": " + t.device + (look.status.name.empty() ? "" : " (" + look.status.name + ")") + ", " +
           StateText(look.status);
}

bool LookAtPortOnThreadBy(const char* slot, std::chrono::milliseconds within, PortLook* look, LookFor what) {
    if (DosDeviceNumber(slot) == 0) return false;
    *look = Looks().Ask(slot, within, what);
    return look->lookError != 0 || !look->target.device.empty();
}

std::string DescribePortOnThreadBy(const char* slot, std::chrono::milliseconds within) {
    PortLook look;
    return LookAtPortOnThreadBy(slot, within, &look) ? DescribeLook(look) : "";
}
