// Tiny hostile sound files against every reader, from memory and from disk. Whatever the bytes, a
// reader returns (no endless chunk walk), leaves the file as it was, and either fails with the
// right file error or reports data that is really there in a format that can be played.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/disc/CDTime.h"
#include "engine/files/MemBlock.h"
#include "engine/files/ZylAiffFile.h"
#include "engine/files/ZylRawFile.h"
#include "engine/files/ZylVocFile.h"
#include "engine/files/ZylWavFile.h"
#include "tests/support/Bytes.h"

namespace {

constexpr int kAnyFailure = -1;  // the file is unusable; which code says so is open
constexpr int kNoData = -2;      // success or failure, but no playable sample data is claimed

struct HostileCase {
    const char* name;
    ZylFileType type;
    Bytes bytes;
    int code;            // expected general error of Open, or kAnyFailure / kNoData
    uint32_t dataBytes;  // on success: sample bytes reported
    int dataAt;          // on success: file offset of those bytes (-1: not one stretch)
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

// RIFF WAVE images: a format chunk, then what the case adds.
ByteWriter WavFmt(uint32_t channels, uint32_t rate, uint32_t bits, uint32_t fmtLength = 16) {
    ByteWriter b;
    b.Str("fmt ").LE(fmtLength, 4).LE(1, 2).LE(channels, 2).LE(rate, 4);
    b.LE(rate * channels * bits / 8, 4).LE(channels * bits / 8, 2).LE(bits, 2);
    for (uint32_t i = 16; i < fmtLength; ++i)
        b.U8(0);
    return b;
}
ByteWriter Riff(const Bytes& body) {
    return ByteWriter()
        .Str("RIFF")
        .LE(static_cast<uint32_t>(body.size() + 4), 4)
        .Str("WAVE")
        .Raw(body);
}
ByteWriter WavData(uint32_t length, uint32_t present) {
    return ByteWriter().Str("data").LE(length, 4).Samples(present);
}

// AIFF images.
ByteWriter Comm(uint32_t channels, uint32_t rateHigh, uint32_t bits, uint32_t length = 18) {
    ByteWriter b;
    b.Str("COMM")
        .BE(length, 4)
        .BE(channels, 2)
        .BE(0, 4)
        .BE(bits, 2)
        .BE(rateHigh, 4)
        .BE(0, 4)
        .BE(0, 2);
    return b;
}
constexpr uint32_t kAiff44100 = 0x400EAC44;
ByteWriter Form(const Bytes& body, const char* type = "AIFF") {
    return ByteWriter()
        .Str("FORM")
        .BE(static_cast<uint32_t>(body.size() + 4), 4)
        .Str(type)
        .Raw(body);
}
ByteWriter Ssnd(uint32_t length, uint32_t present) {
    return ByteWriter().Str("SSND").BE(length, 4).BE(0, 4).BE(0, 4).Samples(present);
}

// Creative Voice images: the file header, then blocks.
ByteWriter VocHeader(uint32_t version = 0x0114) {
    return ByteWriter()
        .Str("Creative Voice File")
        .U8(0x1A)
        .LE(26, 2)
        .LE(version, 2)
        .LE((~version + 0x1234) & 0xFFFF, 2);
}
ByteWriter Block9(uint32_t length, uint32_t rate, uint32_t bits, uint32_t channels) {
    return ByteWriter().U8(9).LE(length, 3).LE(rate, 4).U8(bits).U8(channels).LE(4, 2).LE(0, 4);
}
ByteWriter Block8(uint32_t timeConstant, uint32_t packing, uint32_t mode) {
    return ByteWriter().U8(8).LE(4, 3).LE(timeConstant, 2).U8(packing).U8(mode);
}

std::vector<HostileCase> Cases() {
    const ZylFileType W = FileTypeWave, A = FileTypeAiff, V = FileTypeVoc, R = FileTypeRaw;
    return {
        // WAVE
        {"wav_empty", W, ByteWriter(), 0, 0, -1},
        {"wav_five_bytes", W, ByteWriter().Str("RIFF").U8(1), 0, 0, -1},
        {"wav_riff_header_only", W, ByteWriter().Str("RIFF").LE(100, 4), ZYL_FILE_EOF, 0, -1},
        {"wav_riff_wave_only", W, ByteWriter().Str("RIFF").LE(4, 4).Str("WAVE"), ZYL_FILE_EOF, 0,
         -1},
        {"wav_other_form", W, ByteWriter().Str("RIFF").LE(4, 4).Str("AVI "), ZYL_FILE_UNSUPPORTED,
         0, -1},
        {"wav_not_riff", W, ByteWriter().Str("FORM").LE(4, 4).Str("AIFF"), ZYL_FILE_UNRECOGNIZED, 0,
         -1},
        {"wav_truncated_fmt", W, Riff(ByteWriter().Str("fmt ").LE(16, 4).LE(1, 2).LE(2, 2)),
         ZYL_FILE_EOF, 0, -1},
        {"wav_zero_rate", W, Riff(WavFmt(2, 0, 16).Raw(WavData(8, 8))), ZYL_FILE_UNSUPPORTED, 0,
         -1},
        {"wav_zero_channels", W, Riff(WavFmt(0, 44100, 16).Raw(WavData(8, 8))),
         ZYL_FILE_UNSUPPORTED, 0, -1},
        {"wav_zero_bits", W, Riff(WavFmt(2, 44100, 0).Raw(WavData(8, 8))), ZYL_FILE_UNSUPPORTED, 0,
         -1},
        {"wav_fmt_shorter_than_pcm", W,
         Riff(ByteWriter().Str("fmt ").LE(4, 4).LE(0, 4).Raw(WavData(4, 4))), kAnyFailure, 0, -1},
        {"wav_data_before_fmt", W, Riff(WavData(8, 8).Raw(WavFmt(2, 44100, 16))), kNoData, 0, -1},
        {"wav_huge_chunk", W,
         Riff(WavFmt(2, 44100, 16).Str("LIST").LE(0x7FFFFFF0, 4).Raw(WavData(8, 8))), ZYL_FILE_EOF,
         0, -1},
        {"wav_chunk_loop", W,
         Riff(WavFmt(2, 44100, 16).Str("LIST").LE(0xFFFFFFF8, 4).Raw(WavData(8, 8))), ZYL_FILE_EOF,
         0, -1},
        {"wav_data_beyond_end", W, Riff(WavFmt(2, 44100, 16).Raw(WavData(0xFFFFFFFF, 6))), 0, 6,
         44},
        {"wav_odd_data_stereo16", W, Riff(WavFmt(2, 44100, 16).Raw(WavData(7, 7))), 0, 7, 44},
        {"wav_fmt_of_18_bytes", W, Riff(WavFmt(1, 22050, 16, 18).Raw(WavData(6, 6))), 0, 6, 46},
        {"wav_odd_chunk_padded", W,
         Riff(WavFmt(1, 11025, 8).Str("LIST").LE(3, 4).Str("abc").U8(0).Raw(WavData(5, 5))), 0, 5,
         56},

        // AIFF
        {"aiff_four_bytes", A, ByteWriter().Str("FORM"), 0, 0, -1},
        {"aiff_form_only", A, ByteWriter().Str("FORM").BE(4, 4).Str("AIFF"), ZYL_FILE_EOF, 0, -1},
        // AIFF-C is read when its COMM chunk names the compression; this one does not.
        {"aiff_aifc", A, Form(Comm(2, kAiff44100, 16), "AIFC"), ZYL_FILE_UNRECOGNIZED, 0, -1},
        {"aiff_not_form", A, ByteWriter().Str("RIFF").BE(4, 4).Str("WAVE"), ZYL_FILE_UNRECOGNIZED,
         0, -1},
        {"aiff_truncated_comm", A, Form(ByteWriter().Str("COMM").BE(18, 4).BE(2, 2)), ZYL_FILE_EOF,
         0, -1},
        {"aiff_zero_channels", A, Form(Comm(0, kAiff44100, 16).Raw(Ssnd(16, 8))),
         ZYL_FILE_UNSUPPORTED, 0, -1},
        {"aiff_zero_rate", A, Form(Comm(2, 0, 16).Raw(Ssnd(16, 8))), ZYL_FILE_UNSUPPORTED, 0, -1},
        {"aiff_rate_48000", A, Form(Comm(2, 0x400EBB80, 16).Raw(Ssnd(16, 8))), 0, 8, 54},
        {"aiff_zero_bits", A, Form(Comm(2, kAiff44100, 0).Raw(Ssnd(16, 8))), ZYL_FILE_UNSUPPORTED,
         0, -1},
        {"aiff_ssnd_before_comm", A, Form(Ssnd(16, 8).Raw(Comm(2, kAiff44100, 16))), kNoData, 0,
         -1},
        {"aiff_ssnd_shorter_than_its_fields", A,
         Form(Comm(2, kAiff44100, 16).Str("SSND").BE(4, 4).BE(0, 4)), kNoData, 0, -1},
        {"aiff_huge_chunk", A,
         Form(Comm(2, kAiff44100, 16).Str("NAME").BE(0x7FFFFFF0, 4).Raw(Ssnd(16, 8))), ZYL_FILE_EOF,
         0, -1},
        {"aiff_chunk_loop", A,
         Form(Comm(2, kAiff44100, 16).Str("NAME").BE(0xFFFFFFF8, 4).Raw(Ssnd(16, 8))), ZYL_FILE_EOF,
         0, -1},
        {"aiff_ssnd_beyond_end", A, Form(Comm(2, kAiff44100, 16).Raw(Ssnd(0xFFFFFFF0, 8))), 0, 8,
         54},
        {"aiff_odd_chunk_padded", A,
         Form(Comm(1, kAiff44100, 8).Str("NAME").BE(3, 4).Str("abc").U8(0).Raw(Ssnd(13, 5))), 0, 5,
         66},

        // Creative Voice
        {"voc_ten_bytes", V, ByteWriter().Str("Creative V"), 0, 0, -1},
        {"voc_not_voc", V, ByteWriter().Str("Not a voice file at all...").Samples(8), 0, 0, -1},
        {"voc_newer_version", V, VocHeader(0x0200).Raw(Block9(20, 44100, 16, 2)).Samples(8).U8(0),
         0, 0, -1},
        {"voc_sound_without_format", V,
         VocHeader(0x010A).U8(1).LE(6, 3).U8(0xA5).U8(0).Samples(4).U8(0), 0, 4, 32},
        {"voc_packed_8bit", V,
         VocHeader(0x010A).Raw(Block8(0xA54D, 1, 0)).U8(1).LE(6, 3).U8(0xA5).U8(1).Samples(4).U8(0),
         ZYL_FILE_UNSUPPORTED, 0, -1},
        {"voc_unknown_time_constant", V,
         VocHeader(0x010A).Raw(Block8(0x1234, 0, 0)).U8(1).LE(6, 3).U8(0x12).U8(0).Samples(4).U8(0),
         ZYL_FILE_UNSUPPORTED, 0, -1},
        {"voc_zero_rate", V, VocHeader().Raw(Block9(20, 0, 16, 2)).Samples(8).U8(0),
         ZYL_FILE_UNSUPPORTED, 0, -1},
        {"voc_zero_channels", V, VocHeader().Raw(Block9(20, 44100, 16, 0)).Samples(8).U8(0),
         ZYL_FILE_UNSUPPORTED, 0, -1},
        {"voc_block_type_10", V, VocHeader().U8(10).LE(4, 3).Samples(4).U8(0),
         ZYL_FILE_UNRECOGNIZED, 0, -1},
        {"voc_truncated_block_header", V, VocHeader().U8(9).LE(20, 3).LE(0, 2), ZYL_FILE_EOF, 0,
         -1},
        {"voc_sound_block_shorter_than_its_fields", V,
         VocHeader(0x010A).Raw(Block8(0xA54D, 0, 0)).U8(1).LE(0, 3).U8(0), kNoData, 0, -1},
        {"voc_block9_shorter_than_its_fields", V, VocHeader().Raw(Block9(4, 44100, 16, 2)).U8(0),
         kNoData, 0, -1},
        {"voc_block_beyond_end", V, VocHeader().Raw(Block9(0xFFFFFF, 44100, 16, 2)).Samples(8), 0,
         8, 42},
        {"voc_continuation_beyond_end", V,
         VocHeader().Raw(Block9(20, 22050, 16, 1)).Samples(8).U8(2).LE(0xFFFFFF, 3).Samples(4), 0,
         12, -1},
        {"voc_odd_data", V, VocHeader().Raw(Block9(19, 44100, 16, 2)).Samples(7).U8(0), 0, 7, 42},

        // raw PCM: any bytes are CD audio
        {"raw_empty", R, ByteWriter(), 0, 0, -1},
        {"raw_odd", R, ByteWriter().Samples(3), 0, 3, 0},
    };
}

std::unique_ptr<CZylSndFile> MakeReader(ZylFileType type, const char* name) {
    switch (type) {
        case FileTypeWave:
            return std::make_unique<CZylWavFile>(name, 1);
        case FileTypeAiff:
            return std::make_unique<CZylAiffFile>(name, 1);
        case FileTypeVoc:
            return std::make_unique<CZylVocFile>(name, 1);
        default:
            return std::make_unique<CZylRAWFile>(name, 1);
    }
}

std::vector<uint8_t> ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a reader made of a file, and the checks every outcome must pass.
void CheckOpened(const HostileCase& c, CZylSndFile& file, const CZylFileErr& err) {
    const std::vector<uint8_t>& bytes = c.bytes;
    if (err) {
        EXPECT_EQ(err.GetGeneralErrorClass(), ZYL_ERRCLASS_FILE);
    }
    if (c.code == kAnyFailure) {
        EXPECT_TRUE(err) << "a file that cannot be read opened";
    } else if (c.code >= 0) {
        EXPECT_EQ(static_cast<int>(err.GetGeneralError()), c.code);
    }
    CCDTime total;
    EXPECT_FALSE(file.GetTotalTime(total));  // must not divide by a zero rate
    if (err) {
        return;
    }
    uint32_t dataBytes = file.GetDataBytes();
    bool playable = (file.GetSampleBits() == 8 || file.GetSampleBits() == 16) &&
                    file.GetSampleRate() >= 1000 && file.GetSampleRate() <= 384000;
    if (c.code == kNoData) {
        EXPECT_TRUE(dataBytes == 0 || !playable) << "playable data claimed without a format";
    } else {
        EXPECT_EQ(dataBytes, c.dataBytes);
    }
    EXPECT_LE(dataBytes, bytes.size()) << "more sample data claimed than the file holds";
    if (dataBytes == 0) {
        return;
    }
    if (!playable) {
        // Sample data of no known format: playback refuses it before it opens a device.
        CZylErr played = file.OpenSound(nullptr, 0, 0xFFFFFFFF);
        EXPECT_TRUE(played) << "a device opened for " << file.GetSampleRate() << " Hz, "
                            << file.GetSampleBits() << " bits";
        EXPECT_EQ(played.GetGeneralErrorClass(), uint32_t{ZYL_ERRCLASS_SOUNDOUT});
        file.CloseSound();
    }
    std::vector<uint8_t> got(dataBytes);
    EXPECT_FALSE(file.ReadSampleData(got.data(), dataBytes));
    if (c.dataAt >= 0 && c.dataAt + dataBytes <= bytes.size()) {
        EXPECT_EQ(got, std::vector<uint8_t>(bytes.begin() + c.dataAt,
                                            bytes.begin() + c.dataAt + dataBytes))
            << "the samples read are not the bytes of the data chunk";
    }
}

class HostileFile : public testing::TestWithParam<HostileCase> {};

// A memory file is never empty: its cases are those with bytes.
class HostileMemoryFile : public HostileFile {};

TEST_P(HostileMemoryFile, FromMemory) {
    const HostileCase& c = GetParam();
    const std::vector<uint8_t>& bytes = c.bytes;
    HZYLMEM handle = ZylMemAlloc(static_cast<uint32_t>(bytes.size()));
    ASSERT_NE(handle, nullptr);
    std::memcpy(ZylMemLock(handle), bytes.data(), bytes.size());
    {
        std::unique_ptr<CZylSndFile> file = MakeReader(c.type, ZYL_MEMFILE_NAME);
        CZylFileErr err = file->Open(ZylMemLock(handle), static_cast<uint32_t>(bytes.size()));
        CheckOpened(c, *file, err);
    }
    ASSERT_EQ(ZylMemSize(handle), bytes.size()) << "reading grew the memory file";
    EXPECT_EQ(std::memcmp(ZylMemLock(handle), bytes.data(), bytes.size()), 0)
        << "reading changed the memory file";
    ZylMemFree(handle);
}

TEST_P(HostileFile, FromDisk) {
    const HostileCase& c = GetParam();
    std::string path = testing::TempDir() + "hostile_" + c.name;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(c.bytes.data()),
                  static_cast<std::streamsize>(c.bytes.size()));
    }
    {
        std::unique_ptr<CZylSndFile> file = MakeReader(c.type, path.c_str());
        CZylFileErr err = file->Open();
        CheckOpened(c, *file, err);
        file->Close();
    }
    EXPECT_EQ(ReadWhole(path), c.bytes) << "reading changed the file";
    std::filesystem::remove(path);
}

std::vector<HostileCase> MemoryCases() {
    std::vector<HostileCase> cases;
    for (const HostileCase& c : Cases()) {
        if (!c.bytes.empty()) {
            cases.push_back(c);
        }
    }
    return cases;
}

std::string CaseName(const testing::TestParamInfo<HostileCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Readers, HostileFile, testing::ValuesIn(Cases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Readers, HostileMemoryFile, testing::ValuesIn(MemoryCases()), CaseName);

}  // namespace
