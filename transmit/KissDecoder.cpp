// SPDX-License-Identifier: GPL-3.0-or-later
#include "KissDecoder.h"

#include <cstring>
#include <string>

namespace {

constexpr int kAddressSize = 7;
constexpr int kMaxDigipeaters = 8;
constexpr BYTE kUi = 0x03;
constexpr BYTE kPollFinal = 0x10;
constexpr BYTE kNoLayer3 = 0xF0;
constexpr char kDestination[] = "TEST  ";
constexpr char kText[] = "This is a test.";

Ax25Address AddressAt(const BYTE* p) {
    Ax25Address a;
    for (int i = 0; i < CALLSIGN_LENGTH; i++) a.szCall[i] = static_cast<char>(p[i] >> 1);
    a.szCall[CALLSIGN_LENGTH] = '\0';
    a.nSsid = (p[CALLSIGN_LENGTH] >> 1) & 0x0F;
    a.bRepeated = (p[CALLSIGN_LENGTH] & 0x80) != 0;
    return a;
}

std::string Named(const Ax25Address& a) {
    std::string name = a.szCall;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (a.nSsid) name.append(1, '-').append(std::to_string(a.nSsid));
    return name;
}

}  // namespace

void CKissDecoder::Feed(const BYTE* p, int n, std::vector<std::vector<BYTE>>* pFrames) {
    for (int i = 0; i < n; i++) {
        const BYTE b = p[i];
        if (b == KISS_FEND) {
            // The type byte: a data frame has 0 in its low nibble, any TNC port in its high one.
            if (m_bInFrame && !m_bBroken && !m_bEscape && m_frame.size() > 1 && (m_frame[0] & 0x0F) == 0)
                pFrames->emplace_back(m_frame.begin() + 1, m_frame.end());
            m_frame.clear();
            m_bInFrame = true;
            m_bEscape = m_bBroken = false;
            continue;
        }
        if (!m_bInFrame || m_bBroken) continue;  // before the first FEND, or dropped up to the next
        BYTE value = b;
        if (m_bEscape) {
            m_bEscape = false;
            if (b == KISS_TFEND) value = KISS_FEND;
            else if (b == KISS_TFESC) value = KISS_FESC;
            else {
                m_bBroken = true;  // FESC before anything else: no frame a TNC sends
                continue;
            }
        } else if (b == KISS_FESC) {
            m_bEscape = true;
            continue;
        }
        if (static_cast<int>(m_frame.size()) >= KISS_FRAME_MAX) {
            m_bBroken = true;
            m_frame.clear();
            continue;
        }
        m_frame.push_back(value);
    }
}

BOOL IsTestFrameFrom(const std::vector<BYTE>& frame, const BYTE (&source)[CALLSIGN_LENGTH], CString* pstrVia) {
    const int n = static_cast<int>(frame.size());
    const BYTE* p = frame.data();
    // The address field: destination, source, then up to eight digipeaters; the last
    // address has bit 0 of its SSID byte set.
    int nAddresses = 0;
    while (true) {
        if ((nAddresses + 1) * kAddressSize > n || nAddresses >= 2 + kMaxDigipeaters) return FALSE;
        const bool last = (p[nAddresses * kAddressSize + CALLSIGN_LENGTH] & 0x01) != 0;
        nAddresses++;
        if (last) break;
    }
    if (nAddresses < 2) return FALSE;
    const int nHead = nAddresses * kAddressSize;
    const int nText = static_cast<int>(sizeof kText) - 1;
    if (n != nHead + 2 + nText) return FALSE;
    if ((p[nHead] & ~kPollFinal) != kUi || p[nHead + 1] != kNoLayer3) return FALSE;
    if (std::memcmp(p + nHead + 2, kText, nText) != 0) return FALSE;
    const Ax25Address to = AddressAt(p);
    if (std::memcmp(to.szCall, kDestination, CALLSIGN_LENGTH) != 0 || to.nSsid != 0) return FALSE;
    if (std::memcmp(p + kAddressSize, source, CALLSIGN_LENGTH) != 0 || AddressAt(p + kAddressSize).nSsid != 0) return FALSE;
    // The copy heard comes from the last digipeater that has repeated it.
    CString via;
    for (int i = 2; i < nAddresses; i++) {
        const Ax25Address digi = AddressAt(p + i * kAddressSize);
        if (digi.bRepeated) via = Named(digi).c_str();
    }
    *pstrVia = via;
    return TRUE;
}
