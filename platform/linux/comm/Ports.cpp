// SPDX-License-Identifier: GPL-3.0-or-later
// Where a COM slot leads, told without opening anything (see Ports.h).
#include "Ports.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <utility>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#include "BoundedWorker.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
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

}  // namespace

std::string PortDirectory() {
    if (FolderNamedByUser()) return std::getenv("OSTREL_PORTS_DIR");
    // A relative XDG_CONFIG_HOME is invalid and ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return std::string(xdg) + "/ostrel/ports";
    return HomeDirectory() + "/.config/ostrel/ports";
}

namespace {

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

// A DOS device name: "COMn", or a name of one to eight capital letters, which only the port
// folder gives a device ("MONITOR").
bool IsDosDeviceName(const char* name) {
    const std::size_t letters = name ? std::strspn(name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ") : 0;
    return DosDeviceNumber(name) != 0 || (letters > 0 && letters <= 8 && name[letters] == '\0');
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
    if (!IsDosDeviceName(slot)) return false;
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
            if (number == 0 || number > kUsual) return false;  // no usual device for it: no such name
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

namespace {

// The devices the kernel writes its console to, as read at `read`, from the files named
// with their stat then (their identity: the same file, unchanged).
struct ConsoleList {
    SystemRoots roots;
    std::chrono::steady_clock::time_point read;
    std::vector<dev_t> devices;
    std::vector<std::pair<std::string, struct stat>> files;
};
std::optional<ConsoleList> g_consoles;  // guarded by g_rootsLock

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

struct stat StatOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) st = {};
    return st;
}

ConsoleList ReadConsoles(const SystemRoots& roots) {
    ConsoleList list;
    list.roots = roots;
    list.read = std::chrono::steady_clock::now();
    auto add = [&](const std::string& number) {
        unsigned maj, min;
        if (std::sscanf(number.c_str(), "%u:%u", &maj, &min) == 2) list.devices.push_back(makedev(maj, min));
    };
    auto file = [&](const std::string& path) {
        list.files.emplace_back(path, StatOf(path));
        return path;
    };
    // Each line of /proc/consoles ends with the console's device number: "ttyS0 -W- (EC p a) 4:64".
    std::ifstream consoles(file(roots.proc + "/consoles"));
    for (std::string line; std::getline(consoles, line);) add(line.substr(line.find_last_of(' ') + 1));
    // The kernel's console= devices by name; serial0 is a link to one of them.
    std::istringstream active(FirstLine(file(roots.sys + "/class/tty/console/active")));
    for (std::string name; active >> name;) add(FirstLine(file(roots.sys + "/class/tty/" + name + "/dev")));
    return list;
}

// How long the console list read from the kernel's own files serves: procfs and sysfs give
// their files no modification time, so a console added at run time is seen after this.
constexpr auto kConsolesFresh = std::chrono::seconds(1);

}  // namespace

void SetSystemRoots(const SystemRoots& roots) {
    const std::lock_guard<std::mutex> lock(g_rootsLock);
    *g_roots = roots;
    g_consoles.reset();
}
SystemRoots GetSystemRoots() { return Roots(); }

bool IsKernelConsole(const struct stat& st) {
    if (!S_ISCHR(st.st_mode)) return false;
    const std::lock_guard<std::mutex> lock(g_rootsLock);
    // The list is read once and kept while fresh: for the kernel's files, a second; for
    // files in other roots (a tree of a test's own), while none of them has changed.
    const bool kernels = g_roots->proc == "/proc" && g_roots->sys == "/sys";
    bool fresh = g_consoles && std::chrono::steady_clock::now() - g_consoles->read < kConsolesFresh;
    if (fresh && !kernels)
        fresh = std::all_of(g_consoles->files.begin(), g_consoles->files.end(),
                            [](const auto& f) { return SameFile(f.second, StatOf(f.first)); });
    if (!fresh) g_consoles = ReadConsoles(*g_roots);
    return std::find(g_consoles->devices.begin(), g_consoles->devices.end(), st.st_rdev) != g_consoles->devices.end();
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

// A change where the names lead: an inotify watch on each folder a look went through (the
// port folder, or the nearest folder above it that is there; the device's folder and that
// of what it resolves to). Any event there makes every answer kept for an open stale.
// Without inotify, no answer is kept.
class Changes {
public:
    // A count of the changes seen so far: an answer kept at an earlier count is stale.
    unsigned long Count() {
        const std::lock_guard<std::mutex> lock(m_);
        if (m_fd < 0) return ++m_count;
        alignas(inotify_event) char events[4096];
        while (read(m_fd, events, sizeof events) > 0) m_count++;
        return m_count;
    }
    // False when the folder cannot be watched (it is not there): what is in it may change
    // unseen. May wait as long as the file system does: for a look's own thread.
    bool Watch(const std::string& dir) {
        return m_fd >= 0 && !dir.empty() &&
               inotify_add_watch(m_fd, dir.c_str(),
                                 IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF |
                                     IN_MOVE_SELF) >= 0;
    }

private:
    std::mutex m_;
    int m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    unsigned long m_count = 0;
};

std::string Parent(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Watches the folder (its removal or renaming too); one that is a symlink, the folder
// above it as well, where the link may be pointed elsewhere; a folder that is not there,
// the nearest folder above it that is, where it may come.
void WatchFolder(Changes& changes, const std::string& folder) {
    std::string dir = folder;
    struct stat st {};
    while (dir.size() > 1 && lstat(dir.c_str(), &st) != 0) dir = Parent(dir);
    changes.Watch(dir);
    if (dir == folder && S_ISLNK(st.st_mode)) changes.Watch(Parent(dir));
}

// Whether the file fd names is on one of the kernel's own file systems in memory (devtmpfs,
// tmpfs, devpts), whose lookups never wait on anything outside the kernel.
bool InMemory(int fd) {
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0) return false;
    constexpr long kTmpfs = 0x01021994, kRamfs = static_cast<long>(0x858458f6), kDevpts = 0x1cd1;
    const long type = static_cast<long>(fs.f_type);
    return type == kTmpfs || type == kRamfs || type == kDevpts;
}

// The looks at one name, made by a worker of the name's own, one look at a time.
struct NameLooks {
    explicit NameLooks(std::string n, Changes* c) : name(std::move(n)), changes(c) {}
    std::string name;
    Changes* changes;
    BoundedWorker* worker = nullptr;
    // Shared with the worker, under its lock:
    bool underWayFull = false;          // the look under way tells what is there too
    std::optional<PortTarget> found;    // the look under way: where the name leads, once found
    bool answered = false;              // a look has answered ...
    bool answerFull = false;            // ... in full ...
    bool answerTaken = false;           // ... and who asked for it in full has it ...
    Clock::time_point answerStarted{};  // ... having started then ...
    PortLook answer;                    // ... with this
    // Where the name leads and its device, kept for opens while nothing changed: since
    // the look that found it, the count of changes has stayed `keptAt`.
    std::optional<PortLook> kept;
    unsigned long keptAt = 0;
};

// The look itself: where the name leads, the device opened with O_PATH (which opens no
// device, so raises no modem line) and its stat, and in full what is there (sysfs,
// /proc/locks, access). Blocks as long as the file systems on the way do.
void Look(void* pv) {
    auto& n = *static_cast<NameLooks*>(pv);
    n.worker->Lock();
    const bool full = n.underWayFull;
    n.found.reset();
    n.worker->Unlock();

    Changes& changes = *n.changes;
    WatchFolder(changes, PortDirectory());
    const unsigned long before = changes.Count();
    PortLook look;
    if (!FindPort(n.name.c_str(), &look.target)) look.target = PortTarget{};
    const PortTarget& t = look.target;
    n.worker->Lock();
    n.found = t;
    n.worker->Unlock();
    bool keep = !t.device.empty();
    if (keep && !t.folderError && !t.address) {
        // A device whose folder is not there (no USB adapter yet under /dev/serial/by-id)
        // is looked at anew by every open: its folder's coming would go unseen.
        keep = changes.Watch(Parent(t.device));
        const int fd = open(t.device.c_str(), O_PATH | O_CLOEXEC);
        if (fd < 0 || fstat(fd, &look.st) != 0) {
            look.statError = errno;
            if (fd >= 0) close(fd);
        } else {
            // What the path resolves to, in its own folder: that folder is watched too, and
            // the path must still lead to what was opened once it is.
            char real[PATH_MAX];
            const ssize_t len = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), real, sizeof real - 1);
            const std::string resolved = len > 0 ? std::string(real, static_cast<std::size_t>(len)) : "";
            keep = keep && !resolved.empty() && changes.Watch(Parent(resolved));
            look.device = std::make_shared<const DevicePath>(fd, InMemory(fd) ? resolved : "");
            struct stat now;
            keep = keep && stat(t.device.c_str(), &now) == 0 && now.st_dev == look.st.st_dev && now.st_ino == look.st.st_ino;
        }
    }
    if (full) look.status = ExamineStat(t, look.statError, look.st, "/dev");
    keep = keep && changes.Count() == before;

    n.worker->Lock();
    n.answered = true;
    n.answerFull = full;
    n.answerTaken = false;
    n.answerStarted = n.worker->Started();
    n.kept.reset();
    if (keep) {
        n.kept = look;
        n.keptAt = before;
    }
    n.answer = std::move(look);
    n.worker->Unlock();
}

// What is known of a look that gave no answer: its target as far as it was found, else
// the port-folder entry, whose reading is what did not answer.
PortLook Unanswered(const std::string& name, const std::optional<PortTarget>& found, int err) {
    PortLook look;
    look.lookError = err;
    look.status.state = PortState::NoAnswer;
    if (found) {
        look.target = *found;
    } else {
        look.target.slot = name;
        look.target.fromFolder = true;
        look.target.folder = PortDirectory();
        look.target.device = look.target.folder + "/" + name;
    }
    return look;
}

// Every name's looks. A name is given its worker at its first look. Who asks waits for the
// look under way, never past `within` from its start: a name on a file system that hangs
// keeps one thread, and who asks again is answered at once.
class SlotLooks {
public:
    PortLook Ask(const std::string& name, std::chrono::milliseconds within, bool full) {
        NameLooks& n = Of(name);
        const auto asked = Clock::now();
        // Where the name leads, as the last look found it while nothing has changed since:
        // no other thread is asked.
        const unsigned long count = full ? 0 : n.changes->Count();
        n.worker->Lock();
        if (!full && n.kept && n.keptAt == count && n.kept->target.folder == PortDirectory()) {
            PortLook kept = *n.kept;
            n.worker->Unlock();
            return kept;
        }
        // A look started without a wait (to be waited for with others) and done in full
        // serves who asks in full next, this soon after it started.
        if (full && !n.worker->UnderWay() && n.answered && n.answerFull && !n.answerTaken && asked - n.answerStarted < kFresh) {
            n.answerTaken = true;
            PortLook done = n.answer;
            n.worker->Unlock();
            return done;
        }
        // One look under way per name: another would hang where it hangs. Who asks for what
        // is there, while a look that does not tell it is under way, waits for that one, then
        // for a look of its own.
        for (;;) {
            if (!n.worker->UnderWay()) {
                n.underWayFull = full;
                if (!n.worker->Start()) {
                    n.worker->Unlock();
                    return Unanswered(name, std::nullopt, EAGAIN);
                }
            }
            // The bound counts from the start of the look under way, or from the ask if later.
            const auto started = n.worker->Started();
            const auto left = started <= asked ? within
                                               : std::chrono::duration_cast<std::chrono::milliseconds>(asked + within - started);
            if (!n.worker->Wait(std::max(left, std::chrono::milliseconds(0)))) {
                PortLook none = Unanswered(name, n.found, ETIMEDOUT);
                n.worker->Unlock();
                return none;
            }
            if (!full || n.answerFull) break;
            if (Clock::now() >= asked + within) {
                PortLook none = Unanswered(name, n.answer.target, ETIMEDOUT);
                n.worker->Unlock();
                return none;
            }
        }
        if (full) n.answerTaken = true;  // the next ask looks anew
        PortLook done = n.answer;
        n.worker->Unlock();
        return done;
    }

private:
    // A name's thread with nothing to look at for this long ends; the next look starts another.
    static constexpr DWORD kIdleMs = 1000;
    // A look done in full and not yet taken serves who asks in full this long after it started.
    static constexpr auto kFresh = std::chrono::milliseconds(500);

    NameLooks& Of(const std::string& name) {
        const std::lock_guard<std::mutex> lock(m_);
        // A child of fork has none of its parent's threads, nor its own inotify instance:
        // what they were doing is not its own. It is left as it is (kept, as the parent kept
        // it), and the child starts afresh.
        if (m_pid != getpid()) {
            m_parents.push_back({m_names, m_changes});
            m_names = new std::map<std::string, NameLooks*>;
            m_changes = new Changes;
            m_pid = getpid();
        }
        NameLooks*& n = (*m_names)[name];
        if (!n) {
            n = new NameLooks(name, m_changes);
            n->worker = new BoundedWorker(&Look, n, kIdleMs);
        }
        return *n;
    }

    std::mutex m_;
    // Kept to the end, as the workers are: a look may still run at exit.
    std::map<std::string, NameLooks*>* m_names = new std::map<std::string, NameLooks*>;
    Changes* m_changes = new Changes;
    pid_t m_pid = getpid();
    std::vector<std::pair<std::map<std::string, NameLooks*>*, Changes*>> m_parents;  // in a child: its parents'
};

SlotLooks& Looks() {
    static auto* looks = new SlotLooks;  // kept to the end: its threads may outlive main
    return *looks;
}

// The words of each state, for every line that tells one.
struct StateWord {
    PortState state;
    const char* words;
};
constexpr StateWord kStateWords[] = {
    {PortState::Ready, "ready"},
    {PortState::NoDevice, "no device"},
    {PortState::InUse, "in use"},
    {PortState::NotPermitted, "not permitted"},
    {PortState::NotSerial, "not a serial line"},
    {PortState::Address, "an address, not a device"},
    {PortState::FolderUnreadable, "port folder unreadable"},
    {PortState::Console, "the kernel's console"},
    {PortState::Loop, "a symlink loop"},
    {PortState::NoAnswer, "does not answer"},
    {PortState::KindUnknown, "cannot tell without sysfs if it is a serial line"},
};

}  // namespace

DevicePath::~DevicePath() {
    if (fd >= 0) close(fd);
}

int ReopenDevice(const PortLook& look, int flags) {
    if (look.device && !look.device->inMemory.empty()) return open(look.device->inMemory.c_str(), flags);
    if (look.device) {
        const int fd = open(("/proc/self/fd/" + std::to_string(look.device->fd)).c_str(), flags);
        if (fd >= 0 || errno != ENOENT) return fd;  // ENOENT: no /proc here (a chroot)
    }
    return open(look.target.device.c_str(), flags);
}

PortStatus ExaminePort(const PortTarget& t, const std::string& devRoot) {
    struct stat st {};
    const int statError = t.folderError || t.address || stat(t.device.c_str(), &st) == 0 ? 0 : errno;
    return ExamineStat(t, statError, st, devRoot);
}

const char* StateWords(PortState state) {
    for (const StateWord& w : kStateWords)
        if (w.state == state) return w.words;
    return "";
}

std::string StateText(const PortStatus& s) {
    const std::string words = StateWords(s.state);
    return s.state == PortState::NotPermitted && !s.group.empty() ? words + " (group " + s.group + ")" : words;
}

bool LookAtPort(const char* slot, std::chrono::milliseconds within, PortLook* look) {
    if (!IsDosDeviceName(slot)) return false;
    *look = Looks().Ask(slot, within, true);
    return look->lookError != 0 || !look->target.device.empty();
}

bool FindPortBy(const char* slot, std::chrono::milliseconds within, PortLook* look) {
    if (!IsDosDeviceName(slot)) return false;
    *look = Looks().Ask(slot, within, false);
    return look->lookError != 0 || !look->target.device.empty();
}
