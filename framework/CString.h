// SPDX-License-Identifier: GPL-3.0-or-later
// CString: a string of 8-bit characters (single bytes of the ANSI code page, Windows-1252).
#pragma once

#include <string>

#include "Win32.h"

class CString {
public:
    CString() = default;
    CString(LPCSTR psz) : m_str(psz ? psz : "") {}
    CString(const char* p, int nLength) : m_str(p, static_cast<std::size_t>(nLength)) {}

    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    char GetAt(int nIndex) const { return m_str.at(static_cast<std::size_t>(nIndex)); }
    char operator[](int nIndex) const { return GetAt(nIndex); }
    operator LPCSTR() const { return m_str.c_str(); }

    CString& operator+=(LPCSTR psz) { return m_str += psz ? psz : "", *this; }
    CString& operator+=(char ch) { return m_str += ch, *this; }
    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }

    // Loads string nID of the program's string table; FALSE when there is none.
    BOOL LoadString(UINT nID);

private:
    std::string m_str;
};
