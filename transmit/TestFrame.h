// SPDX-License-Identifier: GPL-3.0-or-later
// The test frame: one KISS data frame for TNC port 0 that wraps an AX.25 UI frame
// from the user's callsign to TEST, "This is a test.". Only the six source-callsign
// bytes change from press to press.
#pragma once

#include "Afx.h"

constexpr int TEST_FRAME_SIZE = 34;
constexpr int SOURCE_OFFSET = 9;  // six bytes of source callsign
constexpr int CALLSIGN_LENGTH = 6;

constexpr BYTE KISS_FEND = 0xC0;
constexpr BYTE KISS_FESC = 0xDB;
constexpr BYTE KISS_TFEND = 0xDC;
constexpr BYTE KISS_TFESC = 0xDD;

// The most bytes a test frame takes on the line: its 32 inner bytes all transposed.
constexpr int KISS_WIRE_MAX = 2 + 2 * (TEST_FRAME_SIZE - 2);

// Sets offsets 0 to 8 and 15 to 33.
void SetFixedBytes(BYTE (&frame)[TEST_FRAME_SIZE]);

// Offsets 9 to 14: the first six characters of strCallsign, each shifted left by one bit.
// strCallsign must hold at least six characters.
void FillSourceAddress(BYTE (&frame)[TEST_FRAME_SIZE], const CString& strCallsign);

// The frame as it goes on the line: between the opening and the closing FEND every
// FEND becomes FESC TFEND and every FESC becomes FESC TFESC. Returns the length.
int KissTranspose(const BYTE (&frame)[TEST_FRAME_SIZE], BYTE (&wire)[KISS_WIRE_MAX]);
