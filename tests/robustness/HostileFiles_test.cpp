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
#include "tests/robustness/Bytes.h"

namespace {

using robust::Bytes;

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
Bytes WavFmt(uint32_t channels, uint32_t rate, uint32_t bits, uint32_t fmtLength = 16) {
    Bytes b;
    b.tag("fmt ").le32(fmtLength).le16(1).le16(channels).le32(rate);
    b.le32(rate * channels * bits / 8).le16(channels * bits / 8).le16(bits);
    for (uint32_t i = 16; i < fmtLength; ++i)
        b.u8(0);
    return b;
}
Bytes Riff(const Bytes& body) {
    return Bytes()
        .tag("RIFF")
        .le32(static_cast<uint32_t>(body.size() + 4))
        .tag("WAVE")
        .append(body);
}
Bytes WavData(uint32_t length, uint32_t present) {
    return Bytes().tag("data").le32(length).samples(present);
}

// AIFF images.
Bytes Comm(uint32_t channels, uint32_t rateHigh, uint32_t bits, uint32_t length = 18) {
    Bytes b;
    b.tag("COMM").be32(length).be16(channels).be32(0).be16(bits).be32(rateHigh).be32(0).be16(0);
    return b;
}
constexpr uint32_t kAiff44100 = 0x400EAC44;
Bytes Form(const Bytes& body, const char* type = "AIFF") {
    return Bytes().tag("FORM").be32(static_cast<uint32_t>(body.size() + 4)).tag(type).append(body);
}
Bytes Ssnd(uint32_t length, uint32_t present) {
    return Bytes().tag("SSND").be32(length).be32(0).be32(0).samples(present);
}

// Creative Voice images: the file header, then blocks.
Bytes VocHeader(uint32_t version = 0x0114) {
    return Bytes()
        .text("Creative Voice File")
        .u8(0x1A)
        .le16(26)
        .le16(version)
        .le16((~version + 0x1234) & 0xFFFF);
}
Bytes Block9(uint32_t length, uint32_t rate, uint32_t bits, uint32_t channels) {
    return Bytes().u8(9).le24(length).le32(rate).u8(bits).u8(channels).le16(4).le32(0);
}
Bytes Block8(uint32_t timeConstant, uint32_t packing, uint32_t mode) {
    return Bytes().u8(8).le24(4).le16(timeConstant).u8(packing).u8(mode);
}

std::vector<HostileCase> Cases() {
    const ZylFileType W = FileTypeWave, A = FileTypeAiff, V = FileTypeVoc, R = FileTypeRaw;
    return {
        // WAVE
        {"wav_empty", W, Bytes(), 0, 0, -1},
        {"wav_five_bytes", W, Bytes().tag("RIFF").u8(1), 0, 0, -1},
        {"wav_riff_header_only", W, Bytes().tag("RIFF").le32(100), ZYL_FILE_EOF, 0, -1},
        {"wav_riff_wave_only", W, Bytes().tag("RIFF").le32(4).tag("WAVE"), ZYL_FILE_EOF, 0, -1},
        {"wav_other_form", W, Bytes().tag("RIFF").le32(4).tag("AVI "), ZYL_FILE_UNSUPPORTED, 0, -1},
        {"wav_not_riff", W, Bytes().tag("FORM").le32(4).tag("AIFF"), ZYL_FILE_UNRECOGNIZED, 0, -1},
        {"wav_truncated_fmt", W, Riff(Bytes().tag("fmt ").le32(16).le16(1).le16(2)), ZYL_FILE_EOF,
         0, -1},
        {"wav_zero_rate", W, Riff(WavFmt(2, 0, 16).append(WavData(8, 8))), ZYL_FILE_UNSUPPORTED, 0,
         -1},
        {"wav_zero_channels", W, Riff(WavFmt(0, 44100, 16).append(WavData(8, 8))),
         ZYL_FILE_UNSUPPORTED, 0, -1},
        {"wav_zero_bits", W, Riff(WavFmt(2, 44100, 0).append(WavData(8, 8))), ZYL_FILE_UNSUPPORTED,
         0, -1},
        {"wav_fmt_shorter_than_pcm", W,
         Riff(Bytes().tag("fmt ").le32(4).le32(0).append(WavData(4, 4))), kAnyFailure, 0, -1},
        {"wav_data_before_fmt", W, Riff(WavData(8, 8).append(WavFmt(2, 44100, 16))), kNoData, 0,
         -1},
        {"wav_huge_chunk", W,
         Riff(WavFmt(2, 44100, 16).tag("LIST").le32(0x7FFFFFF0).append(WavData(8, 8))),
         ZYL_FILE_EOF, 0, -1},
        {"wav_chunk_loop", W,
         Riff(WavFmt(2, 44100, 16).tag("LIST").le32(0xFFFFFFF8).append(WavData(8, 8))),
         ZYL_FILE_EOF, 0, -1},
        {"wav_data_beyond_end", W, Riff(WavFmt(2, 44100, 16).append(WavData(0xFFFFFFFF, 6))), 0, 6,
         44},
        {"wav_odd_data_stereo16", W, Riff(WavFmt(2, 44100, 16).append(WavData(7, 7))), 0, 7, 44},
        {"wav_fmt_of_18_bytes", W, Riff(WavFmt(1, 22050, 16, 18).append(WavData(6, 6))), 0, 6, 46},
        {"wav_odd_chunk_padded", W,
         Riff(WavFmt(1, 11025, 8).tag("LIST").le32(3).text("abc").u8(0).append(WavData(5, 5))), 0,
         5, 56},

        // AIFF
        {"aiff_four_bytes", A, Bytes().tag("FORM"), 0, 0, -1},
        {"aiff_form_only", A, Bytes().tag("FORM").be32(4).tag("AIFF"), ZYL_FILE_EOF, 0, -1},
        // AIFF-C is read when its COMM chunk names the compression; this one does not.
        {"aiff_aifc", A, Form(Comm(2, kAiff44100, 16), "AIFC"), ZYL_FILE_UNRECOGNIZED, 0, -1},
        {"aiff_not_form", A, Bytes().tag("RIFF").be32(4).tag("WAVE"), ZYL_FILE_UNRECOGNIZED, 0, -1},
        {"aiff_truncated_comm", A, Form(Bytes().tag("COMM").be32(18).be16(2)), ZYL_FILE_EOF, 0, -1},
        {"aiff_zero_channels", A, Form(Comm(0, kAiff44100, 16).append(Ssnd(16, 8))),
         ZYL_FILE_UNSUPPORTED, 0, -1},
        {"aiff_zero_rate", A, Form(Comm(2, 0, 16).append(Ssnd(16, 8))), ZYL_FILE_UNSUPPORTED, 0,
         -1},
        {"aiff_rate_48000", A, Form(Comm(2, 0x400EBB80, 16).append(Ssnd(16, 8))), 0, 8, 54},
        {"aiff_zero_bits", A, Form(Comm(2, kAiff44100, 0).append(Ssnd(16, 8))),
         ZYL_FILE_UNSUPPORTED, 0, -1},
        {"aiff_ssnd_before_comm", A, Form(Ssnd(16, 8).append(Comm(2, kAiff44100, 16))), kNoData, 0,
         -1},
        {"aiff_ssnd_shorter_than_its_fields", A,
         Form(Comm(2, kAiff44100, 16).tag("SSND").be32(4).be32(0)), kNoData, 0, -1},
        {"aiff_huge_chunk", A,
         Form(Comm(2, kAiff44100, 16).tag("NAME").be32(0x7FFFFFF0).append(Ssnd(16, 8))),
         ZYL_FILE_EOF, 0, -1},
        {"aiff_chunk_loop", A,
         Form(Comm(2, kAiff44100, 16).tag("NAME").be32(0xFFFFFFF8).append(Ssnd(16, 8))),
         ZYL_FILE_EOF, 0, -1},
        {"aiff_ssnd_beyond_end", A, Form(Comm(2, kAiff44100, 16).append(Ssnd(0xFFFFFFF0, 8))), 0, 8,
         54},
        {"aiff_odd_chunk_padded", A,
         Form(Comm(1, kAiff44100, 8).tag("NAME").be32(3).text("abc").u8(0).append(Ssnd(13, 5))), 0,
         5, 66},

        // Creative Voice
        {"voc_ten_bytes", V, Bytes().text("Creative V"), 0, 0, -1},
        {"voc_not_voc", V, Bytes().text("Not a voice file at all...").samples(8), 0, 0, -1},
        {"voc_newer_version", V,
         VocHeader(0x0200).append(Block9(20, 44100, 16, 2)).samples(8).u8(0), 0, 0, -1},
        {"voc_sound_without_format", V,
         VocHeader(0x010A).u8(1).le24(6).u8(0xA5).u8(0).samples(4).u8(0), 0, 4, 32},
        {"voc_packed_8bit", V,
         VocHeader(0x010A)
             .append(Block8(0xA54D, 1, 0))
             .u8(1)
             .le24(6)
             .u8(0xA5)
             .u8(1)
             .samples(4)
             .u8(0),
         ZYL_FILE_UNSUPPORTED, 0, -1},
        {"voc_unknown_time_constant", V,
         VocHeader(0x010A)
             .append(Block8(0x1234, 0, 0))
             .u8(1)
             .le24(6)
             .u8(0x12)
             .u8(0)
             .samples(4)
             .u8(0),
         ZYL_FILE_UNSUPPORTED, 0, -1},
        {"voc_zero_rate", V, VocHeader().append(Block9(20, 0, 16, 2)).samples(8).u8(0),
         ZYL_FILE_UNSUPPORTED, 0, -1},
        {"voc_zero_channels", V, VocHeader().append(Block9(20, 44100, 16, 0)).samples(8).u8(0),
         ZYL_FILE_UNSUPPORTED, 0, -1},
        {"voc_block_type_10", V, VocHeader().u8(10).le24(4).samples(4).u8(0), ZYL_FILE_UNRECOGNIZED,
         0, -1},
        {"voc_truncated_block_header", V, VocHeader().u8(9).le24(20).le16(0), ZYL_FILE_EOF, 0, -1},
        {"voc_sound_block_shorter_than_its_fields", V,
         VocHeader(0x010A).append(Block8(0xA54D, 0, 0)).u8(1).le24(0).u8(0), kNoData, 0, -1},
        {"voc_block9_shorter_than_its_fields", V, VocHeader().append(Block9(4, 44100, 16, 2)).u8(0),
         kNoData, 0, -1},
        {"voc_block_beyond_end", V, VocHeader().append(Block9(0xFFFFFF, 44100, 16, 2)).samples(8),
         0, 8, 42},
        {"voc_continuation_beyond_end", V,
         VocHeader().append(Block9(20, 22050, 16, 1)).samples(8).u8(2).le24(0xFFFFFF).samples(4), 0,
         12, -1},
        {"voc_odd_data", V, VocHeader().append(Block9(19, 44100, 16, 2)).samples(7).u8(0), 0, 7,
         42},

        // raw PCM: any bytes are CD audio
        {"raw_empty", R, Bytes(), 0, 0, -1},
        {"raw_odd", R, Bytes().samples(3), 0, 3, 0},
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
    const std::vector<uint8_t>& bytes = c.bytes.vec();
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

TEST_P(HostileFile, FromMemory) {
    const HostileCase& c = GetParam();
    const std::vector<uint8_t>& bytes = c.bytes.vec();
    if (bytes.empty()) {
        GTEST_SKIP() << "a memory file is never empty";
    }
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
        out.write(reinterpret_cast<const char*>(c.bytes.vec().data()),
                  static_cast<std::streamsize>(c.bytes.size()));
    }
    {
        std::unique_ptr<CZylSndFile> file = MakeReader(c.type, path.c_str());
        CZylFileErr err = file->Open();
        CheckOpened(c, *file, err);
        file->Close();
    }
    EXPECT_EQ(ReadWhole(path), c.bytes.vec()) << "reading changed the file";
    std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Readers, HostileFile, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<HostileCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
