// SPDX-License-Identifier: GPL-3.0-or-later
// The system's serial ports (GetSerialPortsA, OstrelExt.h), from sysfs's tty class and the
// links below /dev; the roots of both are SystemRoots (Ports.h), so that tests list trees of
// their own.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "Ports.h"
#include "OstrelExt.h"
#include "Win32.h"

namespace {

namespace fs = std::filesystem;

struct Kind {
    const char* prefix;
    const char* what;
    bool uart;  // an 8250 line is listed only when a port is behind it
};
constexpr Kind kKinds[] = {
    {"ttyS", "UART", true},
    {"ttyAMA", "UART", false},  // the PL011 of a Raspberry Pi and other ARM boards
    {"ttyUSB", "USB serial adapter", false},
    {"ttyACM", "USB CDC device", false},
    {"rfcomm", "Bluetooth serial line", false},
};

// The first line of a small file; empty when it cannot be read.
std::string FirstLine(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The number after the kind's prefix; -1 when the name is not PREFIX and digits.
long NumberOf(const std::string& name, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    if (name.compare(0, n, prefix) != 0 || name.size() == n || name.size() > n + 6) return -1;
    long number = 0;
    for (std::size_t i = n; i < name.size(); i++) {
        if (name[i] < '0' || name[i] > '9') return -1;
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

// The tty names that links in folder point to ("ttyUSB0" → its by-id link).
std::vector<std::pair<std::string, std::string>> LinksIn(const fs::path& folder) {
    std::vector<std::pair<std::string, std::string>> links;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path target = fs::read_symlink(it->path(), ec);
        if (ec) {
            ec.clear();
            continue;
        }
        links.emplace_back(target.filename().string(), it->path().string());
    }
    std::sort(links.begin(), links.end());
    return links;
}

// Whether the kernel writes its console to the tty called name: /proc/consoles lists its
// number ("ttyS0 -W- (EC p a) 4:64"), or console= named it.
bool IsConsole(const SystemRoots& roots, const std::string& name) {
    const std::string number = FirstLine(fs::path(roots.sys) / "class/tty" / name / "dev");
    std::ifstream consoles(roots.proc + "/consoles");
    for (std::string line; std::getline(consoles, line);) {
        std::istringstream words(line);
        std::string first, last;
        words >> first;
        for (std::string w; words >> w;) last = w;
        if (first == name || (!number.empty() && last == number)) return true;
    }
    std::istringstream active(FirstLine(fs::path(roots.sys) / "class/tty/console/active"));
    for (std::string w; active >> w;)
        if (w == name) return true;
    return false;
}

void CopyOut(const std::string& s, char* out, std::size_t size) {
    const std::size_t n = std::min(s.size(), size - 1);
    s.copy(out, n);
    out[n] = '\0';
}

}  // namespace

DWORD GetSerialPortsA(SERIALPORTA* pPorts, DWORD nMax) {
    const SystemRoots roots = GetSystemRoots();
    struct Found {
        std::size_t kind;
        long number;
        std::string name;
    };
    std::vector<Found> found;
    std::error_code ec;
    const fs::path classTty = fs::path(roots.sys) / "class/tty";
    for (fs::directory_iterator it(classTty, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        for (std::size_t k = 0; k < std::size(kKinds); k++) {
            const long number = NumberOf(name, kKinds[k].prefix);
            if (number < 0) continue;
            // An 8250 line the kernel made without a UART behind it (most of ttyS0-31) says type 0.
            if (kKinds[k].uart && FirstLine(it->path() / "type") == "0") break;
            if (kKinds[k].uart && !fs::exists(it->path() / "type") && !fs::exists(it->path() / "device")) break;
            found.push_back({k, number, name});
            break;
        }
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.kind != b.kind ? a.kind < b.kind : a.number < b.number;
    });
    const auto byId = LinksIn(fs::path(roots.dev) / "serial/by-id");
    DWORD n = 0;
    for (const Found& f : found) {
        if (n < nMax && pPorts) {
            SERIALPORTA& p = pPorts[n];
            p = SERIALPORTA{};
            CopyOut(roots.dev + "/" + f.name, p.szDevice, sizeof p.szDevice);
            CopyOut(kKinds[f.kind].what, p.szKind, sizeof p.szKind);
            for (const auto& [tty, link] : byId)
                if (tty == f.name) {
                    CopyOut(link, p.szById, sizeof p.szById);
                    break;
                }
            for (const char* alias : {"serial0", "serial1"}) {
                const fs::path link = fs::path(roots.dev) / alias;
                std::error_code linkError;
                if (fs::read_symlink(link, linkError).filename() == f.name && !linkError) {
                    CopyOut(link.string(), p.szAlias, sizeof p.szAlias);
                    break;
                }
            }
            p.bConsole = IsConsole(roots, f.name);
        }
        n++;
    }
    return n;
}
