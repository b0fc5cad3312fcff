// CUE images as people keep them: a table of sheets over files the test makes (BIN, MOTOROLA,
// WAVE, FLAC, one file per track, pregaps in the files and generated, data tracks of every mode,
// two sessions, hidden audio before track 1, names in another case). For each, the drive's table
// of contents and the bytes of every track are checked against what the files hold; where
// libcdio reads the image too, cd-paranoia's rip of each track must equal Trell's.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "emulator/disc/CueImage.h"
#include "tests/emulator/EmuTest.h"

using namespace emutest;
namespace fs = std::filesystem;
using Mode = emu::CueTrackMode;

namespace {

// The bytes of a file part: noise that differs for every tag and position, so that a block
// read from the wrong place, file or byte order never matches.
uint8_t Noise(int tag, int64_t i) {
    uint64_t x = static_cast<uint64_t>(tag) << 40 ^ static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15u;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9u;
    x ^= x >> 29;
    return static_cast<uint8_t>(x >> 24);
}

// WaveExtensible: WAVE_FORMAT_EXTENSIBLE and an odd-sized chunk (with its pad byte) before the
// data, as some rippers write.
// Aiff: big-endian samples; AiffcNone and AiffcSowt: AIFF-C, big- and little-endian.
enum class Kind { Bin, Motorola, Wave, WaveExtensible, Flac, Aiff, AiffcNone, AiffcSowt };

// A stretch of sectors of one mode in a file, or on the disc (tag 0: silence). Audio counts
// in sample frames, data in sectors.
struct Part {
    int tag;
    Mode mode;
    int64_t from, length;
};
Part A(int tag, int64_t fromBlock, int64_t blocks) {
    return {tag, Mode::Audio, fromBlock * 588, blocks * 588};
}
Part Frames(int tag, int64_t from, int64_t frames) {
    return {tag, Mode::Audio, from, frames};
}
Part Z(int64_t blocks) {
    return {0, Mode::Audio, 0, blocks * 588};
}
Part D(int tag, Mode mode, int64_t sectors) {
    return {tag, mode, 0, sectors};
}

struct File {
    const char* path;  // on disk, below the sheet's folder
    Kind kind;
    std::vector<Part> parts;
};

struct Track {
    int32_t start;
    uint8_t control;  // the TOC's control nibble
};

struct Row {
    const char* name;
    const char* sheet;
    std::vector<File> files;
    std::vector<Track> toc;
    int32_t leadOut;
    std::vector<Part> disc;  // every block from 0 to the lead-out
    bool libcdio;            // cd-paranoia reads this image
    int32_t sessionEnd = 0;  // the first session's lead-out on a disc of two sessions
    const char* sheetFile = "image.cue";
};

std::vector<uint8_t> PartBytes(const Part& p) {
    std::vector<uint8_t> v;
    const uint32_t size = emu::CueSectorBytes(p.mode);
    const int64_t unit = p.mode == Mode::Audio ? 4 : size;
    for (int64_t i = p.from * unit; i < (p.from + p.length) * unit; ++i)
        v.push_back(p.tag ? Noise(p.tag, i) : 0);
    return v;
}

uint8_t Bcd(int v) {
    return static_cast<uint8_t>((v / 10) << 4 | (v % 10));
}

// The raw 2352 bytes the disc holds from block 0 to the lead-out.
std::vector<uint8_t> DiscImage(const std::vector<Part>& disc) {
    std::vector<uint8_t> out;
    for (const Part& p : disc) {
        std::vector<uint8_t> bytes = PartBytes(p);
        if (p.mode == Mode::Audio || p.mode == Mode::Mode1Raw || p.mode == Mode::Mode2Raw) {
            out.insert(out.end(), bytes.begin(), bytes.end());
            continue;
        }
        const uint32_t size = emu::CueSectorBytes(p.mode);
        for (int64_t s = 0; s < p.length; ++s) {
            const int32_t block = static_cast<int32_t>(out.size() / 2352);
            std::vector<uint8_t> sector(2352);
            if (p.mode == Mode::Mode1) {
                emu::BuildMode1Sector(block, bytes.data() + s * size, sector.data());
            } else {
                std::fill(sector.begin() + 1, sector.begin() + 11, 0xFF);
                const int32_t a = block + 150;
                sector[12] = Bcd(a / 4500);
                sector[13] = Bcd(a / 75 % 60);
                sector[14] = Bcd(a % 75);
                sector[15] = 2;
                std::copy(bytes.begin() + s * size, bytes.begin() + (s + 1) * size,
                          sector.begin() + 16);
            }
            out.insert(out.end(), sector.begin(), sector.end());
        }
    }
    return out;
}

void Le(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        s += static_cast<char>(v >> (8 * i));
}

std::string WaveFile(const std::vector<uint8_t>& pcm, bool extensible = false) {
    std::string s = "RIFF";
    Le(s, static_cast<uint32_t>((extensible ? 36 + 24 + 8 + 6 : 36) + pcm.size()), 4);
    s += "WAVEfmt ";
    Le(s, extensible ? 40 : 16, 4);
    Le(s, extensible ? 0xFFFE : 1, 2);
    Le(s, 2, 2);
    Le(s, 44100, 4);
    Le(s, 44100 * 4, 4);
    Le(s, 4, 2);
    Le(s, 16, 2);
    if (extensible) {
        Le(s, 22, 2);  // extension size
        Le(s, 16, 2);  // valid bits
        Le(s, 3, 4);   // front left and right
        s += std::string("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
        s += "LIST";
        Le(s, 5, 4);
        s += std::string("INFOx\0", 6);
    }
    s += "data";
    Le(s, static_cast<uint32_t>(pcm.size()), 4);
    s.append(pcm.begin(), pcm.end());
    return s;
}

void Be(std::string& s, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        s += static_cast<char>(v >> (8 * i));
}

// An AIFF or AIFF-C file of little-endian `pcm`, stored in the byte order its kind names, with
// an SSND offset that moves the samples away from the chunk's start.
std::string AiffFile(std::vector<uint8_t> pcm, Kind kind) {
    if (kind != Kind::AiffcSowt)
        for (size_t i = 0; i + 1 < pcm.size(); i += 2)
            std::swap(pcm[i], pcm[i + 1]);
    const bool aifc = kind != Kind::Aiff;
    std::string comm = "COMM";
    Be(comm, aifc ? 24 : 18, 4);
    Be(comm, 2, 2);
    Be(comm, static_cast<uint32_t>(pcm.size() / 4), 4);
    Be(comm, 16, 2);
    comm += std::string("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10);  // 44100 Hz
    if (aifc) {
        comm += kind == Kind::AiffcSowt ? "sowt" : "NONE";
        comm += std::string("\0\0", 2);  // an empty name, padded
    }
    std::string s = aifc ? "AIFC" : "AIFF";
    if (aifc)
        s += std::string("FVER\0\0\0\x04\xA2\x80\x51\x40", 12);
    s += comm + "SSND";
    Be(s, static_cast<uint32_t>(8 + 4 + pcm.size()), 4);
    Be(s, 4, 4);  // offset
    Be(s, 0, 4);  // block size
    s += std::string(4, '\x77');
    s.append(pcm.begin(), pcm.end());
    std::string form = "FORM";
    Be(form, static_cast<uint32_t>(s.size()), 4);
    return form + s;
}

class CueImages : public TempDirTest {
  protected:
    // Writes the row's files and sheet into a folder of its own; returns the sheet's path.
    std::string Make(const Row& row, const std::string& sheetName = "image.cue") {
        fs::path folder = dir_ / row.name;
        fs::create_directories(folder);
        for (const File& f : row.files) {
            std::vector<uint8_t> bytes;
            for (const Part& p : f.parts) {
                std::vector<uint8_t> b = PartBytes(p);
                bytes.insert(bytes.end(), b.begin(), b.end());
            }
            if (f.kind == Kind::Motorola)
                for (size_t i = 0; i + 1 < bytes.size(); i += 2)
                    std::swap(bytes[i], bytes[i + 1]);
            fs::path path = folder / f.path;
            fs::create_directories(path.parent_path());
            std::ofstream out(f.kind == Kind::Flac ? path.string() + ".wav" : path.string(),
                              std::ios::binary);
            if (f.kind == Kind::Wave || f.kind == Kind::WaveExtensible || f.kind == Kind::Flac)
                out << WaveFile(bytes, f.kind == Kind::WaveExtensible);
            else if (f.kind == Kind::Aiff || f.kind == Kind::AiffcNone || f.kind == Kind::AiffcSowt)
                out << AiffFile(bytes, f.kind);
            else
                out.write(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<std::streamsize>(bytes.size()));
            out.close();
            if (f.kind == Kind::Flac) {
                std::string cmd = "flac --silent --force -o '" + path.string() + "' '" +
                                  path.string() + ".wav' && rm '" + path.string() + ".wav'";
                EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
            }
        }
        fs::path cue = folder / sheetName;
        std::ofstream(cue, std::ios::binary) << row.sheet;
        return cue.string();
    }
};

const Row kRows[] = {
    {"one-bin",
     "REM COMMENT \"made by hand\"\r\nCATALOG 0724384960650\r\nFILE \"disc.bin\" BINARY\r\n"
     "  TRACK 01 AUDIO\r\n    TITLE \"One\"\r\n    PERFORMER \"Someone\"\r\n"
     "    ISRC USABC0000001\r\n    INDEX 01 00:00:00\r\n"
     "  TRACK 02 AUDIO\r\n    FLAGS DCP PRE\r\n    INDEX 00 00:00:30\r\n    INDEX 01 00:00:40\r\n"
     "    INDEX 02 00:00:50\r\n"
     "  TRACK 03 AUDIO\r\n    INDEX 01 00:01:05\r\n",
     {{"disc.bin", Kind::Bin, {A(1, 0, 120)}}},
     {{0, 0}, {40, 3}, {80, 0}},
     120,
     {A(1, 0, 120)},
     true},
    {"one-wave-ending-inside-a-block",
     "FILE \"disc.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "  TRACK 02 AUDIO\n    INDEX 00 00:00:30\n    INDEX 01 00:00:40\n"
     "  TRACK 03 AUDIO\n    INDEX 01 00:01:05\n",
     {{"disc.wav", Kind::Wave, {Frames(2, 0, 120 * 588 + 100)}}},
     {{0, 0}, {40, 0}, {80, 0}},
     121,
     {Frames(2, 0, 120 * 588 + 100), Frames(0, 0, 488)},
     false},
    {"wave-extensible",
     "FILE \"disc.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "  TRACK 02 AUDIO\n    INDEX 01 00:00:12\n",
     {{"disc.wav", Kind::WaveExtensible, {A(34, 0, 20)}}},
     {{0, 0}, {12, 0}},
     20,
     {A(34, 0, 20)},
     false},
    {"one-flac-named-wave",
     "FILE \"disc.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "  TRACK 02 AUDIO\n    INDEX 01 00:00:33\n  TRACK 03 AUDIO\n    INDEX 01 00:00:70\n",
     {{"disc.flac", Kind::Flac, {A(3, 0, 200)}}},
     {{0, 0}, {33, 0}, {70, 0}},
     200,
     {A(3, 0, 200)},
     false},
    // One WAVE file per track, each track's pregap at the end of the file before.
    {"file-per-track-gaps-appended",
     "FILE \"01.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "  TRACK 02 AUDIO\n    INDEX 00 00:00:40\nFILE \"02.wav\" WAVE\n    INDEX 01 00:00:00\n"
     "  TRACK 03 AUDIO\n    INDEX 00 00:00:30\nFILE \"03.wav\" WAVE\n    INDEX 01 00:00:00\n",
     {{"01.wav", Kind::Wave, {A(4, 0, 50)}},
      {"02.wav", Kind::Wave, {A(5, 0, 45)}},
      {"03.wav", Kind::Wave, {A(6, 0, 20)}}},
     {{0, 0}, {50, 0}, {95, 0}},
     115,
     {A(4, 0, 50), A(5, 0, 45), A(6, 0, 20)},
     false},
    // One FLAC file per track, each starting with its track's pregap.
    {"file-per-track-gaps-prepended",
     "FILE \"t1.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "FILE \"t2.flac\" WAVE\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:00:10\n",
     {{"t1.flac", Kind::Flac, {A(7, 0, 40)}}, {"t2.flac", Kind::Flac, {A(8, 0, 30)}}},
     {{0, 0}, {50, 0}},
     70,
     {A(7, 0, 40), A(8, 0, 30)},
     false},
    {"file-per-track-pregap-postgap",
     "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "FILE \"b.bin\" BINARY\n  TRACK 02 AUDIO\n    PREGAP 00:00:20\n    INDEX 01 00:00:00\n"
     "    POSTGAP 00:00:05\nFILE \"c.bin\" BINARY\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n",
     {{"a.bin", Kind::Bin, {A(9, 0, 30)}},
      {"b.bin", Kind::Bin, {A(10, 0, 25)}},
      {"c.bin", Kind::Bin, {A(11, 0, 15)}}},
     {{0, 0}, {50, 0}, {80, 0}},
     95,
     {A(9, 0, 30), Z(20), A(10, 0, 25), Z(5), A(11, 0, 15)},
     false},
    {"motorola",
     "FILE \"disc.bin\" MOTOROLA\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "  TRACK 02 AUDIO\n    INDEX 01 00:00:25\n",
     {{"disc.bin", Kind::Motorola, {A(12, 0, 60)}}},
     {{0, 0}, {25, 0}},
     60,
     {A(12, 0, 60)},
     true},
    {"mode2-data-first",
     "FILE \"mixed.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
     "  TRACK 02 AUDIO\n    INDEX 00 00:00:30\n    INDEX 01 00:00:40\n",
     {{"mixed.bin", Kind::Bin, {D(13, Mode::Mode2Raw, 30), A(14, 0, 60)}}},
     {{0, 4}, {40, 0}},
     90,
     {D(13, Mode::Mode2Raw, 30), A(14, 0, 60)},
     true},
    // Sectors of 2048 and 2336 bytes, in files of their own and before audio in one file.
    {"cooked-data-sectors",
     "FILE \"data.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
     "FILE \"xa.bin\" BINARY\n  TRACK 02 MODE2/2336\n    INDEX 01 00:00:00\n"
     "FILE \"mixed.bin\" BINARY\n  TRACK 03 MODE1/2048\n    INDEX 01 00:00:00\n"
     "  TRACK 04 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:20\n",
     {{"data.iso", Kind::Bin, {D(15, Mode::Mode1, 20)}},
      {"xa.bin", Kind::Bin, {D(16, Mode::Mode2, 10)}},
      {"mixed.bin", Kind::Bin, {D(17, Mode::Mode1, 20), A(18, 0, 30)}}},
     {{0, 4}, {20, 4}, {30, 4}, {200, 0}},
     230,
     {D(15, Mode::Mode1, 20), D(16, Mode::Mode2, 10), D(17, Mode::Mode1, 20), Z(150), A(18, 0, 30)},
     false},
    // An Enhanced CD: the data track in the second session, after the gap between sessions.
    {"second-session-data",
     "FILE \"extra.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "  TRACK 02 AUDIO\n    INDEX 01 00:00:30\nREM SESSION 02\n  TRACK 03 MODE2/2352\n"
     "    INDEX 01 00:00:60\n",
     {{"extra.bin", Kind::Bin, {A(20, 0, 60), D(21, Mode::Mode2Raw, 20)}}},
     {{0, 0}, {30, 0}, {11460, 4}},
     11480,
     {A(20, 0, 60), Z(11400), D(21, Mode::Mode2Raw, 20)},
     true,
     60},
    // The same with the music as a WAVE file and the data track in a file of its own.
    {"second-session-data-file",
     "FILE \"audio.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
     "    INDEX 01 00:00:25\nREM SESSION 02\nFILE \"data.bin\" BINARY\n  TRACK 03 MODE1/2352\n"
     "    INDEX 01 00:00:00\n",
     {{"audio.wav", Kind::Wave, {A(32, 0, 50)}},
      {"data.bin", Kind::Bin, {D(33, Mode::Mode1Raw, 10)}}},
     {{0, 0}, {25, 0}, {11450, 4}},
     11460,
     {A(32, 0, 50), Z(11400), D(33, Mode::Mode1Raw, 10)},
     false,
     50},
    // Audio before track 1's INDEX 01 (hidden track audio), with INDEX 00 and without.
    {"hidden-audio-index-00",
     "FILE \"htoa.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:01:00\n"
     "  TRACK 02 AUDIO\n    INDEX 01 00:01:40\n",
     {{"htoa.bin", Kind::Bin, {A(22, 0, 140)}}},
     {{75, 0}, {115, 0}},
     140,
     {A(22, 0, 140)},
     true},
    {"hidden-audio-no-index-00",
     "FILE \"htoa.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:50\n",
     {{"htoa.wav", Kind::Wave, {A(23, 0, 80)}}},
     {{50, 0}},
     80,
     {A(23, 0, 80)},
     false},
    // As `trell rip` writes them: one file per track, track 1's pregap as PREGAP.
    {"as-trell-rip-writes",
     "CATALOG 1234567890128\nTITLE \"Album\"\nFILE \"01 One.flac\" WAVE\n  TRACK 01 AUDIO\n"
     "    TITLE \"One\"\n    FLAGS DCP\n    PREGAP 00:00:32\n    INDEX 01 00:00:00\n"
     "FILE \"02 Two.flac\" WAVE\n  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:00:00\n",
     {{"01 One.flac", Kind::Flac, {A(27, 0, 30)}}, {"02 Two.flac", Kind::Flac, {A(28, 0, 20)}}},
     {{32, 2}, {62, 0}},
     82,
     {Z(32), A(27, 0, 30), A(28, 0, 20)},
     false},
    // Names as written on systems that ignore case.
    {"names-in-another-case",
     "FILE \"CDDA.BIN\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "FILE \"Track02.WAV\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
     "FILE \"Audio/T3.wav\" WAVE\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n",
     {{"cdda.bin", Kind::Bin, {A(24, 0, 30)}},
      {"track02.wav", Kind::Wave, {A(25, 0, 20)}},
      {"audio/t3.WAV", Kind::Wave, {A(26, 0, 10)}}},
     {{0, 0}, {30, 0}, {50, 0}},
     60,
     {A(24, 0, 30), A(25, 0, 20), A(26, 0, 10)},
     false},
    // As `trell rip --type aiff` writes them, and the AIFF-C byte orders, under a sheet whose
    // extension is in capitals.
    {"aiff-files",
     "FILE \"01.aiff\" AIFF\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "FILE \"02.aifc\" AIFF\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
     "FILE \"03.aifc\" AIFF\n  TRACK 03 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:00:05\n",
     {{"01.aiff", Kind::Aiff, {Frames(35, 0, 30 * 588 + 7)}},
      {"02.aifc", Kind::AiffcNone, {A(36, 0, 20)}},
      {"03.aifc", Kind::AiffcSowt, {A(37, 0, 15)}}},
     {{0, 0}, {31, 0}, {56, 0}},
     66,
     {Frames(35, 0, 30 * 588 + 7), Frames(0, 0, 581), A(36, 0, 20), A(37, 0, 15)},
     false,
     0,
     "ALBUM.CUE"},
    // Folders as Windows rippers separate them, in another case too.
    {"backslash-folders",
     "FILE \"Disc\\Data\\CD.BIN\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
     "FILE \"audio\\t2.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
     {{"disc/data/cd.bin", Kind::Bin, {D(38, Mode::Mode2Raw, 20)}},
      {"audio/t2.wav", Kind::Wave, {A(39, 0, 20)}}},
     {{0, 4}, {20, 0}},
     40,
     {D(38, Mode::Mode2Raw, 20), A(39, 0, 20)},
     false,
     0,
     "image.Cue"},
};

TEST_F(CueImages, TocAndEveryTrackMatchTheFiles) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const std::string cue = Make(row, row.sheetFile);
        const std::vector<uint8_t> disc = DiscImage(row.disc);
        ASSERT_EQ(disc.size(), static_cast<size_t>(row.leadOut) * 2352) << "the row's disc";
        Drive d("mmc:" + cue);
        if (!d.operator->())
            continue;

        Result toc = d.In(ReadToc(804), 804);
        ASSERT_TRUE(toc.Good()) << toc.Sense();
        ASSERT_EQ(toc.data.size(), 4 + 8 * (row.toc.size() + 1));
        EXPECT_EQ(toc.data[2], 1);
        EXPECT_EQ(toc.data[3], row.toc.size());
        for (size_t i = 0; i <= row.toc.size(); ++i) {
            const uint8_t* e = &toc.data[4 + 8 * i];
            if (i == row.toc.size()) {
                EXPECT_EQ(e[2], 0xAA);
                EXPECT_EQ(Be32(e + 4), static_cast<uint32_t>(row.leadOut)) << "lead-out";
            } else {
                EXPECT_EQ(e[1], 0x10 | row.toc[i].control) << "track " << i + 1;
                EXPECT_EQ(Be32(e + 4), static_cast<uint32_t>(row.toc[i].start))
                    << "track " << i + 1;
            }
        }

        // The session information: the first track of the last session.
        Result sessions = d.In({0x43, 0, 1, 0, 0, 0, 0, 0, 12, 0}, 12);
        ASSERT_TRUE(sessions.Good()) << sessions.Sense();
        const size_t last = row.sessionEnd ? row.toc.size() : 1;
        EXPECT_EQ(sessions.data[3], row.sessionEnd ? 2 : 1);
        EXPECT_EQ(sessions.data[6], last);
        EXPECT_EQ(Be32(&sessions.data[8]), static_cast<uint32_t>(row.toc[last - 1].start));

        // Every track, the hidden audio before track 1 included, read as the drive offers it:
        // audio through READ CD's audio type, data as whole raw sectors. Read from the last
        // track back to the first, so that decoders must also seek backwards.
        std::vector<int32_t> bounds = {0};
        for (const Track& t : row.toc)
            if (t.start > 0)
                bounds.push_back(t.start);
        if (row.sessionEnd)
            bounds.push_back(row.sessionEnd);
        bounds.push_back(row.leadOut);
        std::sort(bounds.begin(), bounds.end());
        for (size_t i = bounds.size() - 1; i-- > 0;) {
            if (row.sessionEnd && bounds[i] == row.sessionEnd) {
                // Nothing between the sessions can be read.
                Result r = d.In(ReadCd(bounds[i], 1, 0, 0xF8), 2352);
                EXPECT_EQ(r.Sense(), "5/21") << "block " << bounds[i];
                continue;
            }
            bool data = false;  // before track 1: audio
            for (const Track& t : row.toc)
                if (t.start == bounds[i])
                    data = t.control & 4;
            for (int32_t b = bounds[i]; b < bounds[i + 1]; b += 25) {
                const uint32_t n = static_cast<uint32_t>(std::min(25, bounds[i + 1] - b));
                Result r = d.In(data ? ReadCd(b, n, 0, 0xF8) : ReadCd(b, n, 1, 0x10), n * 2352);
                ASSERT_TRUE(r.Good()) << "block " << b << ": " << r.Sense();
                ASSERT_TRUE(std::equal(r.data.begin(), r.data.end(), disc.begin() + b * 2352LL,
                                       disc.begin() + (b + n) * 2352LL))
                    << "blocks " << b << " to " << b + n - 1;
            }
            // READ(10) of a data track's 2048-byte blocks: the user data after the header of
            // Mode 1 sectors and after the subheader of Mode 2 Form 1 sectors; Mode 2 Form 2
            // sectors are refused as of an illegal mode.
            for (int32_t b = bounds[i]; data && b < bounds[i + 1]; ++b) {
                const uint8_t* sector = disc.data() + b * 2352LL;
                Result r = d.In(LbaCdb(0x28, static_cast<uint32_t>(b), 1), 2048);
                if (sector[15] == 2 && (sector[18] & 0x20)) {
                    EXPECT_EQ(r.Sense(), "5/64") << "Form 2 block " << b;
                    continue;
                }
                ASSERT_TRUE(r.Good()) << "block " << b << ": " << r.Sense();
                const uint8_t* user = sector + (sector[15] == 2 ? 24 : 16);
                ASSERT_TRUE(std::equal(r.data.begin(), r.data.end(), user, user + 2048))
                    << "the user data of block " << b;
            }
        }
    }
}

}  // namespace

namespace {

// Reads that lie partly or wholly before block 0 or after the lead-out, as positioning errors
// make them near either end of an image, deliver silence there and the disc's bytes elsewhere.
TEST_F(CueImages, ReadsOutsideTheDiscAreSilence) {
    const Row row = {"ends",
                     "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                     "  TRACK 02 AUDIO\n    INDEX 01 00:00:30\n",
                     {{"disc.bin", Kind::Bin, {A(30, 0, 60)}}},
                     {},
                     60,
                     {},
                     false};
    const std::string cue = Make(row);
    const std::vector<uint8_t> disc = PartBytes(A(30, 0, 60));
    const struct {
        int drift;  // blocks
        int32_t start;
        uint32_t count;
    } cases[] = {
        {30, 50, 10},    // wholly after the lead-out
        {-30, 0, 10},    // wholly before block 0
        {5, 50, 10},     // across the lead-out
        {-5, 0, 10},     // across block 0
        {-70, 0, 10},    // far before
        {100, 50, 10},   // far after
        {-30, -150, 5},  // the lead-in, read through MSF
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("drift " + std::to_string(c.drift) + " at " + std::to_string(c.start));
        Drive d("sony561:" + cue + ",drift=" + std::to_string(c.drift));
        Result r = d.In(SonyRead(c.start, c.count), c.count * 2352);
        ASSERT_TRUE(r.Good()) << r.Sense();
        ASSERT_EQ(r.data.size(), c.count * 2352);
        for (uint32_t i = 0; i < c.count; ++i) {
            const int64_t b = c.start + c.drift + static_cast<int64_t>(i);
            std::vector<uint8_t> want(2352, 0);
            if (b >= 0 && b < 60)
                want.assign(disc.begin() + b * 2352, disc.begin() + (b + 1) * 2352);
            ASSERT_TRUE(std::equal(want.begin(), want.end(), r.data.begin() + i * 2352))
                << "block " << i << " of the read";
        }
    }

    // The saves that died at either end of an image, through the program.
    const std::string dir = dir_.string();
    for (const std::string& cmd :
         {"'toshiba3401:" + cue + ",jitter=30,shift=500,seed=2' save --tracks 1-2 --type raw '" +
              dir + "/a.raw'",
          "'sony561:" + cue + ",drift=30' save --track 2 '" + dir + "/b.wav'",
          "'mmc:" + cue + ",drift=-40' save --track 1 '" + dir + "/c.wav'"}) {
        const std::string line =
            std::string(TRELL_BIN_DIR) + "/trell --quiet --emulate " + cmd + " >/dev/null 2>&1";
        const int status = std::system(line.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << line << ": died of signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << line;
    }
}

// Faults found only when the files are looked at name the sheet, its line and the fault.
TEST_F(CueImages, OpenErrorsNameTheSheetLineAndFault) {
    const std::vector<uint8_t> noise = PartBytes(A(31, 0, 10));
    std::string mono = WaveFile(noise);
    mono[22] = 1;  // channels
    std::string raw(noise.begin(), noise.end());
    std::string compressed = AiffFile(noise, Kind::AiffcNone);
    compressed.replace(compressed.find("NONE"), 4, "ima4");
    const struct {
        const char* name;
        const char* sheet;
        std::vector<std::pair<const char*, std::string>> files;
        const char* message;
    } cases[] = {
        {"past-the-end",
         "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n"
         "INDEX 01 00:00:20\n",
         {{"a.bin", raw}},
         "image.cue line 4: track 2 starts at 00:00:20, at or beyond the end of a.bin (00:00:10)"},
        {"index-past-the-end",
         "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nINDEX 02 00:00:10\n",
         {{"a.bin", raw}},
         "image.cue line 2: track 1 has INDEX 2 at 00:00:10, at or beyond the end of a.bin"},
        {"index-01-on-the-next-track",
         "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n"
         "INDEX 01 00:00:05\nTRACK 03 AUDIO\nINDEX 00 00:00:05\nINDEX 01 00:00:07\n",
         {{"a.bin", raw}},
         "image.cue line 4: track 2 starts at 00:00:05, where track 3 begins"},
        {"mono-wave",
         "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         {{"a.wav", mono}},
         "holds 44100 Hz 16-bit mono PCM, not the 44100 Hz 16-bit stereo PCM of a CD ("},
        {"mp3-as-wave",
         "REM\nFILE \"a.mp3\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         {{"a.mp3", "ID3\x03" + raw}},
         "a.mp3 is neither a WAVE nor a FLAC file (it looks like MP3, which is not read) ("},
        {"no-data-chunk",
         "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         {{"a.wav", WaveFile(noise).substr(0, 36)}},
         "a.wav has no data chunk ("},
        {"cooked-sectors-cut",
         "FILE \"a.iso\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n",
         {{"a.iso", std::string(2048 * 3 + 100, 'x')}},
         "not a whole number of 2048-byte sectors after track 1 begins"},
        {"two-names-match",
         "FILE \"A.BIN\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         {{"a.bin", raw}, {"A.bin", raw}},
         "could be A.bin or a.bin in"},
        {"outside-the-folder-not-searched",
         "FILE \"../DISC.BIN\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         {{"../disc.bin", raw}},
         "cannot open BIN file"},
        {"data-track-in-aiff",
         "FILE \"a.aiff\" AIFF\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
         {{"a.aiff", AiffFile(noise, Kind::Aiff)}},
         "image.cue line 2: a data track cannot be in an AIFF file"},
        {"compressed-aiff-c",
         "FILE \"a.aifc\" AIFF\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         {{"a.aifc", compressed}},
         "a.aifc is compressed as 'ima4', not the uncompressed PCM of a CD ("},
        {"wave-named-aiff",
         "FILE \"a.wav\" AIFF\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         {{"a.wav", WaveFile(noise)}},
         "a.wav is not an AIFF file (no FORM AIFF or AIFC header) ("},
        {"backslashes-outside-the-folder-not-searched",
         "FILE \"..\\DISC.BIN\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         {{"../disc.bin", raw}},
         "cannot open BIN file"},
        {"backslashes-after-a-drive-letter-not-searched",
         "FILE \"C:\\cd\\a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         {{"C:/cd/a.bin", raw}},
         "cannot open BIN file"},
        {"too-long",
         "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nPREGAP 60:00:00\nINDEX 01 00:00:00\n"
         "POSTGAP 45:00:00\n",
         {{"a.bin", raw}},
         "image.cue: the image is longer than 100 minutes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir_ / "sub" / c.name;
        fs::create_directories(folder);
        for (const auto& [name, bytes] : c.files) {
            fs::create_directories((folder / name).parent_path());
            std::ofstream(folder / name, std::ios::binary) << bytes;
        }
        std::ofstream(folder / "image.cue", std::ios::binary) << c.sheet;
        std::string error;
        EXPECT_FALSE(emu::OpenCueImage((folder / "image.cue").string(), error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_NE(error.find((folder / "image.cue").string()), std::string::npos) << error;
    }
}

}  // namespace

namespace {

// cd-paranoia reads the images libcdio can open (one BIN named like the sheet); its rip of every
// audio track must be Trell's, byte for byte. The byte order is given (-c, -C): the audio is
// noise, from which cd-paranoia would guess it wrongly.
TEST_F(CueImages, CdParanoiaRipsTheSameTracksAsTrell) {
    if (std::system("command -v cd-paranoia >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no cd-paranoia";
    int compared = 0;
    for (const Row& row : kRows) {
        if (!row.libcdio)
            continue;
        SCOPED_TRACE(row.name);
        const std::string bin = row.files.at(0).path;
        const std::string cue = Make(row, fs::path(bin).stem().string() + ".cue");
        for (size_t n = 1; n <= row.toc.size(); ++n) {
            if (row.toc[n - 1].control & 4)
                continue;
            const std::string theirs = (dir_ / "paranoia.wav").string();
            const std::string ours = (dir_ / "trell.raw").string();
            const std::string track = std::to_string(n);
            // libcdio takes a MOTOROLA file's samples as little-endian: -C turns them round.
            const std::string order = row.files[0].kind == Kind::Motorola ? " -C" : " -c";
            const std::string a = "cd-paranoia -d '" + cue + "'" + order + " -Z -w " + track +
                                  " '" + theirs + "' >/dev/null 2>&1";
            const std::string b = std::string(TRELL_BIN_DIR) +
                                  "/trell --quiet --emulate 'mmc:" + cue + "' save --track " +
                                  track + " --type raw '" + ours + "' >/dev/null 2>&1";
            ASSERT_EQ(std::system(a.c_str()), 0) << a;
            ASSERT_EQ(std::system(b.c_str()), 0) << b;
            std::ifstream x(theirs, std::ios::binary), y(ours, std::ios::binary);
            std::vector<uint8_t> p((std::istreambuf_iterator<char>(x)), {});
            std::vector<uint8_t> t((std::istreambuf_iterator<char>(y)), {});
            ASSERT_GT(p.size(), 44u);
            p.erase(p.begin(), p.begin() + 44);
            EXPECT_EQ(p.size(), t.size()) << "track " << n;
            EXPECT_TRUE(p == t) << "track " << n;
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
}

}  // namespace

namespace {

// What a sheet says beside the layout is kept where it was said: names for the disc and for each
// track, ISRCs, indexes with their files, sessions.
TEST(CueSheet, KeepsNamesIndexesAndSessions) {
    const std::string text =
        "\xEF\xBB\xBFPERFORMER \"The Band\"\nTITLE \"Album\"\nFILE \"a.wav\" WAVE\n"
        "  TRACK 01 AUDIO\n    TITLE \"First\"\n    ISRC GBAYE0000351\n    INDEX 01 00:00:00\n"
        "  TRACK 02 AUDIO\n    PERFORMER \"Guest\"\n    INDEX 00 00:10:00\n"
        "FILE \"b.wav\" wave\n    INDEX 01 00:00:00\n    INDEX 02 00:01:00\n"
        "    POSTGAP 00:00:10\nREM SESSION 02\nFILE \"c.bin\" MOTOROLA\n  TRACK 03 MODE2/2336\n"
        "    PREGAP 00:00:20\n    INDEX 01 00:00:00\n";
    emu::CueSheet sheet;
    std::string error;
    ASSERT_TRUE(emu::ParseCueSheet(text, "x.cue", sheet, error)) << error;
    EXPECT_EQ(sheet.title, "Album");
    EXPECT_EQ(sheet.performer, "The Band");
    ASSERT_EQ(sheet.files.size(), 3u);
    EXPECT_EQ(sheet.files[1].type, emu::CueFileType::Wave);
    EXPECT_EQ(sheet.files[2].type, emu::CueFileType::Motorola);
    EXPECT_EQ(sheet.files[2].line, 16);
    ASSERT_EQ(sheet.tracks.size(), 3u);
    const emu::CueTrack &one = sheet.tracks[0], &two = sheet.tracks[1], &three = sheet.tracks[2];
    EXPECT_EQ(one.title, "First");
    EXPECT_EQ(one.performer, "");
    EXPECT_EQ(one.isrc, "GBAYE0000351");
    EXPECT_EQ(two.title, "");
    EXPECT_EQ(two.performer, "Guest");
    ASSERT_EQ(two.indexes.size(), 3u);
    const int want[3][3] = {{0, 0, 750}, {1, 1, 0}, {2, 1, 75}};  // number, file, position
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(two.indexes[i].number, want[i][0]);
        EXPECT_EQ(two.indexes[i].file, static_cast<size_t>(want[i][1]));
        EXPECT_EQ(two.indexes[i].position, want[i][2]);
    }
    EXPECT_EQ(two.postgap, 10);
    EXPECT_EQ(two.session, 1);
    EXPECT_EQ(three.session, 2);
    EXPECT_EQ(three.mode, emu::CueTrackMode::Mode2);
    EXPECT_EQ(three.pregap, 20);
    EXPECT_EQ(three.line, 17);
}

}  // namespace

namespace {

// A FLAC image under a drive whose reads land early and late: the decoder steps back and seeks
// all the time. The copy must be the one the same drive makes of the same audio as a BIN.
TEST_F(CueImages, JitteryCopyOfAFlacImageIsThatOfItsBin) {
    const Row* flac = nullptr;
    for (const Row& row : kRows)
        if (std::string(row.name) == "one-flac-named-wave")
            flac = &row;
    ASSERT_TRUE(flac);
    Row bin = *flac;
    bin.name = "as-bin";
    std::string sheet = flac->sheet;
    sheet.replace(sheet.find("\"disc.flac\" WAVE"), 16, "\"disc.bin\" BINARY");
    bin.sheet = sheet.c_str();
    bin.files[0].path = "disc.bin";
    bin.files[0].kind = Kind::Bin;
    std::vector<std::vector<uint8_t>> copies;
    for (const Row* row : {flac, static_cast<const Row*>(&bin)}) {
        const std::string cue = Make(*row);
        const std::string out = (dir_ / row->name).string() + ".raw";
        const std::string cmd = std::string(TRELL_BIN_DIR) +
                                "/trell --quiet --emulate 'mmc:" + cue +
                                ",jitter=-4..4,shift=-400..400,seed=7' save --tracks 1-3 " +
                                "--type raw '" + out + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::ifstream f(out, std::ios::binary);
        copies.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    EXPECT_EQ(copies[0].size(), 200u * 2352);
    EXPECT_TRUE(copies[0] == copies[1]);
}

}  // namespace
