// SPDX-License-Identifier: GPL-3.0-or-later
// /proc and /sys of the test's own, for as long as this lives, in which the test names the
// kernel's console (a pty of its own, never the machine's).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Ports.h"

class ConsoleRoots {
public:
    ConsoleRoots() {
        char tmpl[] = "/tmp/ostrel-roots-XXXXXX";
        dir = mkdtemp(tmpl);
        std::filesystem::create_directories(dir + "/proc");
        std::filesystem::create_directories(dir + "/sys/class/tty/console");
        SetSystemRoots({dir + "/proc", dir + "/sys"});
    }
    ~ConsoleRoots() {
        SetSystemRoots({});
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    ConsoleRoots(const ConsoleRoots&) = delete;
    ConsoleRoots& operator=(const ConsoleRoots&) = delete;
    void Write(const std::string& file, const std::string& text) const {
        std::filesystem::create_directories(std::filesystem::path(dir + "/" + file).parent_path());
        std::ofstream(dir + "/" + file) << text;
    }
    std::string dir;
};
