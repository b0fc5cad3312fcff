// The sub-channel of emulated discs, read as rippers read it: the Q frame of every block with
// READ CD (formatted and raw P-W), checked against what the CUE sheet says (pregaps, indexes,
// hidden audio before track 1, ISRCs, the catalogue, the flags) with a CRC of the test's own;
// READ SUB-CHANNEL after one-block reads on drives without READ CD; and the sub-channel
// imperfections.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "tests/emulator/EmuTest.h"

using namespace emutest;
namespace fs = std::filesystem;

namespace {

int FromBcd(uint8_t v) {
    return (v >> 4) * 10 + (v & 0x0F);
}

// CRC-16 of a Q frame's first ten bytes (x^16 + x^12 + x^5 + 1), as stored on the disc: inverted.
bool CrcGood(const uint8_t* q) {
    uint32_t crc = 0;
    for (int i = 0; i < 10; ++i)
        for (int b = 7; b >= 0; --b) {
            const bool top = ((crc >> 15) & 1) != static_cast<uint32_t>((q[i] >> b) & 1);
            crc = ((crc << 1) & 0xFFFF) ^ (top ? 0x1021 : 0);
        }
    crc ^= 0xFFFF;
    return q[10] == (crc >> 8) && q[11] == (crc & 0xFF);
}

TEST(QFrame, TheTestsCrcKnowsARecordedFrame) {
    // A lead-in frame as a disc carries it, CRC E3 74.
    const uint8_t q[12] = {0x01, 0x00, 0xA0, 0x98, 0x06, 0x12, 0x00, 0x01, 0x00, 0x00, 0xE3, 0x74};
    EXPECT_TRUE(CrcGood(q));
    uint8_t bad[12];
    std::copy(q, q + 12, bad);
    bad[3] ^= 0x01;
    EXPECT_FALSE(CrcGood(bad));
}

// READ CD of one block with only the sub-channel: 2 formatted Q (16 bytes), 1 raw P-W (96).
std::vector<uint8_t> ReadCdSub(uint32_t block, uint32_t count, uint8_t sub, uint8_t fields = 0) {
    std::vector<uint8_t> cdb = ReadCd(block, count, 0, fields);
    cdb[10] = sub;
    return cdb;
}

// The Q frame of raw P-W: bit 6 of the 96 bytes; and whether P is set throughout.
std::vector<uint8_t> QOfRaw(const uint8_t* pw, bool& p, bool& pMixed) {
    std::vector<uint8_t> q(12, 0);
    int pCount = 0;
    for (int i = 0; i < 96; ++i) {
        if (pw[i] & 0x40)
            q[static_cast<size_t>(i / 8)] |= static_cast<uint8_t>(0x80 >> (i % 8));
        pCount += (pw[i] & 0x80) ? 1 : 0;
        EXPECT_EQ(pw[i] & 0x3F, 0) << "R to W carry nothing";
    }
    p = pCount == 96;
    pMixed = pCount != 0 && pCount != 96;
    return q;
}

// Where an index begins, in disc blocks.
struct Mark {
    int track, index;
    int32_t block;
};

struct SheetRow {
    const char* name;
    const char* sheet;
    std::vector<std::pair<const char*, int32_t>> files;  // name, blocks (zeros)
    std::vector<Mark> marks;                             // every index start, in order
    int32_t leadOut;
    std::vector<uint8_t> controls;     // the TOC's control nibble per track
    std::map<int, std::string> isrcs;  // by track
    std::string catalogue;
};

const SheetRow kSheets[] = {
    {"pregaps-indexes-isrcs-flags",
     "CATALOG 0724384260927\nFILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    ISRC GBAYE6700001\n"
     "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    FLAGS PRE DCP\n    ISRC gbaye6700002\n"
     "    INDEX 00 00:10:00\n    INDEX 01 00:12:00\n    INDEX 02 00:20:00\n  TRACK 03 AUDIO\n"
     "    FLAGS 4CH\n    PREGAP 00:01:00\n    INDEX 01 00:30:00\n  TRACK 04 AUDIO\n"
     "    INDEX 01 00:40:00\n",
     {{"disc.bin", 4000}},
     {{1, 0, -150},
      {1, 1, 0},
      {2, 0, 750},
      {2, 1, 900},
      {2, 2, 1500},
      {3, 0, 2250},
      {3, 1, 2325},
      {4, 1, 3075}},
     4075,
     {0x00, 0x03, 0x08, 0x00},
     {{1, "GBAYE6700001"}, {2, "GBAYE6700002"}},
     "0724384260927"},
    // A hidden track: audio before track 1's INDEX 01, then a track with its pregap at the start
    // of its own file.
    {"hidden-track",
     "FILE \"htoa.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:20:00\n"
     "FILE \"t2.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n",
     {{"htoa.bin", 3000}, {"t2.bin", 1000}},
     {{1, 0, -150}, {1, 1, 1500}, {2, 0, 3000}, {2, 1, 3150}},
     4000,
     {0, 0},
     {},
     ""},
    // Gaps as rippers cut files: INDEX 00 at the end of one file and INDEX 01 at the start of the
    // next; file audio before INDEX 01 without an INDEX 00; a data track first.
    {"gaps-across-files",
     "FILE \"d.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
     "    INDEX 00 00:08:00\nFILE \"b.bin\" BINARY\n    INDEX 01 00:00:00\nFILE \"c.bin\" BINARY\n"
     "  TRACK 03 AUDIO\n    INDEX 01 00:01:00\n",
     {{"d.bin", 700}, {"b.bin", 500}, {"c.bin", 300}},
     {{1, 0, -150}, {1, 1, 0}, {2, 0, 600}, {2, 1, 700}, {3, 0, 1200}, {3, 1, 1275}},
     1500,
     {0x04, 0, 0},
     {},
     ""},
};

class SubChannelImages : public TempDirTest {
  protected:
    std::string Make(const SheetRow& row) {
        const fs::path folder = dir_ / row.name;
        fs::create_directories(folder);
        for (const auto& [name, blocks] : row.files) {
            std::ofstream(folder / name).close();
            fs::resize_file(folder / name, static_cast<uintmax_t>(blocks) * 2352);
        }
        std::ofstream(folder / "image.cue") << row.sheet;
        return (folder / "image.cue").string();
    }
};

// What the Q position frame of `block` must say by the row's marks.
struct Expected {
    int track, index;
    int64_t relative;  // blocks from INDEX 01, negative in a pregap
    uint8_t control;
};
Expected Expect(const SheetRow& row, int32_t block) {
    if (block >= row.leadOut)
        return {0xAA, 1, block - row.leadOut, row.controls.back()};
    const Mark* at = &row.marks.front();
    for (const Mark& m : row.marks)
        if (m.block <= block)
            at = &m;
    int32_t one = 0;
    for (const Mark& m : row.marks)
        if (m.track == at->track && m.index == 1)
            one = m.block;
    return {at->track, at->index, block - one, row.controls[static_cast<size_t>(at->track - 1)]};
}

// The position a Q frame gives: track, index, relative (in a pregap counting down to 00:00:00
// on its last block) and absolute time.
void CheckPosition(const SheetRow& row, int32_t block, const uint8_t* q) {
    const Expected e = Expect(row, block);
    SCOPED_TRACE("block " + std::to_string(block));
    EXPECT_EQ(q[0] & 0x0F, 1);
    EXPECT_EQ(q[0] >> 4, e.control);
    EXPECT_EQ(q[1] == 0xAA ? 0xAA : FromBcd(q[1]), e.track);
    EXPECT_EQ(FromBcd(q[2]), e.index);
    const int64_t shown = (FromBcd(q[3]) * 60 + FromBcd(q[4])) * 75 + FromBcd(q[5]);
    EXPECT_EQ(shown, e.relative < 0 ? -e.relative - 1 : e.relative);
    EXPECT_EQ(q[6], 0);
    EXPECT_EQ((FromBcd(q[7]) * 60 + FromBcd(q[8])) * 75 + FromBcd(q[9]), block + 150);
}

std::string DecodeIsrc(const uint8_t* q) {
    uint64_t bits = 0;
    for (int k = 1; k <= 8; ++k)
        bits = bits << 8 | q[k];
    std::string s;
    for (int k = 0; k < 5; ++k) {
        const int c = static_cast<int>(bits >> (58 - 6 * k)) & 0x3F;
        s += c < 10 ? static_cast<char>('0' + c) : static_cast<char>('A' + c - 0x11);
    }
    EXPECT_EQ((bits >> 32) & 0x03, 0u);
    for (int k = 0; k < 7; ++k)
        s += static_cast<char>('0' + ((bits >> (28 - 4 * k)) & 0x0F));
    EXPECT_EQ(bits & 0x0F, 0u);
    return s;
}

// Every block of each sheet: formatted Q from READ CD, every frame's CRC right, position frames
// saying what the sheet says, catalogue and ISRC frames where and as often as discs carry them;
// raw P-W the same Q with P set in the pauses; the TOC's control bits as FLAGS sets them.
TEST_F(SubChannelImages, EveryBlocksQSaysWhatTheSheetSays) {
    for (const SheetRow& row : kSheets) {
        SCOPED_TRACE(row.name);
        Drive d("mmc:" + Make(row));
        ASSERT_TRUE(d.operator->());

        Result toc = d.In(ReadToc(804), 804);
        ASSERT_TRUE(toc.Good()) << toc.Sense();
        for (size_t t = 0; t < row.controls.size(); ++t)
            EXPECT_EQ(toc.data[4 + 8 * t + 1], 0x10 | row.controls[t]) << "track " << t + 1;

        std::vector<char> kind(static_cast<size_t>(row.leadOut), 'p');  // p, c(atalogue), i(src)
        for (int32_t b = 0; b < row.leadOut; ++b) {
            Result r = d.In(ReadCdSub(static_cast<uint32_t>(b), 1, 2), 16);
            ASSERT_TRUE(r.Good()) << "block " << b << ": " << r.Sense();
            ASSERT_EQ(r.data.size(), 16u);
            const uint8_t* q = r.data.data();
            ASSERT_TRUE(CrcGood(q)) << "block " << b;
            EXPECT_EQ(std::vector<uint8_t>(q + 12, q + 16), std::vector<uint8_t>(4, 0));
            const Expected e = Expect(row, b);
            if ((q[0] & 0x0F) == 2) {
                kind[static_cast<size_t>(b)] = 'c';
                std::string digits;
                for (int k = 0; k < 13; ++k)
                    digits += static_cast<char>('0' + ((q[1 + k / 2] >> (k % 2 ? 0 : 4)) & 0x0F));
                EXPECT_EQ(digits, row.catalogue) << "block " << b;
                EXPECT_EQ(q[7] & 0x0F, 0);
                EXPECT_EQ(q[8], 0);
                EXPECT_EQ(FromBcd(q[9]), (b + 150) % 75) << "AFRAME of block " << b;
            } else if ((q[0] & 0x0F) == 3) {
                kind[static_cast<size_t>(b)] = 'i';
                EXPECT_GE(e.index, 1) << "no ISRC in a pregap: block " << b;
                EXPECT_EQ(DecodeIsrc(q), row.isrcs.at(e.track)) << "block " << b;
                EXPECT_EQ(FromBcd(q[9]), (b + 150) % 75) << "AFRAME of block " << b;
            } else {
                CheckPosition(row, b, q);
            }
            if (b % 97 == 0 || b + 1 == row.leadOut) {
                // Raw P-W: the same Q, P set in pauses (track 1's start and every INDEX 00).
                Result raw = d.In(ReadCdSub(static_cast<uint32_t>(b), 1, 1), 96);
                ASSERT_EQ(raw.data.size(), 96u);
                bool p = false, mixed = false;
                EXPECT_EQ(QOfRaw(raw.data.data(), p, mixed), std::vector<uint8_t>(q, q + 12));
                EXPECT_FALSE(mixed);
                EXPECT_EQ(p, e.index == 0) << "block " << b;
            }
        }
        // As discs carry them: the catalogue in one frame of every 100 throughout, an ISRC in one
        // of every 100 inside a track that has one (from INDEX 01), nothing else but positions.
        for (int32_t b = 0; b + 100 <= row.leadOut; ++b) {
            const auto from = kind.begin() + b, to = from + 100;
            EXPECT_EQ(std::count(from, to, 'c'), row.catalogue.empty() ? 0 : 1) << "from " << b;
            const Expected first = Expect(row, b), last = Expect(row, b + 99);
            const bool isrcTrack =
                row.isrcs.count(first.track) && first.track == last.track && first.index >= 1;
            if (isrcTrack) {
                EXPECT_EQ(std::count(from, to, 'i'), 1) << "from " << b;
            }
        }
        for (int32_t b = 0; b < row.leadOut; ++b) {
            if (kind[static_cast<size_t>(b)] == 'i') {
                EXPECT_TRUE(row.isrcs.count(Expect(row, b).track)) << "block " << b;
            }
        }

        // A read of several blocks: each block's 2352 bytes, then its 16 bytes of Q.
        const int32_t probe = row.marks[2].block - 3;
        const bool data = row.controls[0] & 0x04;  // the probe lies in a data track's span
        Result many =
            d.In(ReadCdSub(static_cast<uint32_t>(probe), 6, 2, data ? 0xF8 : 0x10), 6 * 2368);
        ASSERT_TRUE(many.Good()) << many.Sense();
        ASSERT_EQ(many.data.size(), 6u * 2368);
        for (int i = 0; i < 6; ++i) {
            const uint8_t* q = many.data.data() + i * 2368 + 2352;
            Result one = d.In(ReadCdSub(static_cast<uint32_t>(probe + i), 1, 2), 16);
            EXPECT_EQ(std::vector<uint8_t>(q, q + 16), one.data) << "block " << probe + i;
        }
    }
}

// READ SUB-CHANNEL after a read of one block reports that block's position, on drives without
// READ CD as on current ones; the catalogue and ISRCs come from the disc.
TEST_F(SubChannelImages, ReadSubChannelReportsTheBlockLastRead) {
    const SheetRow& row = kSheets[0];
    const std::string cue = Make(row);
    for (const char* model : {"sony561", "toshiba3401", "nec500", "mmc"}) {
        SCOPED_TRACE(model);
        Drive d(std::string(model) + ":" + cue);
        Drive q("mmc:" + cue);  // to see the frame each block carries
        // Reads as each model reads audio.
        auto read = [&](int32_t block) {
            if (std::string(model) == "mmc")
                return d.In(ReadCd(static_cast<uint32_t>(block), 1), 2352);
            if (std::string(model) == "sony561")
                return d.In(SonyRead(block, 1), 2352);
            if (std::string(model) == "toshiba3401") {
                std::vector<uint8_t> sel = {0, 0, 0, 8, 0x82, 0, 0, 0, 0, 0, 0x09, 0x30};
                d.Out(ModeSelect6(12, 0x10), sel);
                return d.In(LbaCdb(0x28, static_cast<uint32_t>(block), 1), 2352);
            }
            std::vector<uint8_t> page = {0, 0, 0, 0, 0x0F, 6, 0x20, 0, 0, 0, 0, 0};
            d.Out({0xC5, 0x10, 0, 0, 0, 0, 0, 0, 12, 0}, page);
            return d.In(
                {0xD4, 0, static_cast<uint8_t>(block >> 24), static_cast<uint8_t>(block >> 16),
                 static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block), 0, 0, 1, 0},
                2352);
        };
        // Among them a catalogue frame's block (875) and an ISRC frame's (1125).
        for (int32_t block :
             {0, 749, 750, 875, 899, 900, 1125, 1200, 1499, 1500, 2250, 2324, 2325, 4074}) {
            SCOPED_TRACE("block " + std::to_string(block));
            ASSERT_TRUE(read(block).Good());
            // A block whose own frame carries a code reports the position of the one before.
            const Result own = q.In(ReadCdSub(static_cast<uint32_t>(block), 1, 2), 16);
            const int32_t shown = (own.data[0] & 0x0F) == 1 ? block : block - 1;
            const Expected e = Expect(row, shown);
            Result lba = d.In(SubChannel(1, 16), 16);
            ASSERT_TRUE(lba.Good()) << lba.Sense();
            EXPECT_EQ(lba.data[5], 0x10 | e.control);
            EXPECT_EQ(lba.data[6], e.track);
            EXPECT_EQ(lba.data[7], e.index);
            EXPECT_EQ(static_cast<int32_t>(Be32(&lba.data[8])), shown);
            EXPECT_EQ(static_cast<int32_t>(Be32(&lba.data[12])), e.relative);
            std::vector<uint8_t> msfCdb = SubChannel(1, 16);
            msfCdb[1] = 0x02;
            Result msf = d.In(msfCdb, 16);
            auto m = Msf(shown);
            EXPECT_EQ(std::vector<uint8_t>(msf.data.begin() + 9, msf.data.begin() + 12), m);
            // In MSF form the frame's own count, down to 00:00:00 on a pregap's last block.
            const int64_t r = e.relative < 0 ? -e.relative - 1 : e.relative;
            EXPECT_EQ(msf.data[13] * 4500 + msf.data[14] * 75 + msf.data[15], r);
        }
        // The blocks before track 1 count as its pause, from the disc's start.
        if (std::string(model) == "sony561") {
            ASSERT_TRUE(d.In(SonyRead(-150, 1), 2352).Good());
            Result r = d.In(SubChannel(1, 16), 16);
            EXPECT_EQ(r.data[6], 1);
            EXPECT_EQ(r.data[7], 0);
            EXPECT_EQ(static_cast<int32_t>(Be32(&r.data[8])), -150);
            EXPECT_EQ(static_cast<int32_t>(Be32(&r.data[12])), -150);
        }

        // The catalogue, with the frame of a catalogue Q frame; the ISRCs by track.
        Result mcn = d.In(SubChannel(2, 24), 24);
        ASSERT_TRUE(mcn.Good());
        EXPECT_EQ(mcn.data[8], 0x80);
        EXPECT_EQ(std::string(mcn.data.begin() + 9, mcn.data.begin() + 22), row.catalogue);
        EXPECT_EQ(mcn.data[22], 0);
        for (uint8_t track = 1; track <= 4; ++track) {
            Result isrc = d.In(SubChannel(3, 24, track), 24);
            ASSERT_TRUE(isrc.Good());
            EXPECT_EQ(isrc.data[6], track);
            const auto known = row.isrcs.find(track);
            if (known == row.isrcs.end()) {
                EXPECT_EQ(isrc.data[8], 0) << "track " << int{track};
                continue;
            }
            EXPECT_EQ(isrc.data[8], 0x80);
            EXPECT_EQ(isrc.data[5] >> 4, 3);
            EXPECT_EQ(std::string(isrc.data.begin() + 9, isrc.data.begin() + 21), known->second);
            EXPECT_EQ(isrc.data[21], 0);
            // The frame it was found in carries it.
            bool found = false;
            for (int32_t b = 0; b < row.leadOut && !found; ++b)
                if ((b + 150) % 75 == isrc.data[22]) {
                    Result f = q.In(ReadCdSub(static_cast<uint32_t>(b), 1, 2), 16);
                    found = (f.data[0] & 0x0F) == 3 && Expect(row, b).track == track;
                }
            EXPECT_TRUE(found) << "track " << int{track};
        }
        // All of the Q sub-channel at once: position, catalogue and the current track's ISRC.
        ASSERT_TRUE(read(1000).Good());
        Result all = d.In(SubChannel(0, 48), 48);
        ASSERT_TRUE(all.Good());
        EXPECT_EQ(all.data[6], 2);
        EXPECT_EQ(std::string(all.data.begin() + 17, all.data.begin() + 30), row.catalogue);
        EXPECT_EQ(all.data[32], 0x80);
        EXPECT_EQ(std::string(all.data.begin() + 33, all.data.begin() + 45), "GBAYE6700002");
    }
}

// The demo disc's sub-channel leaves its audio and table of contents alone: each pregap is digital
// silence at the end of the track before, ISRCs on all but the quiet tracks.
TEST(DemoSubChannel, PregapsAreTheSilenceBeforeEachTrack) {
    Drive d("mmc:demo");
    const std::shared_ptr<emu::Disc> demo = emu::MakeDemoDisc(emu::DemoKind::Audio);
    const emu::DiscLayout& l = demo->Layout();
    for (size_t i = 1; i < l.tracks.size(); ++i) {
        const emu::DiscTrack& t = l.tracks[i];
        SCOPED_TRACE("track " + std::to_string(t.number));
        ASSERT_GT(t.pregap, 0);
        const std::vector<uint8_t> gap =
            DiscBytes(*demo, (t.start - t.pregap) * 588LL, static_cast<uint32_t>(t.pregap) * 588);
        EXPECT_TRUE(std::all_of(gap.begin(), gap.end(), [](uint8_t v) { return v == 0; }));
        // INDEX 00 from the first block of the gap, INDEX 01 from the track's start.
        for (int32_t b : {t.start - t.pregap - 1, t.start - t.pregap, t.start - 1, t.start}) {
            Result r = d.In(ReadCdSub(static_cast<uint32_t>(b), 1, 2), 16);
            ASSERT_TRUE(r.Good());
            if ((r.data[0] & 0x0F) != 1)
                continue;
            const bool inGap = b >= t.start - t.pregap && b < t.start;
            EXPECT_EQ(FromBcd(r.data[1]), inGap || b >= t.start ? t.number : t.number - 1);
            EXPECT_EQ(FromBcd(r.data[2]) == 0, inGap) << "block " << b;
        }
        Result isrc = d.In(SubChannel(3, 24, t.number), 24);
        EXPECT_EQ(isrc.data[8] & 0x80, i % 7 == 2 ? 0 : 0x80);
    }
}

// The sub-channel's imperfections, each against an exact drive on the same disc.
TEST_F(SubChannelImages, ImperfectionsOfTheSubChannel) {
    const std::string cue = Make(kSheets[0]);
    Drive exact("mmc:" + cue);
    auto frame = [](Drive& d, int32_t block) {
        return d.In(ReadCdSub(static_cast<uint32_t>(block), 1, 2), 16).data;
    };

    // Bad CRCs at a rate: a tenth of the frames, each one bit off the true frame; the same frames
    // for the same seed.
    for (uint64_t seed : {1u, 2u}) {
        Drive bad("mmc:" + cue + ",q-crc-rate=0.1,seed=" + std::to_string(seed));
        Drive again("mmc:" + cue + ",q-crc-rate=0.1,seed=" + std::to_string(seed));
        int failed = 0;
        for (int32_t b = 0; b < 3000; ++b) {
            const std::vector<uint8_t> got = frame(bad, b), want = frame(exact, b);
            ASSERT_EQ(got, frame(again, b)) << "block " << b;
            if (CrcGood(got.data())) {
                EXPECT_EQ(got, want) << "block " << b;
                continue;
            }
            ++failed;
            int bits = 0;
            for (size_t k = 0; k < 12; ++k)
                bits += __builtin_popcount(got[k] ^ want[k]);
            EXPECT_EQ(bits, 1) << "block " << b;
        }
        EXPECT_GT(failed, 250);  // 300 expected
        EXPECT_LT(failed, 350);
    }

    // Q two blocks ahead of the audio: READ CD's frame with block b is block b + 2's, and so is
    // READ SUB-CHANNEL's position after reading b.
    Drive ahead("mmc:" + cue + ",q-ahead=2");
    for (int32_t b : {740, 748, 898, 1000, 1498}) {
        EXPECT_EQ(frame(ahead, b), frame(exact, b + 2)) << "block " << b;
        Result audio = ahead.In(ReadCd(static_cast<uint32_t>(b), 1), 2352);
        EXPECT_EQ(audio.data, exact.In(ReadCd(static_cast<uint32_t>(b), 1), 2352).data);
    }
    Drive behind("mmc:" + cue + ",q-ahead=-3");
    EXPECT_EQ(frame(behind, 903), frame(exact, 900));
    ASSERT_TRUE(ahead.In(ReadCd(1000, 1), 2352).Good());
    EXPECT_EQ(Be32(&ahead.In(SubChannel(1, 16), 16).data[8]), 1002u);

    // A positioning error moves the data and its sub-channel together: Q tells where the drive
    // really read.
    Drive jitter("mmc:" + cue + ",jitter=3..3");
    EXPECT_EQ(frame(jitter, 1000), frame(exact, 1003));

    // A drive that returns no sub-channel with READ CD still reports it through READ SUB-CHANNEL
    // and says so in its capabilities page.
    Drive none("mmc:" + cue + ",readcd-sub=off");
    EXPECT_EQ(none.In(ReadCdSub(1000, 1, 2), 16).Sense(), "5/24");
    EXPECT_EQ(none.In(ReadCdSub(1000, 1, 1, 0x10), 2448).Sense(), "5/24");
    ASSERT_TRUE(none.In(ReadCd(1000, 1), 2352).Good());
    EXPECT_EQ(Be32(&none.In(SubChannel(1, 16), 16).data[8]), 1000u);
    EXPECT_EQ(ReadCapabilities(exact) & 0x04, 0x04);
    EXPECT_EQ(ReadCapabilities(none) & 0x04, 0);
    // Corrected R-W and the reserved selections are not offered.
    for (uint8_t sub : {3, 4, 5})
        EXPECT_EQ(exact.In(ReadCdSub(1000, 1, sub), 96).Sense(), "5/24") << int{sub};
}

// A drive that cannot read a hidden track fails with MEDIUM ERROR on every block before track
// 1's INDEX 01 and reads the rest.
TEST_F(SubChannelImages, AnUnreadableHiddenTrack) {
    const std::string cue = Make(kSheets[1]);
    for (const char* model : {"mmc", "sony561"}) {
        SCOPED_TRACE(model);
        Drive d(std::string(model) + ":" + cue + ",hidden-track=unreadable");
        auto read = [&](int32_t block, uint32_t n) {
            return std::string(model) == "mmc"
                       ? d.In(ReadCd(static_cast<uint32_t>(block), n), n * 2352)
                       : d.In(SonyRead(block, n), n * 2352);
        };
        for (int32_t b : {0, 700, 1499}) {
            Result r = read(b, 1);
            EXPECT_EQ(r.Sense(), "3/11") << "block " << b;
            EXPECT_EQ(Be32(r.sense + 3), static_cast<uint32_t>(b));
        }
        Result across = read(1495, 10);
        EXPECT_EQ(across.Sense(), "3/11");
        EXPECT_EQ(Be32(across.sense + 3), 1495u);
        EXPECT_TRUE(read(1500, 10).Good());
        EXPECT_TRUE(read(3100, 10).Good());
        // Without the key the same blocks read.
        Drive readable(std::string(model) + ":" + cue);
        EXPECT_TRUE((std::string(model) == "mmc" ? readable.In(ReadCd(0, 1), 2352)
                                                 : readable.In(SonyRead(0, 1), 2352))
                        .Good());
    }
}

}  // namespace
