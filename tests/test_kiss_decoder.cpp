// SPDX-License-Identifier: GPL-3.0-or-later
// What a monitor passes up, decoded: KISS frames from any bytes in any pieces, and the test
// frame told from every near miss.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "KissDecoder.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes Address(const std::string& call, int ssid, bool last, bool repeated = false) {
    Bytes a;
    const std::string padded = (call + "      ").substr(0, 6);
    for (const char c : padded) a.push_back(static_cast<BYTE>(static_cast<BYTE>(c) << 1));
    a.push_back(static_cast<BYTE>(0x60 | ssid << 1 | (repeated ? 0x80 : 0) | (last ? 1 : 0)));
    return a;
}

// An AX.25 UI frame (without KISS) from source to dest through the digipeaters given.
Bytes Ui(const std::string& source, const std::vector<std::pair<std::string, bool>>& via = {}, const std::string& dest = "TEST",
         BYTE control = 0x03, BYTE pid = 0xF0, const std::string& text = "This is a test.", int sourceSsid = 0) {
    Bytes f = Address(dest, 0, false);
    const Bytes s = Address(source, sourceSsid, via.empty());
    f.insert(f.end(), s.begin(), s.end());
    for (std::size_t i = 0; i < via.size(); i++) {
        const Bytes d = Address(via[i].first, via[i].first == "WIDE1" ? 1 : 0, i + 1 == via.size(), via[i].second);
        f.insert(f.end(), d.begin(), d.end());
    }
    f.push_back(control);
    f.push_back(pid);
    f.insert(f.end(), text.begin(), text.end());
    return f;
}

Bytes Kiss(const Bytes& frame, int port = 0) {
    Bytes out{KISS_FEND, static_cast<BYTE>(port << 4)};
    for (const BYTE b : frame) {
        if (b == KISS_FEND) out.insert(out.end(), {KISS_FESC, KISS_TFEND});
        else if (b == KISS_FESC) out.insert(out.end(), {KISS_FESC, KISS_TFESC});
        else out.push_back(b);
    }
    out.push_back(KISS_FEND);
    return out;
}

std::vector<Bytes> Decode(const Bytes& bytes, std::size_t piece) {
    CKissDecoder decoder;
    std::vector<Bytes> frames;
    for (std::size_t i = 0; i < bytes.size(); i += piece)
        decoder.Feed(bytes.data() + i, static_cast<int>(std::min(piece, bytes.size() - i)), &frames);
    return frames;
}

BYTE Source(const std::string& call, int i) { return static_cast<BYTE>(static_cast<BYTE>((call + "      ")[i]) << 1); }

}  // namespace

TEST(KissDecoder, FramesComeOutWhateverThePiecesAndTheBytesAround) {
    const Bytes a = Ui("N0NE"), b = Ui("W1AW", {{"DIGI", true}});
    Bytes escaped = Ui("N0NE");
    escaped.back() = KISS_FEND;  // a FEND and a FESC inside, transposed on the line
    escaped.push_back(KISS_FESC);
    Bytes stream = {0x41, 0x42, KISS_FESC};  // garbage before the first FEND
    for (const Bytes& k : {Kiss(a), Kiss(b, 7), Kiss(escaped)}) stream.insert(stream.end(), k.begin(), k.end());
    stream.insert(stream.end(), {KISS_FEND, KISS_FEND, 0x01, 0x19, KISS_FEND});  // empty frames, a TXDELAY command
    stream.insert(stream.end(), {0x00, 0x55, KISS_FESC, 0x55, 0x66, KISS_FEND});  // an escape that means nothing
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, stream.size()})
        EXPECT_EQ(Decode(stream, piece), (std::vector<Bytes>{a, b, escaped})) << piece;
}

TEST(KissDecoder, ARunLongerThanAFrameIsDroppedAndTheNextFrameStillComes) {
    Bytes stream = {KISS_FEND, 0x00};
    std::mt19937 rng(31);
    for (int i = 0; i < 1 << 20; i++) stream.push_back(static_cast<BYTE>(rng() % 0xB0));  // no FEND, no FESC
    const Bytes ours = Kiss(Ui("N0NE"));
    stream.insert(stream.end(), ours.begin(), ours.end());
    EXPECT_EQ(Decode(stream, 4096), (std::vector<Bytes>{Ui("N0NE")}));
}

TEST(KissDecoder, RandomBytesNeverBreakIt) {
    std::mt19937 rng(26);
    Bytes stream;
    for (int i = 0; i < 1 << 20; i++) stream.push_back(static_cast<BYTE>(rng()));
    for (const Bytes& f : Decode(stream, 333)) EXPECT_LE(f.size(), static_cast<std::size_t>(KISS_FRAME_MAX));
}

TEST(TestFrameHeard, OursAndEveryNearMiss) {
    const std::string call = "N0NE  ";
    BYTE source[CALLSIGN_LENGTH];
    for (int i = 0; i < CALLSIGN_LENGTH; i++) source[i] = Source(call, i);
    Bytes truncated = Ui("N0NE");
    truncated.pop_back();
    Bytes openAddress = Ui("N0NE");
    openAddress[13] &= 0xFE;  // no address ends the field
    const struct {
        const char* name;
        Bytes frame;
        bool ours;
        std::string via;
    } cases[] = {
        {"direct", Ui("N0NE"), true, ""},
        {"poll bit", Ui("N0NE", {}, "TEST", 0x13), true, ""},
        {"repeated by the last digipeater", Ui("N0NE", {{"WIDE1", true}, {"DIGI", true}}), true, "DIGI"},
        {"repeated by the first only", Ui("N0NE", {{"WIDE1", true}, {"DIGI", false}}), true, "WIDE1-1"},
        {"a path not yet repeated", Ui("N0NE", {{"DIGI", false}}), true, ""},
        {"another case", Ui("n0ne"), false, ""},
        {"another station", Ui("N0NF"), false, ""},
        {"three characters of ours", Ui("N0N"), false, ""},
        {"another SSID", Ui("N0NE", {}, "TEST", 0x03, 0xF0, "This is a test.", 1), false, ""},
        {"another destination", Ui("N0NE", {}, "CQ"), false, ""},
        {"not UI", Ui("N0NE", {}, "TEST", 0x00), false, ""},
        {"another PID", Ui("N0NE", {}, "TEST", 0x03, 0xCF), false, ""},
        {"another text", Ui("N0NE", {}, "TEST", 0x03, 0xF0, "This is a test!"), false, ""},
        {"more text", Ui("N0NE", {}, "TEST", 0x03, 0xF0, "This is a test.."), false, ""},
        {"truncated", truncated, false, ""},
        {"an address field with no end", openAddress, false, ""},
        {"empty", Bytes{}, false, ""},
        {"nine digipeaters", Ui("N0NE", std::vector<std::pair<std::string, bool>>(9, {"DIGI", true})), false, ""},
    };
    for (const auto& c : cases) {
        CString via = "unchanged";
        EXPECT_EQ(IsTestFrameFrom(c.frame, source, &via), c.ours ? TRUE : FALSE) << c.name;
        if (c.ours) {
            EXPECT_STREQ(static_cast<LPCSTR>(via), c.via.c_str()) << c.name;
        }
    }
}
