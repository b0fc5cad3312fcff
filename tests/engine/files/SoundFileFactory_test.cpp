/*
 * Checks how sound file objects are made and how the type table describes them. A type number
 * leads to an object through the factory or the engine, while a word or a path leads first to a
 * table row, whose create function makes the object. The table is tested against the classes
 * themselves: each row must make its own type, and the formats it allows are written and, where
 * the type is readable, read back. Lookups that match nothing give null. Objects returned by the
 * factory, the engine and the rows are owned by the caller, here through unique_ptr.
 */
#include "engine/files/SoundFileFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/files/MemBlock.h"
#include "tests/engine/files/FileTestUtil.h"

namespace {

TEST(SoundFileFactory, OneClassPerTypeAndNoneOutsideTheTable) {
    struct Case {
        uint32_t type;
        bool made;
        uint16_t flags;
    };
    // Types 1 to 6 have a class; 0 and 7 lie just outside on either side and must give null. A
    // flags value of 3 has both low bits set, so the flags are compared as a bit set.
    for (const Case& c :
         {Case{0, false, 0}, Case{1, true, 1}, Case{2, true, 2}, Case{3, true, 1}, Case{4, true, 3},
          Case{5, true, 1}, Case{6, true, 0}, Case{7, false, 0}}) {
        std::unique_ptr<CZylSndFile> f(
            ZylCreateSoundFile("x", static_cast<ZylFileType>(c.type), 1));
        ASSERT_EQ(f != nullptr, c.made) << c.type;
        if (f) {
            EXPECT_EQ(static_cast<uint32_t>(f->GetFileType()), c.type);
            EXPECT_EQ(f->GetFormatFlags(), c.flags) << c.type;
            char* name = nullptr;
            f->GetFilename(name);
            EXPECT_STREQ(name, "x");
        }
    }
}

TEST(SoundFileFactory, ObjectsAreIndependentAndOpenNothing) {
    TempDir dir;
    std::string path = dir.Path("two.wav");
    std::unique_ptr<CZylSndFile> a(ZylCreateSoundFile(path.c_str(), FileTypeWave, 0));
    std::unique_ptr<CZylSndFile> b(ZylCreateSoundFile(path.c_str(), FileTypeWave, 0));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    // Two objects now exist for this path, yet there is no file: making an object must not touch
    // the disk.
    EXPECT_FALSE(Exists(path));
    ASSERT_FALSE(a->Open());
    ASSERT_FALSE(a->Close());
    // Opening and closing the first object leaves the second unopened, although both name the same
    // path.
    EXPECT_EQ(b->Close().GetGeneralError(), ZYL_FILE_NOTOPEN);

    // The memory name gives a WAVE object over a memory block.
    HZYLMEM h = ZylMemAlloc(44);
    std::unique_ptr<CZylSndFile> m(ZylCreateSoundFile(ZYL_MEMFILE_NAME, FileTypeWave, 0));
    // The result is not checked, since the block holds no written sound yet. What counts is that
    // setting the format and clearing the data succeed afterwards.
    m->Open(ZylMemLock(h), 44);
    ASSERT_FALSE(m->SetDataFormat(1, 44100, 16));
    ASSERT_FALSE(m->ClearData());
    // The block is locked again after the write instead of keeping the earlier pointer, and its
    // first four bytes show that the header went into memory.
    EXPECT_EQ(std::string(static_cast<const char*>(ZylMemLock(h)), 4), "RIFF");
    ZylMemFree(h);
}

TEST(SoundFileFactory, EngineMakesFileObjectsWithoutADrive) {
    CZylErr result;
    CEngine engine(result, nullptr, nullptr, nullptr, 0);  // no interface, no drive
    std::unique_ptr<CZylSndFile> wav(engine.GetFileObj(ZYL_MEMFILE_NAME, FileTypeWave, 0));
    std::unique_ptr<CZylSndFile> mov(engine.GetFileObj("x.mov", FileTypeQTMovie, 1));
    ASSERT_TRUE(wav && mov);
    EXPECT_EQ(wav->GetFileType(), FileTypeWave);
    EXPECT_EQ(mov->GetFileType(), FileTypeQTMovie);
    // A type without a class gives null here, so there is no object to delete.
    EXPECT_EQ(engine.GetFileObj("x", FileTypeNone, 0), nullptr);
    EXPECT_EQ(engine.GetFileObj("x", static_cast<ZylFileType>(7), 0), nullptr);
}

// The type table: every row names its type once, makes that type's class, and is found by its key
// and by each of its extensions, whatever their case.
TEST(SoundFileTypes, EveryRowIsItsTypeAndIsFoundByItsNames) {
    std::set<uint32_t> types;
    std::set<std::string> names;
    for (const ZylSoundFileType& row : ZylSoundFileTypes()) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(types.insert(row.type).second) << "a type has two rows";
        // The row is compared by address, so the table and both lookups must refer to the same
        // stored rows; returning copies would fail even with equal contents.
        EXPECT_EQ(ZylFindSoundFileType(row.type), &row);
        std::unique_ptr<CZylSndFile> made(ZylCreateSoundFile("x", row.type, 1));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetFileType(), row.type);
        // A row needs at least one extension, because the write test further down names its file
        // after the first one.
        ASSERT_FALSE(row.extensions.empty());
        std::vector<std::string> words{row.key};
        words.insert(words.end(), row.extensions.begin(), row.extensions.end());
        // The word is taken by value because it is changed to upper case in place below.
        for (std::string word : words) {
            EXPECT_EQ(ZylSoundFileTypeNamed(word), &row) << word;
            std::transform(word.begin(), word.end(), word.begin(), ::toupper);
            EXPECT_EQ(ZylSoundFileTypeNamed(word), &row) << word;
        }
        for (const char* extension : row.extensions) {
            // Only extensions go into this set. A row's key may equal one of its own extensions,
            // and adding both would report a false duplicate.
            EXPECT_TRUE(names.insert(extension).second) << extension << " names two types";
        }
    }
    // The exact set is compared, so a row added or removed must be matched here.
    EXPECT_EQ(types, (std::set<uint32_t>{FileTypeWave, FileTypeAiff, FileTypeVoc, FileTypeQTMovie,
                                         FileTypeRaw, FileTypeFlac}));
    EXPECT_EQ(ZylFindSoundFileType(FileTypeNone), nullptr);
    EXPECT_EQ(ZylFindSoundFileType(static_cast<ZylFileType>(7)), nullptr);
    EXPECT_EQ(ZylSoundFileTypeNamed("mp3"), nullptr);
    EXPECT_EQ(ZylSoundFileTypeNamed(""), nullptr);
}

TEST(SoundFileTypes, APathNamesItsTypeByItsLastExtension) {
    struct Case {
        const char* path;
        uint32_t type;  // FileTypeNone: no type
    };
    // The extension starts at the last dot of the file name, not of the whole path: "song.wav.mp3"
    // asks for mp3 and finds nothing, and the dot in "dir.wav/song" belongs to the folder.
    const Case cases[] = {
        {"song.wav", FileTypeWave},     {"/music/Song.AIF", FileTypeAiff},
        {"a.b.aiff", FileTypeAiff},     {"take.voc", FileTypeVoc},
        {"clip.mov", FileTypeQTMovie},  {"disc.raw", FileTypeRaw},
        {"song.wav.mp3", FileTypeNone}, {"songwav", FileTypeNone},
        {"dir.wav/song", FileTypeNone}, {"song.", FileTypeNone},
    };
    for (const Case& c : cases) {
        const ZylSoundFileType* row = ZylSoundFileTypeOfPath(c.path);
        // Both arms are made uint32_t, so a null row can be compared as FileTypeNone in the same
        // expression.
        EXPECT_EQ(row ? uint32_t{row->type} : uint32_t{FileTypeNone}, c.type) << c.path;
    }
}

// What a row says of its data formats and of reading back is what its class does: every format
// the row allows is written, and a readable type reads the same samples back.
TEST(SoundFileTypes, TheRowsFormatsAndReadingAreTheClasssOwn) {
    TempDir dir;
    for (const ZylSoundFileType& row : ZylSoundFileTypes()) {
        if (!row.writable) {
            continue;
        }
        // Up to 12 combinations are tried for each writable row. Those the row does not allow are
        // skipped, so this loop does not show that the class refuses them.
        for (uint32_t rate : {44100u, 22050u, 11025u}) {
            for (uint16_t bits : {uint16_t{16}, uint16_t{8}}) {
                for (uint8_t stereo : {uint8_t{1}, uint8_t{0}}) {
                    const uint16_t channels = stereo ? 2 : 1;
                    if (!row.formats.Allows(rate, bits, channels)) {
                        continue;
                    }
                    SCOPED_TRACE(std::string(row.name) + " " + std::to_string(rate) + " " +
                                 std::to_string(bits) + " " + std::to_string(channels));
                    const std::string path = dir.Path(std::string("f.") + row.extensions[0]);
                    // This is 2 * 588 frames: 4704 bytes for 16-bit stereo, 1176 for 8-bit mono.
                    // The combinations of a row overwrite one file, and the rate as seed gives
                    // each rate different bytes, so samples left from another rate would not pass.
                    const Bytes samples = Pattern(2 * 588 * channels * (bits / 8u), rate);
                    std::unique_ptr<CZylSndFile> w(row.create(path.c_str(), 0));
                    ASSERT_FALSE(WriteSound(*w, stereo, rate, bits, samples));
                    if (!row.readable) {
                        continue;
                    }
                    std::unique_ptr<CZylSndFile> r(row.create(path.c_str(), 1));
                    ASSERT_FALSE(r->Open());
                    // The count must match exactly, so pad or header bytes may not be counted as
                    // samples. It is asserted first because the next line reads that many bytes.
                    ASSERT_EQ(r->GetDataBytes(), samples.size());
                    EXPECT_EQ(ReadSamples(*r, r->GetDataBytes()), samples);
                }
            }
        }
    }
    // Only raw data is held to one format, and its rule reads as users are told it.
    const ZylFormatRule& raw = ZylFindSoundFileType(FileTypeRaw)->formats;
    EXPECT_EQ(raw.Text(), "44100 Hz 16-bit stereo");
    // Each of the three refusals changes one property of the allowed format, so rate, sample size
    // and channel count are each shown to matter.
    EXPECT_FALSE(raw.Allows(22050, 16, 2));
    EXPECT_FALSE(raw.Allows(44100, 8, 2));
    EXPECT_FALSE(raw.Allows(44100, 16, 1));
    EXPECT_TRUE(ZylFindSoundFileType(FileTypeWave)->formats.AllowsAll());
}

}  // namespace
