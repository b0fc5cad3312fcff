// Damaged and hostile files: seeded random damage to valid images of every readable format. A
// reader must end with success or a file error, never claim more samples than the file holds,
// and read them back without touching memory outside its buffers (the sanitizer build checks).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "engine/files/MemBlock.h"
#include "engine/files/SoundFileFactory.h"
#include "tests/engine/files/FileTestUtil.h"

namespace {

// A valid image of the format, written through a memory file.
Bytes Image(ZylFileType type, uint8_t stereo, uint32_t rate, uint16_t bits, size_t bytes) {
    HZYLMEM h = ZylMemAlloc(1);
    std::unique_ptr<CZylSndFile> f(ZylCreateSoundFile(ZYL_MEMFILE_NAME, type, 0));
    f->Open(ZylMemLock(h), 1);
    f->SetDataFormat(stereo, rate, bits);
    f->ClearData();
    Bytes samples = Pattern(bytes);
    f->WriteSampleData(samples.data(), static_cast<uint32_t>(samples.size()));
    f->WriteSoundHeader();
    f->Close();
    auto* p = static_cast<const uint8_t*>(ZylMemLock(h));
    Bytes image(p, p + ZylMemSize(h));
    ZylMemFree(h);
    return image;
}

void Damage(Bytes& b, std::mt19937& rng) {
    std::uniform_int_distribution<int> kind(0, 4);
    auto at = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    // Header fields are where the damage hurts: aim most of it at the first 64 bytes.
    size_t span = std::min<size_t>(b.size(), rng() % 4 == 0 ? b.size() : 64);
    switch (kind(rng)) {
        case 0:  // random bytes
            for (int i = 0; i < 3; ++i) {
                b[at(span)] = static_cast<uint8_t>(rng());
            }
            break;
        case 1:  // a length field of extreme value, either byte order
            if (span >= 4) {
                size_t p = at(span - 3);
                uint32_t v = rng() % 2 ? 0xFFFFFFFF : (rng() % 2 ? 0 : 0x7FFFFFFF);
                for (int i = 0; i < 4; ++i) {
                    b[p + i] = static_cast<uint8_t>(v >> (8 * i));
                }
            }
            break;
        case 2:  // cut short
            b.resize(at(b.size()) + 1);
            break;
        case 3:  // a stray zero
            b[at(span)] = 0;
            break;
        default:  // bytes shifted by one
            b.erase(b.begin() + static_cast<std::ptrdiff_t>(at(span)));
            break;
    }
}

TEST(HostileInput, DamagedFilesGiveAFileErrorOrAnHonestCount) {
    struct Source {
        ZylFileType type;
        uint8_t stereo;
        uint16_t bits;
    };
    std::mt19937 rng(20240601);
    for (const Source& s :
         {Source{FileTypeWave, 1, 16}, Source{FileTypeWave, 0, 8}, Source{FileTypeAiff, 1, 16},
          Source{FileTypeAiff, 0, 8}, Source{FileTypeVoc, 1, 16}, Source{FileTypeVoc, 1, 8}}) {
        Bytes valid = Image(s.type, s.stereo, 22050, s.bits, 301);
        for (int round = 0; round < 1500; ++round) {
            Bytes b = valid;
            for (int d = 0; d <= round % 3; ++d) {
                Damage(b, rng);
            }
            if (b.empty()) {
                continue;  // a memory file needs a block
            }
            HZYLMEM h = ZylMemAlloc(static_cast<uint32_t>(b.size()));
            std::memcpy(ZylMemLock(h), b.data(), b.size());
            std::unique_ptr<CZylSndFile> f(ZylCreateSoundFile(ZYL_MEMFILE_NAME, s.type, 1));
            CZylFileErr err = f->Open(ZylMemLock(h), static_cast<uint32_t>(b.size()));
            if (err) {
                EXPECT_EQ(err.GetGeneralErrorClass(), ZYL_ERRCLASS_FILE);
                uint32_t code = err.GetGeneralError();
                EXPECT_TRUE(code == ZYL_FILE_EOF || code == ZYL_FILE_UNRECOGNIZED ||
                            code == ZYL_FILE_UNSUPPORTED)
                    << "type " << s.type << " round " << round << " code " << code;
            } else {
                ASSERT_LE(f->GetDataBytes(), b.size()) << "type " << s.type << " round " << round;
                Bytes out(f->GetDataBytes() + 1);
                f->ReadSampleData(out.data(), f->GetDataBytes());
                CCDTime t;
                EXPECT_FALSE(f->GetTotalTime(t));
            }
            f.reset();
            ZylMemFree(h);
        }
    }
}

}  // namespace
