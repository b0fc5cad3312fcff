/*
 * Exercises the file class over its two kinds of storage, a block of memory and a file on disk,
 * and the block allocator that lets the memory kind grow. The name given to the constructor picks
 * the kind, Open supplies the block or opens the path, and the stream calls after that are the
 * same for both. MemFile pairs a block with a memory file over it, so a test can compare what the
 * file reports with what the allocator holds. The kinds differ in how they seek from the end or
 * before the start, and in what ClearData does to the size.
 */
#include "engine/files/ZylFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "engine/files/MemBlock.h"
#include "tests/engine/files/FileTestUtil.h"

namespace {

// A memory file over a fresh block of size bytes filled with 1, 2, 3...
struct MemFile {
    // Owned by this struct. The destructor's body frees it before the file member is destroyed, as
    // members go after the body.
    HZYLMEM handle;
    CZylFile file{ZYL_MEMFILE_NAME, 0};
    explicit MemFile(uint32_t size) : handle(ZylMemAlloc(size)) {
        auto* p = static_cast<uint8_t*>(ZylMemLock(handle));
        for (uint32_t i = 0; i < size; ++i) {
            p[i] = static_cast<uint8_t>(i + 1);
        }
        // EXPECT is used because ASSERT returns from the function, which a constructor does not
        // allow. The file gets only the address and size, so it can grow later only because the
        // allocator knows this address.
        EXPECT_FALSE(file.Open(p, size));
    }
    ~MemFile() { ZylMemFree(handle); }
    uint32_t Pos() {
        uint32_t pos = 0;
        file.GetFilePos(pos);
        return pos;
    }
    uint32_t Size() {
        uint32_t size = 0;
        EXPECT_FALSE(file.GetFileSize(size));
        return size;
    }
    // Locks anew on each call, since growth may move the block and leave an earlier pointer stale.
    const uint8_t* Data() { return static_cast<const uint8_t*>(ZylMemLock(handle)); }
};

TEST(MemBlock, EnlargedBlockKeepsItsHandleAndContents) {
    HZYLMEM h = ZylMemAlloc(4);
    ASSERT_NE(h, nullptr);
    auto* p = static_cast<uint8_t*>(ZylMemLock(h));
    std::memcpy(p, "abcd", 4);
    EXPECT_EQ(ZylMemHandle(p), h);
    ASSERT_TRUE(ZylMemReAlloc(h, 1 << 20));
    // The block may have moved, so its address is fetched again; only the handle is sure to stay
    // the same.
    auto* q = static_cast<uint8_t*>(ZylMemLock(h));
    EXPECT_EQ(ZylMemHandle(q), h);
    EXPECT_EQ(ZylMemSize(h), 1u << 20);
    EXPECT_EQ(std::memcmp(q, "abcd", 4), 0);
    // The bytes gained by enlarging read as zero.
    EXPECT_EQ(q[(1 << 20) - 1], 0);
    int local = 0;
    // An address the allocator did not hand out has no handle, and after the free below the
    // block's own address has none either.
    EXPECT_EQ(ZylMemHandle(&local), nullptr);
    ZylMemFree(h);
    EXPECT_EQ(ZylMemHandle(q), nullptr);
    EXPECT_EQ(ZylMemAlloc(0), nullptr);
}

TEST(ZylFile, OnlyTheExactMemoryNameMakesAMemoryFile) {
    TempDir dir;
    uint8_t block[4] = {};
    struct Case {
        std::string name;
        bool memory;
    };
    // Names that are not the memory name are paths: with mustExist they fail to open (code 2).
    for (const Case& c : {Case{ZYL_MEMFILE_NAME, true}, Case{"***memfile***\\:\\", false},
                          Case{"***MEMFILE***\\:", false}, Case{"***MEMFILE***\\:\\x", false}}) {
        const std::string& name = c.name;
        CZylFile file(name.c_str(), 1);
        // The block is offered to every name alike, so the name alone decides whether it is used.
        CZylFileErr err = file.Open(block, sizeof block);
        EXPECT_EQ(err.GetGeneralError(), c.memory ? 0u : ZYL_FILE_OPEN) << c.name;
        // The error class is the file class on success too, so it cannot be used to tell whether a
        // call failed.
        EXPECT_EQ(err.GetGeneralErrorClass(), ZYL_ERRCLASS_FILE);
    }
}

TEST(ZylFile, MemoryFileNeedsABlock) {
    uint8_t block[4];
    // A null address, a zero size and an Open without arguments all count as having no block. Each
    // gets a file of its own, so no result depends on an earlier failure.
    CZylFile a(ZYL_MEMFILE_NAME, 0), b(ZYL_MEMFILE_NAME, 0), c(ZYL_MEMFILE_NAME, 0);
    EXPECT_EQ(a.Open(nullptr, 4).GetGeneralError(), ZYL_FILE_NOMEM);
    EXPECT_EQ(b.Open(block, 0).GetGeneralError(), ZYL_FILE_NOMEM);
    EXPECT_EQ(c.Open().GetGeneralError(), ZYL_FILE_NOMEM);
}

TEST(ZylFile, MemoryReadStopsAtTheEnd) {
    MemFile m(8);
    uint8_t dst[10] = {};
    // Asking for 10 of 8 bytes still copies the 8 and moves to the end before reporting the end of
    // file. The rest of the buffer is left alone, so dst[8] keeps its zero.
    EXPECT_EQ(m.file.Read(dst, 10).GetGeneralError(), ZYL_FILE_EOF);
    EXPECT_EQ(m.Pos(), 8u);
    EXPECT_EQ(dst[7], 8);
    EXPECT_EQ(dst[8], 0);
    EXPECT_EQ(m.file.Read(dst, 1).GetGeneralError(), ZYL_FILE_EOF);
}

TEST(ZylFile, MemoryGrowsExactlyToWhatAWriteOrSeekNeeds) {
    MemFile m(8);
    ASSERT_FALSE(m.file.Seek(6, ZYL_SEEK_SET));
    ASSERT_FALSE(m.file.Write("WXYZ", 4));
    // Position 6 plus 4 bytes needs 10, and the block is made just that long, with no spare room.
    EXPECT_EQ(m.Size(), 10u);
    EXPECT_EQ(ZylMemSize(m.handle), 10u);
    EXPECT_EQ(std::memcmp(m.Data(), "\1\2\3\4\5\6WXYZ", 10), 0);

    ASSERT_FALSE(m.file.Seek(100, ZYL_SEEK_SET));
    // Seeking past the end enlarges the file at once, without waiting for a write, and the gap is
    // filled with zeros.
    EXPECT_EQ(m.Size(), 100u);
    EXPECT_EQ(m.Pos(), 100u);
    for (uint32_t i = 10; i < 100; ++i) {
        ASSERT_EQ(m.Data()[i], 0) << i;
    }
    // Back to 10, then on by 150 to 160. Going back does not shrink the file.
    ASSERT_FALSE(m.file.Seek(-90, ZYL_SEEK_CUR));
    ASSERT_FALSE(m.file.Seek(150, ZYL_SEEK_CUR));
    EXPECT_EQ(m.Size(), 160u);
}

TEST(ZylFile, MemorySeekOrigins) {
    struct Case {
        int32_t offset;
        uint16_t origin;
        uint32_t code, pos;
    };
    // From the end, a memory file counts the offset backwards: 5 gives 50 - 5 = 45. Results
    // outside the block are held at its edges for this origin, and a negative offset from the
    // start gives 0. From the current position, 20 - 21 is an error instead, and the position
    // stays at 20, as it does for an unknown origin.
    for (const Case& c :
         {Case{0, ZYL_SEEK_END, 0, 50}, Case{5, ZYL_SEEK_END, 0, 45}, Case{-5, ZYL_SEEK_END, 0, 50},
          Case{80, ZYL_SEEK_END, 0, 0}, Case{-7, ZYL_SEEK_SET, 0, 0}, Case{-5, ZYL_SEEK_CUR, 0, 15},
          Case{-21, ZYL_SEEK_CUR, ZYL_FILE_SEEK, 20}, Case{0, 3, ZYL_FILE_BADPARAM, 20}}) {
        MemFile m(50);
        ASSERT_FALSE(m.file.Seek(20, ZYL_SEEK_SET));
        EXPECT_EQ(m.file.Seek(c.offset, c.origin).GetGeneralError(), c.code)
            << c.offset << "/" << c.origin;
        EXPECT_EQ(m.Pos(), c.pos) << c.offset << "/" << c.origin;
        EXPECT_EQ(m.Size(), 50u);
    }
}

TEST(ZylFile, MemoryThatCannotGrowKeepsItsBlock) {
    // A block the allocator does not know cannot be enlarged: code 1, nothing changes.
    uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    CZylFile file(ZYL_MEMFILE_NAME, 0);
    ASSERT_FALSE(file.Open(block, sizeof block));
    ASSERT_FALSE(file.Seek(6, ZYL_SEEK_SET));
    // Bytes 6 and 7 would have fitted, but a write that needs more room than it can get stores
    // nothing, so block[6] is still 7 below.
    EXPECT_EQ(file.Write("ABCD", 4).GetGeneralError(), ZYL_FILE_NOMEM);
    EXPECT_EQ(file.Seek(9, ZYL_SEEK_SET).GetGeneralError(), ZYL_FILE_NOMEM);
    uint32_t pos = 0, size = 0;
    file.GetFilePos(pos);
    file.GetFileSize(size);
    EXPECT_EQ(pos, 6u);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(block[6], 7);
    // Ends exactly at byte 8, so no growth is needed and a foreign block will do.
    EXPECT_FALSE(file.Write("AB", 2));
    EXPECT_EQ(block[7], 'B');
}

TEST(ZylFile, MemoryClearDataRewindsAndKeepsTheSize) {
    MemFile m(8);
    ASSERT_FALSE(m.file.Seek(5, ZYL_SEEK_SET));
    ASSERT_FALSE(m.file.ClearData());
    EXPECT_EQ(m.Pos(), 0u);
    EXPECT_EQ(m.Size(), 8u);
    EXPECT_FALSE(m.file.Close());
    EXPECT_FALSE(m.file.Close());  // a memory file stays usable
}

TEST(ZylFile, DiskOpenCreatesOnlyWhenAllowed) {
    TempDir dir;
    std::string path = dir.Path("new.bin");
    CZylFile must(path.c_str(), 1);
    CZylFileErr err = must.Open();
    EXPECT_EQ(err.GetGeneralError(), ZYL_FILE_OPEN);
    EXPECT_EQ(err.GetOSError(), static_cast<uint32_t>(ENOENT));
    EXPECT_FALSE(Exists(path));

    CZylFile may(path.c_str(), 0);
    ASSERT_FALSE(may.Open());
    EXPECT_TRUE(Exists(path));
    // Starts at 1 so that the 0 below must have been set by the call.
    uint32_t size = 1;
    EXPECT_FALSE(may.GetFileSize(size));
    EXPECT_EQ(size, 0u);

    // A path in a missing folder cannot be created either.
    CZylFile nowhere(dir.Path("no/such/file").c_str(), 0);
    EXPECT_EQ(nowhere.Open().GetGeneralError(), ZYL_FILE_OPEN);
}

TEST(ZylFile, ClosedDiskFileRefusesEveryStreamCall) {
    TempDir dir;
    CZylFile file(dir.Path("f").c_str(), 0);
    uint8_t b[4];
    uint32_t v;
    // None of these calls follows an Open, and each has to report that itself.
    for (uint32_t code : {file.Seek(0, ZYL_SEEK_SET).GetGeneralError(),
                          file.Read(b, 4).GetGeneralError(), file.Write(b, 4).GetGeneralError(),
                          file.GetFileSize(v).GetGeneralError(), file.ClearData().GetGeneralError(),
                          file.Flush().GetGeneralError(), file.Close().GetGeneralError()}) {
        EXPECT_EQ(code, ZYL_FILE_NOTOPEN);
    }
    // The one query here that succeeds without an open file.
    EXPECT_FALSE(file.GetFilePos(v));
    ASSERT_FALSE(file.Open());
    EXPECT_EQ(file.Seek(0, 3).GetGeneralError(), ZYL_FILE_BADPARAM);
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(file.Close().GetGeneralError(), ZYL_FILE_NOTOPEN);
}

TEST(ZylFile, DiskReadWriteSeekAndSize) {
    TempDir dir;
    std::string path = dir.Path("data.bin");
    WriteAll(path, Pattern(100));
    CZylFile file(path.c_str(), 1);
    ASSERT_FALSE(file.Open());
    ASSERT_FALSE(file.Seek(90, ZYL_SEEK_SET));
    uint32_t size = 0, pos = 0;
    ASSERT_FALSE(file.GetFileSize(size));
    file.GetFilePos(pos);
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(pos, 90u);  // the size query does not move the file

    uint8_t buf[20] = {};
    // Only 10 bytes are left after 90. They are delivered, and the position moves to 100, before
    // the end of file is reported.
    EXPECT_EQ(file.Read(buf, 20).GetGeneralError(), ZYL_FILE_EOF);
    file.GetFilePos(pos);
    EXPECT_EQ(pos, 100u);
    EXPECT_EQ(buf[9], Pattern(100)[99]);

    // Write after read at the same spot, then read back what was written.
    ASSERT_FALSE(file.Seek(-4, ZYL_SEEK_END));
    // On disk a negative offset from the end counts back, so this writes at 96, unlike the same
    // origin in a memory file.
    ASSERT_FALSE(file.Write("WXYZ", 4));
    ASSERT_FALSE(file.Seek(96, ZYL_SEEK_SET));
    ASSERT_FALSE(file.Read(buf, 4));
    EXPECT_EQ(std::memcmp(buf, "WXYZ", 4), 0);
    // A disk file refuses a place before the start, where a memory file settles for 0.
    EXPECT_EQ(file.Seek(-1, ZYL_SEEK_SET).GetGeneralError(), ZYL_FILE_SEEK);

    // Here the contents really go: the file is empty afterwards, while a memory file keeps its
    // size.
    ASSERT_FALSE(file.ClearData());
    ASSERT_FALSE(file.Close());
    EXPECT_TRUE(ReadAll(path).empty());
}

TEST(ZylFile, FailedDiskWriteIsReportedWithTheOsError) {
    // On Linux this device accepts an open but fails writes with ENOSPC, which gives a full disk
    // on demand.
    if (!Exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    CZylFile file("/dev/full", 1);
    ASSERT_FALSE(file.Open());
    Bytes big = Pattern(1 << 16);
    CZylFileErr err = file.Write(big.data(), static_cast<uint32_t>(big.size()));
    // Buffered bytes may be accepted by the write and fail only when flushed, so either step may
    // be the one that reports the error.
    if (!err) {
        err = file.Flush();
    }
    EXPECT_TRUE(err.GetGeneralError() == ZYL_FILE_WRITE || err.GetGeneralError() == ZYL_FILE_FLUSH);
    EXPECT_EQ(err.GetOSError(), static_cast<uint32_t>(ENOSPC));
}

}  // namespace
