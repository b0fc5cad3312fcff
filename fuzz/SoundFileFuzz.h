// The common body of the sound-file reader fuzz targets: the input is a file image in a memory
// file. The reader opens it, reports its duration, reads all the sample data it claims and plays
// it from the start on a sound device that needs no sound card; when
// it accepted one of the formats the program writes, that format is written back into the memory
// file and read again, which must give exactly the format, the bytes and the byte count written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/disc/CDTime.h"
#include "engine/files/MemBlock.h"
#include "engine/files/ZylSndFile.h"
#include "tests/support/TestSoundBackend.h"

namespace fuzz {

inline void Fail(const char* what) {
    std::fprintf(stderr, "sound-file fuzz: %s\n", what);
    std::abort();
}

// Reads up to `limit` bytes of sample data in pieces of odd and even sizes.
inline void ReadAll(CZylSndFile& file, uint32_t limit) {
    static const uint32_t pieces[] = {4096, 1, 333, 2048, 7};
    uint32_t done = 0;
    for (size_t i = 0; done < limit; ++i) {
        uint32_t n = pieces[i % 5];
        if (n > limit - done)
            n = limit - done;
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[n]);
        if (file.ReadSampleData(buffer.get(), n))
            return;
        done += n;
    }
}

// Plays the file from its first sample on the test device, which hears whatever is queued at
// every yield.
inline void Play(CZylSndFile& file) {
    static bool installed = [] {
        ZylSetSoundBackendFactory(CTestSoundBackend::Factory);
        return true;
    }();
    (void)installed;
    CTestSoundBackend::Device().Reset();
    file.Seek(0, ZYL_SEEK_SET);
    auto yield = [] { CTestSoundBackend::Device().Advance(UINT32_MAX); };
    if (!file.OpenSound(yield, 0, 0xFFFFFFFF)) {
        file.SetSoundVolume(0x8000C000);
        file.PlaySoundA();
        CCDTime played;
        file.GetPlaybackTime(played);
    }
    file.CloseSound();
}

template <class File>
int FuzzSoundFile(const uint8_t* data, size_t size, bool checkRoundTrip = true) {
    if (size == 0 || size > (1u << 20))
        return 0;
    HZYLMEM handle = ZylMemAlloc(static_cast<uint32_t>(size));
    if (!handle)
        return 0;
    std::memcpy(ZylMemLock(handle), data, size);

    uint8_t stereo = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
    bool accepted = false;
    {
        File file(ZYL_MEMFILE_NAME, 1);
        CZylFileErr err = file.Open(ZylMemLock(handle), static_cast<uint32_t>(size));
        CCDTime total;
        file.GetTotalTime(total);
        if (!err) {
            // The data a header claims may exceed the file; reading stops at its end. Bound the
            // work so that a huge claim does not make a slow input.
            uint32_t claim = file.GetDataBytes();
            ReadAll(file, claim < 4 * size + 65536 ? claim : 4 * size + 65536);
            if (claim <= 4 * size + 65536)
                Play(file);
            stereo = file.IsStereo();
            rate = file.GetSampleRate();
            bits = file.GetSampleBits();
            accepted = true;
        }
        file.Close();
    }

    // The round trip covers the formats the program writes.
    const bool programFormat = rate == 11025 || rate == 22050 || rate == 44100;
    if (accepted && checkRoundTrip && programFormat) {
        const uint32_t written = static_cast<uint32_t>(size % 999);
        bool formatted = false;
        {
            File file(ZYL_MEMFILE_NAME, 1);
            file.Open(ZylMemLock(handle), ZylMemSize(handle));
            if (!file.SetDataFormat(stereo, rate, bits)) {
                formatted = true;
                if (file.ClearData())
                    Fail("ClearData failed on a memory file");
                if (file.WriteSampleData(data, written))
                    Fail("write failed on a memory file");
                if (file.WriteSoundHeader())
                    Fail("header failed on a memory file");
            }
            file.Close();
        }
        if (formatted) {
            File file(ZYL_MEMFILE_NAME, 1);
            if (file.Open(ZylMemLock(handle), ZylMemSize(handle)))
                Fail("written file not readable");
            if (file.GetDataBytes() != written || file.IsStereo() != (stereo ? 1 : 0) ||
                file.GetSampleRate() != rate || file.GetSampleBits() != bits) {
                Fail("written file reads back with another format or length");
            }
            std::unique_ptr<uint8_t[]> back(new uint8_t[written + 1]);
            if (written && file.ReadSampleData(back.get(), written))
                Fail("written data unreadable");
            if (written && std::memcmp(back.get(), data, written) != 0)
                Fail("data read back differs");
            file.Close();
        }
    }
    ZylMemFree(handle);
    return 0;
}

}  // namespace fuzz
