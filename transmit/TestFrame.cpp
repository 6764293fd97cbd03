// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestFrame.h"

#include <cstring>

namespace {

// Offsets 0 to 8: FEND, data frame for TNC port 0, destination "TEST  " shifted, SSID 0.
constexpr BYTE kHead[SOURCE_OFFSET] = {0xC0, 0x00, 0xA8, 0x8A, 0xA6, 0xA8, 0x40, 0x40, 0x60};

// Offsets 15 to 33: source SSID 0 (last address), UI, no layer 3, "This is a test.", FEND.
constexpr BYTE kTail[TEST_FRAME_SIZE - SOURCE_OFFSET - CALLSIGN_LENGTH] = {
    0x61, 0x03, 0xF0, 'T', 'h', 'i', 's', ' ', 'i', 's', ' ', 'a', ' ', 't', 'e', 's', 't', '.', 0xC0};

}  // namespace

void SetFixedBytes(BYTE (&frame)[TEST_FRAME_SIZE]) {
    std::memcpy(frame, kHead, sizeof kHead);
    std::memcpy(frame + SOURCE_OFFSET + CALLSIGN_LENGTH, kTail, sizeof kTail);
}

void FillSourceAddress(BYTE (&frame)[TEST_FRAME_SIZE], const CString& strCallsign) {
    for (int i = 0; i < CALLSIGN_LENGTH; i++)
        frame[SOURCE_OFFSET + i] = static_cast<BYTE>(static_cast<BYTE>(strCallsign[i]) << 1);
}

int KissTranspose(const BYTE (&frame)[TEST_FRAME_SIZE], BYTE (&wire)[KISS_WIRE_MAX]) {
    int n = 0;
    wire[n++] = frame[0];
    for (int i = 1; i < TEST_FRAME_SIZE - 1; i++) {
        if (frame[i] == KISS_FEND || frame[i] == KISS_FESC) {
            wire[n++] = KISS_FESC;
            wire[n++] = frame[i] == KISS_FEND ? KISS_TFEND : KISS_TFESC;
        } else {
            wire[n++] = frame[i];
        }
    }
    wire[n++] = frame[TEST_FRAME_SIZE - 1];
    return n;
}
