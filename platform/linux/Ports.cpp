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
#include <optional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "ResultBy.h"

namespace {

// The usual device of each slot, below /dev.
constexpr const char* kUsualDevices[8] = {"ttyS0", "ttyS1", "ttyS2", "ttyS3", "ttyUSB0", "ttyUSB1", "ttyACM0", "rfcomm0"};

std::string HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    passwd pw, *found = nullptr;
    std::vector<char> buf(16384);
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found) return found->pw_dir;
    return "";
}

std::string PortDirectory() {
    if (const char* dir = std::getenv("OSTREL_PORTS_DIR"); dir && *dir) return dir;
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

std::string SysfsPath(const struct stat& st) {
    return "/sys/dev/char/" + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
}

// The controlling terminal's device number; 0 when the process has none.
dev_t ControllingTerminal() {
    char line[1024];
    const int fd = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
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
    std::ifstream locks("/proc/locks");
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
    for (std::string dir = real; dir.size() > std::strlen("/sys/devices"); dir.erase(dir.rfind('/'))) {
        if (std::string product = FirstLine(dir + "/product"); !product.empty()) return product;
    }
    return "";
}

std::string GroupName(gid_t gid) {
    group gr, *found = nullptr;
    std::vector<char> buf(16384);
    if (getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) == 0 && found) return found->gr_name;
    return std::to_string(gid);
}

}  // namespace

bool FindPort(const char* slot, PortTarget* target, const std::string& devRoot) {
    if (!slot || std::strncmp(slot, "COM", 3) != 0 || slot[3] < '1' || slot[3] > '9' ||
        std::strspn(slot + 3, "0123456789") != std::strlen(slot + 3) || std::strlen(slot + 3) > 3)
        return false;
    const int number = std::atoi(slot + 3);
    PortTarget t;
    t.slot = slot;
    t.folder = PortDirectory();
    const std::string entry = t.folder + "/" + slot;
    const std::string link = ReadLink(entry);
    if (link.empty() && errno != EINVAL) {  // EINVAL: an entry that is no symlink
        if (errno == ENOENT || errno == ENOTDIR) {
            constexpr int kUsual = sizeof kUsualDevices / sizeof kUsualDevices[0];
            if (number > kUsual) return false;  // no usual device for it: no such name
            t.device = devRoot + "/" + kUsualDevices[number - 1];
        } else {  // the folder is there but cannot be read: whether it overrides the slot is unknown
            t.fromFolder = true;
            t.folderError = errno;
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

bool IsLineDevice(const struct stat& st) {
    if (!S_ISCHR(st.st_mode)) return false;
    const unsigned maj = major(st.st_rdev), min = minor(st.st_rdev);
    // /dev/tty, /dev/console and /dev/ptmx; the virtual consoles; BSD pty masters.
    if (maj == 5 || (maj == 4 && min < 64) || maj == 2) return false;
    if (maj >= 136 && maj <= 143) return true;  // pty slaves, which sysfs does not list
    // Any other device sysfs knows must be of the tty class.
    const std::string subsystem = ReadLink(SysfsPath(st) + "/subsystem");
    return subsystem.empty() || subsystem.substr(subsystem.rfind('/') + 1) == "tty";
}

bool IsSerialLine(const struct stat& st) { return IsLineDevice(st) && st.st_rdev != ControllingTerminal(); }

PortStatus ExaminePort(const PortTarget& t, const std::string& devRoot) {
    PortStatus s;
    struct stat st;
    if (t.folderError) {
        s.state = PortState::FolderUnreadable;
    } else if (t.address) {
        s.state = PortState::Address;
    } else if (stat(t.device.c_str(), &st) != 0) {
        s.state = errno == EACCES ? PortState::NotPermitted : PortState::NoDevice;
    } else if (!IsSerialLine(st)) {
        s.state = PortState::NotSerial;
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

std::string StateText(const PortStatus& s) {
    switch (s.state) {
        case PortState::Ready: return "ready";
        case PortState::NoDevice: return "no device";
        case PortState::InUse: return "in use";
        case PortState::NotPermitted: return s.group.empty() ? "not permitted" : "not permitted (group " + s.group + ")";
        case PortState::NotSerial: return "not a serial line";
        case PortState::Address: return "an address, not a device";
        case PortState::FolderUnreadable: return "port folder unreadable";
    }
    return "";
}

std::string DescribePort(const char* slot, const std::string& devRoot) {
    PortTarget t;
    if (!FindPort(slot, &t, devRoot)) return "";
    const PortStatus s = ExaminePort(t, devRoot);
    return t.slot + ": " + t.device + (s.name.empty() ? "" : " (" + s.name + ")") + ", " + StateText(s);
}

bool LookAtPortWithin(const char* slot, int ms, PortTarget* target, PortStatus* status) {
    struct Look {
        bool found;
        PortTarget target;
        PortStatus status;
    };
    const std::string name = slot ? slot : "";
    auto look = [name] {
        Look l{};
        l.found = FindPort(name.c_str(), &l.target);
        if (l.found) l.status = ExaminePort(l.target);
        return l;
    };
    std::optional<Look> got;
    try {
        got = ResultBy<Look>(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms), look, [](Look&) {});
    } catch (const std::system_error&) {
        got = look();
    }
    if (!got) return false;
    *target = got->target;
    *status = got->status;
    return got->found || (target->slot = name, true);
}

std::string DescribePortWithin(const char* slot, int ms) {
    const std::string name = slot ? slot : "";
    PortTarget t;
    PortStatus s;
    if (!LookAtPortWithin(slot, ms, &t, &s)) return name + ": its device does not answer";
    if (t.device.empty()) return "";
    return t.slot + ": " + t.device + (s.name.empty() ? "" : " (" + s.name + ")") + ", " + StateText(s);
}
