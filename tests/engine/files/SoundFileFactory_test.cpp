#include "engine/files/SoundFileFactory.h"

#include <gtest/gtest.h>

#include <memory>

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
    EXPECT_FALSE(Exists(path));
    ASSERT_FALSE(a->Open());
    ASSERT_FALSE(a->Close());
    EXPECT_EQ(b->Close().GetGeneralError(), ZYL_FILE_NOTOPEN);

    // The memory name gives a WAVE object over a memory block.
    HZYLMEM h = ZylMemAlloc(44);
    std::unique_ptr<CZylSndFile> m(ZylCreateSoundFile(ZYL_MEMFILE_NAME, FileTypeWave, 0));
    m->Open(ZylMemLock(h), 44);
    ASSERT_FALSE(m->SetDataFormat(1, 44100, 16));
    ASSERT_FALSE(m->ClearData());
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
    EXPECT_EQ(engine.GetFileObj("x", FileTypeNone, 0), nullptr);
    EXPECT_EQ(engine.GetFileObj("x", static_cast<ZylFileType>(7), 0), nullptr);
}

}  // namespace
