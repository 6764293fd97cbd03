// SPDX-License-Identifier: GPL-3.0-or-later
// Text crosses between Qt (Unicode) and the program as single bytes of Windows-1252.
#pragma once

#include <string>

#include <QString>

QString FromAnsi(const char* p, std::size_t n);
inline QString FromAnsi(const char* p) { return FromAnsi(p, std::char_traits<char>::length(p)); }
// A character that Windows-1252 lacks becomes '?'.
std::string ToAnsi(const QString& s);
