// SPDX-License-Identifier: GPL-3.0-or-later
#include "LineSettings.h"

#include <chrono>
#include <string>

const LPCSTR LINE_SETTING_LINES = "Lines";
const LPCSTR LINE_SETTING_WAIT = "WaitMs";
const LPCSTR LINE_SETTING_RATE = "Rate";

namespace {

constexpr DWORD kRateMax = 4000000;

void Refuse(LPCSTR pszSlot, LPCSTR pszName, const std::string& why, LineSettings* p) {
    RefuseLineSetting(pszSlot, pszName, why.c_str(), p);
}

// Equal, ignoring the case of ASCII letters.
bool Is(LPCSTR a, LPCSTR b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (; *a && *b; a++, b++)
        if (lower(*a) != lower(*b)) return false;
    return *a == *b;
}

void TakeNumber(LPCSTR pszSlot, LPCSTR pszName, DWORD dwValue, LineSettings* p) {
    if (Is(pszName, LINE_SETTING_WAIT)) {
        if (dwValue > LINE_WAIT_MAX_MS)
            return Refuse(pszSlot, pszName, std::string("more than ").append(std::to_string(LINE_WAIT_MAX_MS)).append(" ms"), p);
        p->dwWaitMs = dwValue;
    } else if (Is(pszName, LINE_SETTING_RATE)) {
        if (dwValue == 0 || dwValue > kRateMax)
            return Refuse(pszSlot, pszName,
                          std::string("not a rate from 1 to ").append(std::to_string(kRateMax)).append(" bit/s"), p);
        p->dwRate = dwValue;
    } else {
        Refuse(pszSlot, pszName, "not a number (low or port)", p);
    }
}

}  // namespace

void RefuseLineSetting(LPCSTR pszSlot, LPCSTR pszName, LPCSTR pszWhy, LineSettings* p) {
    if (!p->strWhy.IsEmpty()) return;  // the first that cannot be used is told
    p->strSetting = (std::string(pszSlot) + "." + pszName).c_str();
    p->strWhy = pszWhy;
}

void TakeLineSettingNumber(LPCSTR pszSlot, LPCSTR pszName, DWORD dwValue, LineSettings* pSettings) {
    TakeNumber(pszSlot, pszName, dwValue, pSettings);
}

void TakeLineSetting(LPCSTR pszSlot, LPCSTR pszName, const char* pText, int nLength, LineSettings* pSettings) {
    // Spaces and line ends around the word are how an editor or echo leaves it.
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    int first = 0, end = nLength < 0 ? 0 : nLength;
    while (first < end && space(pText[first])) first++;
    while (end > first && space(pText[end - 1])) end--;
    const std::string text(pText + first, pText + end);
    if (Is(pszName, LINE_SETTING_LINES)) {
        const bool word = text.find('\0') == std::string::npos;  // a NUL would end the word early
        if (word && Is(text.c_str(), "low")) pSettings->bLinesLow = TRUE;
        else if (word && Is(text.c_str(), "port")) pSettings->bLinesLow = FALSE;
        else Refuse(pszSlot, pszName, "not low nor port", pSettings);
        return;
    }
    // A number: decimal digits only, and few enough to fit.
    DWORD value = 0;
    bool digits = !text.empty() && text.size() <= 9;
    for (char c : text) {
        if (c < '0' || c > '9') digits = false;
        else value = value * 10 + static_cast<DWORD>(c - '0');
    }
    if (!digits) return Refuse(pszSlot, pszName, Is(pszName, LINE_SETTING_WAIT) ? "not a number of milliseconds"
                                                                                 : "not a rate in bit/s", pSettings);
    TakeNumber(pszSlot, pszName, value, pSettings);
}

CString DescribeLineSettings(const LineSettings& s) {
    if (!s.strWhy.IsEmpty())
        return (std::string(static_cast<LPCSTR>(s.strSetting)) + " cannot be used: " + static_cast<LPCSTR>(s.strWhy)).c_str();
    std::string text;
    const auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    if (s.bLinesLow) add("lines low");
    if (s.dwWaitMs) add("wait " + std::to_string(s.dwWaitMs) + " ms");
    if (s.dwRate) add("rate " + std::to_string(s.dwRate));
    return text.c_str();
}

void WaitAnswering(DWORD dwMilliseconds) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(dwMilliseconds);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return;
        // Returns when a message comes, or when the time is up.
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left), QS_ALLINPUT) == WAIT_FAILED) return;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}
