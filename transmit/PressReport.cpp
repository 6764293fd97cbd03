// SPDX-License-Identifier: GPL-3.0-or-later
#include "PressReport.h"

#include <cstdio>
#include <string>

namespace {

std::string Where(const PressReport& r) {
    std::string where = static_cast<LPCSTR>(r.strSlot);
    if (!r.strTarget.IsEmpty() && !(r.strTarget == r.strSlot)) where += std::string(" (") + static_cast<LPCSTR>(r.strTarget) + ")";
    return where;
}

std::string Sent(const PressReport& r) {
    std::string what = "sent " + std::to_string(r.nBytes) + " bytes";
    if (r.dwRate) what += " at " + std::to_string(r.dwRate) + " bit/s";
    return what + " in " + std::to_string(r.dwMilliseconds) + " ms";
}

}  // namespace

CString ReportLine(const PressReport& r) {
    const std::string what = r.bSent ? Sent(r) : static_cast<LPCSTR>(r.strWhat);
    return ("ostrel: " + std::string(static_cast<LPCSTR>(r.strSlot)) + " (" + static_cast<LPCSTR>(r.strTarget) + "): " + what)
        .c_str();
}

CString ReportText(const PressReport& r) {
    if (r.strSlot.IsEmpty()) return "Nothing sent: no COM port is selected";
    if (r.bSent) {
        std::string text = "Sent to " + Where(r);
        if (r.dwRate) text += " at " + std::to_string(r.dwRate) + " bit/s";
        return text.c_str();
    }
    return ("Nothing sent: " + Where(r) + ": " + static_cast<LPCSTR>(r.strWhat)).c_str();
}

void WriteReportLine(const PressReport& r, BOOL bSuccessToo) {
    if (r.strSlot.IsEmpty()) return;
    if (!r.bSent) std::fprintf(stderr, "%s\n", static_cast<LPCSTR>(ReportLine(r)));
    else if (bSuccessToo) std::printf("%s\n", static_cast<LPCSTR>(ReportLine(r)));
    std::fflush(r.bSent ? stdout : stderr);
}
