// SPDX-License-Identifier: GPL-3.0-or-later
// A slot's line settings on Linux: small files beside the slot's entry in the port folder,
// COM1.Lines ("low" or "port"), COM1.WaitMs (milliseconds) and COM1.Rate (bit/s), each
// holding one word. Read only after the folder has just answered for the slot (a look or
// an open), so that a folder on a file system that stopped answering costs no wait here.
#include "LineSettings.h"

#include "OstrelExt.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

const LPCSTR LINE_SETTING_HELP =
    "A slot's line settings are files beside its entry in the port folder, for example\n"
    "  echo low > ~/.config/ostrel/ports/COM1.Lines      (DTR and RTS dropped after the open)\n"
    "  echo 2000 > ~/.config/ostrel/ports/COM1.WaitMs    (a wait after the open, at most 10000 ms)\n"
    "  echo 57600 > ~/.config/ostrel/ports/COM1.Rate     (the rate when the rate box names none)\n";

namespace {

// The port folder, as the comm layer finds it.
std::string PortFolder() {
    char folder[4096];
    const DWORD n = GetPortFolderA(folder, sizeof folder);
    return n < sizeof folder ? std::string(folder, n) : std::string();
}

// A setting file holds one short word: anything longer is no setting of ours.
constexpr std::uintmax_t kLongest = 64;

void ReadOne(const std::string& folder, LPCSTR pszSlot, LPCSTR pszName, LineSettings* pSettings) {
    const std::filesystem::path path = folder + "/" + pszSlot + "." + pszName;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found) return;  // the default
    const auto refuse = [&](LPCSTR why) { RefuseLineSetting(pszSlot, pszName, why, pSettings); };
    // Never a FIFO or a device, whose open or read could wait for ever.
    if (ec || status.type() != std::filesystem::file_type::regular) return refuse("not a plain file");
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kLongest) return refuse("too long for a setting");
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return refuse("cannot be read");
    char text[kLongest + 1];
    in.read(text, kLongest + 1);
    const std::streamsize n = in.gcount();
    if (in.bad()) return refuse("cannot be read");
    if (n > static_cast<std::streamsize>(kLongest)) return refuse("too long for a setting");  // it grew meanwhile
    TakeLineSetting(pszSlot, pszName, text, static_cast<int>(n), pSettings);
}

}  // namespace

LineSettings ReadLineSettings(LPCSTR pszSlot) {
    LineSettings settings;
    const std::string folder = PortFolder();
    if (folder.empty()) return settings;
    for (LPCSTR name : {LINE_SETTING_LINES, LINE_SETTING_WAIT, LINE_SETTING_RATE}) ReadOne(folder, pszSlot, name, &settings);
    return settings;
}
