// SPDX-License-Identifier: GPL-3.0-or-later
#include "Codepage.h"

namespace {

// 0x80 to 0x9F; the five unassigned codes map to the C1 controls of the same value.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

QString FromAnsi(const char* p, std::size_t n) {
    QString s;
    s.reserve(static_cast<qsizetype>(n));
    for (std::size_t i = 0; i < n; i++) {
        const auto b = static_cast<unsigned char>(p[i]);
        s += QChar(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t{b});
    }
    return s;
}

std::string ToAnsi(const QString& s) {
    std::string out;
    out.reserve(static_cast<std::size_t>(s.size()));
    for (qsizetype i = 0; i < s.size(); i++) {
        const QChar c = s[i];
        if (c.isLowSurrogate() && i > 0 && s[i - 1].isHighSurrogate()) continue;  // a pair is one character
        const char16_t u = c.unicode();
        char b = '?';
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            b = static_cast<char>(u);
        } else {
            for (int k = 0; k < 32; k++)
                if (kHigh[k] == u) b = static_cast<char>(0x80 + k);
        }
        out += b;
    }
    return out;
}
