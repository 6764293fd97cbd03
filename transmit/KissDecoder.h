// SPDX-License-Identifier: GPL-3.0-or-later
// What a receiving TNC passes up in KISS: its data frames taken from any bytes, and the
// AX.25 frames in them. Whatever the bytes are (other stations, noise, garbage between
// FENDs, frames of any length), the decoder keeps a bounded buffer and never fails.
#pragma once

#include <vector>

#include "Afx.h"
#include "TestFrame.h"

// The longest KISS data frame kept: an AX.25 frame of 8 digipeaters and 256 bytes of
// information fits well; a longer run of bytes is dropped up to the next FEND.
constexpr int KISS_FRAME_MAX = 1024;

class CKissDecoder {
public:
    // Takes n more bytes; each complete data frame (any TNC port) goes to *pFrames, its
    // AX.25 bytes only, without the type byte. Other KISS commands, empty frames, frames
    // with a broken escape and too long frames are dropped.
    void Feed(const BYTE* p, int n, std::vector<std::vector<BYTE>>* pFrames);

private:
    std::vector<BYTE> m_frame;
    bool m_bInFrame = false;  // a FEND has been seen: bytes belong to a frame
    bool m_bEscape = false;   // the last byte was FESC
    bool m_bBroken = false;   // this frame is dropped at its closing FEND
};

// An AX.25 address: six characters (shifted right back, spaces kept) and the SSID.
struct Ax25Address {
    char szCall[CALLSIGN_LENGTH + 1] = "";
    int nSsid = 0;
    bool bRepeated = false;  // a digipeater's H bit: it has repeated the frame
};

// The test frame's meaning in a frame heard: a UI frame from the source to TEST, PID F0,
// "This is a test.". TRUE when the frame is that frame from exactly the six source bytes
// as sent (shifted, offsets 9 to 14 of the test frame), SSID 0; *pstrVia is then the
// digipeater that repeated the copy heard ("DIGI", "WIDE1-1"), empty for the copy heard
// directly.
BOOL IsTestFrameFrom(const std::vector<BYTE>& frame, const BYTE (&source)[CALLSIGN_LENGTH], CString* pstrVia);
