// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a callsign: the frame on the line is one well-formed KISS frame that
// unescapes to the 32 inner bytes, whose source field is the first six characters
// shifted; any bytes from a monitor decode to frames no longer than the decoder keeps, and
// the test frame sent after them, past a FEND, decodes as that very frame, heard; and text
// crosses to Qt and back as the same Windows-1252 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <QList>

#include "Codepage.h"
#include "KissDecoder.h"
#include "TestFrame.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void CheckFrame(const std::uint8_t* data, std::size_t size) {
    CString callsign(reinterpret_cast<const char*>(data), static_cast<int>(size));
    while (callsign.GetLength() < CALLSIGN_LENGTH) callsign += " ";
    BYTE frame[TEST_FRAME_SIZE];
    SetFixedBytes(frame);
    FillSourceAddress(frame, callsign);
    BYTE wire[KISS_WIRE_MAX];
    const int n = KissTranspose(frame, wire);

    Check(n >= TEST_FRAME_SIZE && n <= KISS_WIRE_MAX && wire[0] == KISS_FEND && wire[n - 1] == KISS_FEND);
    BYTE inner[TEST_FRAME_SIZE];
    int m = 0;
    for (int i = 1; i < n - 1; i++) {
        Check(wire[i] != KISS_FEND && m < TEST_FRAME_SIZE - 2);
        if (wire[i] == KISS_FESC) {
            Check(i + 1 < n - 1 && (wire[i + 1] == KISS_TFEND || wire[i + 1] == KISS_TFESC));
            inner[m++] = wire[++i] == KISS_TFEND ? KISS_FEND : KISS_FESC;
        } else {
            inner[m++] = wire[i];
        }
    }
    Check(m == TEST_FRAME_SIZE - 2);
    Check(std::memcmp(inner, frame + 1, TEST_FRAME_SIZE - 2) == 0);
    for (int i = 0; i < CALLSIGN_LENGTH; i++) {
        const auto ch = i < static_cast<int>(size) ? data[i] : std::uint8_t{' '};
        Check(inner[SOURCE_OFFSET - 1 + i] == static_cast<BYTE>(ch << 1));
    }
}

void CheckMonitor(const std::uint8_t* data, std::size_t size) {
    CString callsign(reinterpret_cast<const char*>(data), static_cast<int>(size < 6 ? size : 6));
    while (callsign.GetLength() < CALLSIGN_LENGTH) callsign += " ";
    BYTE frame[TEST_FRAME_SIZE];
    SetFixedBytes(frame);
    FillSourceAddress(frame, callsign);
    BYTE wire[KISS_WIRE_MAX];
    const int n = KissTranspose(frame, wire);
    BYTE source[CALLSIGN_LENGTH];
    std::memcpy(source, frame + SOURCE_OFFSET, CALLSIGN_LENGTH);
    // The bytes in pieces of a length the first byte gives, then a FEND, then the frame.
    CKissDecoder decoder;
    std::vector<std::vector<BYTE>> frames;
    const std::size_t piece = size ? data[0] % 64 + 1 : 1;
    for (std::size_t i = 0; i < size; i += piece)
        decoder.Feed(data + i, static_cast<int>(size - i < piece ? size - i : piece), &frames);
    CString via;
    for (const auto& f : frames) {
        Check(f.size() <= static_cast<std::size_t>(KISS_FRAME_MAX));
        IsTestFrameFrom(f, source, &via);
    }
    const BYTE fend = KISS_FEND;
    decoder.Feed(&fend, 1, &frames);
    const std::size_t before = frames.size();
    decoder.Feed(wire, n, &frames);
    Check(frames.size() == before + 1);
    Check(frames.back() == std::vector<BYTE>(frame + 2, frame + TEST_FRAME_SIZE - 1));
    Check(IsTestFrameFrom(frames.back(), source, &via) && via.IsEmpty());
}

void CheckText(const std::uint8_t* data, std::size_t size) {
    const auto* p = reinterpret_cast<const char*>(data);
    Check(ToAnsi(FromAnsi(p, size)) == std::string(p, size));
    // Any UTF-16 text becomes one byte a character, '?' where Windows-1252 has none.
    const QString text(reinterpret_cast<const QChar*>(data), static_cast<qsizetype>(size / 2));
    Check(ToAnsi(text).size() == static_cast<std::size_t>(text.toUcs4().size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckFrame(data, size);
    CheckMonitor(data, size);
    CheckText(data, size);
    return 0;
}
