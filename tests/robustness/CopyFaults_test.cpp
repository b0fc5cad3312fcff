// Copies into sound files under faults: the disk fills, a write fails at each point of a copy,
// the drive fails or loses its disc, the user stops or pauses at every piece. In every case the
// copy ends with the right error, the file is absent or its header describes exactly the audio
// it holds (read back by a parser of the test's own), that audio is what a clean copy gives, and
// the same engine then makes a complete copy.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/files/MemBlock.h"
#include "engine/files/ZylAiffFile.h"
#include "engine/files/ZylMovFile.h"
#include "engine/files/ZylRawFile.h"
#include "engine/files/ZylVocFile.h"
#include "engine/files/ZylWavFile.h"
#include "tests/robustness/DriveFaults.h"
#include "tests/robustness/EmulatedRig.h"
#include "tests/robustness/WrittenFile.h"

namespace {

using robust::Rig;
using robust::WrittenFile;

// Five reads of four blocks: a short copy of several pieces.
constexpr const char* kDrive = ",maxblocks=4";
constexpr uint32_t kFirst = 40;
constexpr uint32_t kBlocks = 18;

const ZylFileType kTypes[] = {FileTypeWave, FileTypeAiff, FileTypeVoc, FileTypeQTMovie,
                              FileTypeRaw};

const char* TypeName(ZylFileType t) {
    switch (t) {
        case FileTypeWave:
            return "Wave";
        case FileTypeAiff:
            return "Aiff";
        case FileTypeVoc:
            return "Voc";
        case FileTypeQTMovie:
            return "Movie";
        default:
            return "Raw";
    }
}

std::string TempPath(const std::string& name) {
    return testing::TempDir() + "copyfault_" + std::to_string(getpid()) + "_" + name;
}

CZylErr CopyInto(Rig& rig, CZylSndFile& file, uint32_t first = kFirst, uint32_t blocks = kBlocks) {
    CCDTime start, end;
    rig.Range(first, blocks, start, end);
    return rig.engine->CopyToFile(start, end, file, nullptr, 0);
}

CZylErr Copy(Rig& rig, ZylFileType type, const std::string& path) {
    std::unique_ptr<CZylSndFile> file(rig.engine->GetFileObj(path.c_str(), type, 0));
    return CopyInto(rig, *file);
}

// The sample data of an undisturbed copy, per format.
const std::vector<uint8_t>& Reference(ZylFileType type) {
    static std::map<ZylFileType, std::vector<uint8_t>> made;
    auto found = made.find(type);
    if (found != made.end())
        return found->second;
    Rig rig(kDrive);
    std::string path = TempPath(std::string("reference.") + TypeName(type));
    EXPECT_FALSE(Copy(rig, type, path));
    WrittenFile w = robust::ReadWritten(path, type);
    EXPECT_TRUE(w.exists && w.fault.empty()) << w.fault;
    std::filesystem::remove(path);
    return made[type] = w.data;
}

// The file is whole: its header matches its data, which begins the clean copy's; a complete
// file holds all of it. Only an incomplete one may be absent (the fault came before any audio).
void ExpectSoundFile(const std::string& path, ZylFileType type, bool complete) {
    WrittenFile w = robust::ReadWritten(path, type);
    if (!w.exists) {
        EXPECT_FALSE(complete) << TypeName(type) << " file missing after a complete copy";
        return;
    }
    EXPECT_EQ(w.fault, "") << TypeName(type) << " file left with a header that lies";
    const std::vector<uint8_t>& ref = Reference(type);
    const size_t pad = type == FileTypeQTMovie ? 3 : 0;
    EXPECT_LE(w.data.size(), ref.size() + pad);
    const size_t n = std::min(w.data.size(), ref.size());
    EXPECT_TRUE(std::equal(w.data.begin(), w.data.begin() + n, ref.begin()))
        << "the audio written is not the audio of the range";
    if (complete) {
        EXPECT_EQ(w.data.size(), ref.size());
    }
}

void ExpectComplete(Rig& rig, ZylFileType type, const std::string& path) {
    EXPECT_FALSE(Copy(rig, type, path)) << "the engine does not copy after the fault";
    ExpectSoundFile(path, type, true);
    std::filesystem::remove(path);
}

// --- The disk fills up: a file size limit, in a child process so that only the copy feels it.

struct DiskFull {
    ZylFileType type;
    rlim_t limit;
};

struct ChildReport {
    uint32_t errorClass, code, osError;
    uint32_t againClass, againCode;
};

class DiskFills : public testing::TestWithParam<DiskFull> {};

TEST_P(DiskFills, CopyEndsWithAWriteErrorAndAWholeFile) {
    const DiskFull& c = GetParam();
    Reference(c.type);
    const std::string path = TempPath("full." + std::to_string(c.limit));
    const std::string again = TempPath("again." + std::to_string(c.limit));
    std::filesystem::remove(path);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        signal(SIGXFSZ, SIG_IGN);
        ChildReport report{};
        {
            Rig rig(kDrive);
            struct rlimit limit = {c.limit, RLIM_INFINITY};
            setrlimit(RLIMIT_FSIZE, &limit);
            CZylErr err = Copy(rig, c.type, path);
            limit.rlim_cur = RLIM_INFINITY;
            setrlimit(RLIMIT_FSIZE, &limit);
            report.errorClass = err.GetGeneralErrorClass();
            report.code = err.GetGeneralError();
            report.osError = err.GetOSError();
            CZylErr next = Copy(rig, c.type, again);
            report.againClass = next.GetGeneralErrorClass();
            report.againCode = next.GetGeneralError();
        }
        ssize_t written = write(fds[1], &report, sizeof report);
        _exit(written == sizeof report ? 0 : 1);
    }
    close(fds[1]);
    ChildReport report{};
    ssize_t got = read(fds[0], &report, sizeof report);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof report)) << "the copying process died";

    EXPECT_EQ(report.errorClass, uint32_t{ZYL_ERRCLASS_FILE});
    EXPECT_TRUE(report.code == ZYL_FILE_WRITE || report.code == ZYL_FILE_FLUSH ||
                report.code == ZYL_FILE_SEEK)
        << "file error " << report.code;
    EXPECT_EQ(report.osError, uint32_t{EFBIG});
    ExpectSoundFile(path, c.type, false);
    EXPECT_EQ(report.againCode, 0u) << "no copy once the disk has room again";
    ExpectSoundFile(again, c.type, true);
    std::filesystem::remove(path);
    std::filesystem::remove(again);
}

std::vector<DiskFull> DiskFullCases() {
    std::vector<DiskFull> cases;
    for (ZylFileType t : kTypes) {
        for (rlim_t limit : {rlim_t{0}, rlim_t{30}, rlim_t{4103}, rlim_t{20000}, rlim_t{42335}}) {
            cases.push_back({t, limit});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Formats, DiskFills, testing::ValuesIn(DiskFullCases()),
                         [](const testing::TestParamInfo<DiskFull>& info) {
                             return std::string(TypeName(info.param.type)) + "_at_" +
                                    std::to_string(info.param.limit);
                         });

// A device that is always full: the copy reports the lack of space, and the device stays.
TEST(DiskFull, DevFullReportsNoSpaceAndIsLeftAlone) {
    std::error_code ec;
    if (std::filesystem::status("/dev/full", ec).type() != std::filesystem::file_type::character) {
        GTEST_SKIP() << "no /dev/full";
    }
    Rig rig(kDrive);
    ASSERT_TRUE(rig.Ready());
    CZylErr err = Copy(rig, FileTypeWave, "/dev/full");
    EXPECT_EQ(err.GetGeneralErrorClass(), uint32_t{ZYL_ERRCLASS_FILE});
    EXPECT_EQ(err.GetOSError(), uint32_t{ENOSPC});
    EXPECT_EQ(std::filesystem::status("/dev/full", ec).type(),
              std::filesystem::file_type::character);
    ExpectComplete(rig, FileTypeWave, TempPath("after-full.wav"));
}

// The command line under a file size limit: it reports the write error and leaves no file.
TEST(DiskFull, CommandLineReportsTheLimitAndLeavesNoFile) {
    const std::string trell = std::string(TRELL_BIN_DIR) + "/trell";
    if (!std::filesystem::exists(trell)) {
        GTEST_SKIP() << "trell is not built";
    }
    const std::string path = TempPath("limited.wav");
    std::filesystem::remove(path);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(fds[1], 2);
        close(fds[0]);
        signal(SIGXFSZ, SIG_DFL);
        struct rlimit limit = {30000, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        execl(trell.c_str(), "trell", "--quiet", "--emulate", "sony561,minutes=1", "save",
              "--track", "1", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string err;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        err.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(err.find("File Error:"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(path));
    std::filesystem::remove(path);
}

// --- A write fails: each write of a copy in turn, the headers included.

template <class Format>
class CFailingFile : public Format {
  public:
    CFailingFile(const char* name, int failAt) : Format(name, 0), m_failAt(failAt) {}
    CZylFileErr WriteSampleData(const void* src, uint32_t count) override {
        if (++m_writes == m_failAt)
            return CZylFileErr(ENOSPC, ZYL_FILE_WRITE);
        return Format::WriteSampleData(src, count);
    }
    CZylFileErr WriteSoundHeader() override {
        if (++m_writes == m_failAt)
            return CZylFileErr(ENOSPC, ZYL_FILE_WRITE);
        return Format::WriteSoundHeader();
    }
    int Writes() const { return m_writes; }

  private:
    int m_failAt;
    int m_writes = 0;
};

std::unique_ptr<CZylSndFile> FailingFile(ZylFileType type, const char* path, int failAt,
                                         int*& writes) {
    static int dummy;
    writes = &dummy;
    switch (type) {
        case FileTypeWave:
            return std::make_unique<CFailingFile<CZylWavFile>>(path, failAt);
        case FileTypeAiff:
            return std::make_unique<CFailingFile<CZylAiffFile>>(path, failAt);
        case FileTypeVoc:
            return std::make_unique<CFailingFile<CZylVocFile>>(path, failAt);
        case FileTypeQTMovie:
            return std::make_unique<CFailingFile<CZylQTMovFile>>(path, failAt);
        default:
            return std::make_unique<CFailingFile<CZylRAWFile>>(path, failAt);
    }
}

template <class F>
int WritesOf(CZylSndFile& file) {
    auto* failing = dynamic_cast<CFailingFile<F>*>(&file);
    return failing ? failing->Writes() : -1;
}
int WritesOf(ZylFileType type, CZylSndFile& file) {
    switch (type) {
        case FileTypeWave:
            return WritesOf<CZylWavFile>(file);
        case FileTypeAiff:
            return WritesOf<CZylAiffFile>(file);
        case FileTypeVoc:
            return WritesOf<CZylVocFile>(file);
        case FileTypeQTMovie:
            return WritesOf<CZylQTMovFile>(file);
        default:
            return WritesOf<CZylRAWFile>(file);
    }
}

class WriteFails : public testing::TestWithParam<ZylFileType> {};

TEST_P(WriteFails, AtEachWriteOfACopy) {
    const ZylFileType type = GetParam();
    Reference(type);
    Rig rig(kDrive);
    ASSERT_TRUE(rig.Ready());
    const std::string path = TempPath(std::string("failing.") + TypeName(type));
    int* unused = nullptr;
    int writes = 0;
    {
        std::unique_ptr<CZylSndFile> counting = FailingFile(type, path.c_str(), 0, unused);
        ASSERT_FALSE(CopyInto(rig, *counting));
        writes = WritesOf(type, *counting);
    }
    ASSERT_GE(writes, 2);
    for (int n = 1; n <= writes; ++n) {
        SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(writes));
        std::filesystem::remove(path);
        {
            std::unique_ptr<CZylSndFile> file = FailingFile(type, path.c_str(), n, unused);
            CZylErr err = CopyInto(rig, *file);
            EXPECT_EQ(err.GetGeneralErrorClass(), uint32_t{ZYL_ERRCLASS_FILE});
            EXPECT_EQ(err.GetGeneralError(), uint32_t{ZYL_FILE_WRITE});
            EXPECT_EQ(err.GetOSError(), uint32_t{ENOSPC});
        }
        ExpectSoundFile(path, type, false);
        if (HasFailure())
            break;
    }
    ExpectComplete(rig, type, path);
}

INSTANTIATE_TEST_SUITE_P(Formats, WriteFails, testing::ValuesIn(kTypes),
                         [](const testing::TestParamInfo<ZylFileType>& info) {
                             return std::string(TypeName(info.param));
                         });

// --- The drive fails during the copy.

struct ModelFault {
    const char* model;
    robust::DriveFault fault;
};

void PrintTo(const ModelFault& m, std::ostream* os) {
    *os << m.model << " " << m.fault.name;
}

class CopyUnderFault : public testing::TestWithParam<ModelFault> {};

TEST_P(CopyUnderFault, EndsRightWithAWholeFile) {
    const robust::DriveFault& f = GetParam().fault;
    if (f.openDefect) {
        GTEST_SKIP() << "open defect: " << f.openDefect;
    }
    Reference(FileTypeWave);
    Rig rig(std::string(kDrive) + f.settings, GetParam().model);
    ASSERT_TRUE(rig.Ready());
    const std::string path = TempPath(std::string("drive.") + f.name);
    CZylErr err = Copy(rig, FileTypeWave, path);
    if (f.code == 0 || (f.orSucceeds && !err)) {
        EXPECT_FALSE(err) << "class " << err.GetGeneralErrorClass() << " code "
                          << err.GetGeneralError();
        ExpectSoundFile(path, FileTypeWave, true);
    } else {
        EXPECT_EQ(err.GetGeneralErrorClass(), uint32_t{ZYL_ERRCLASS_OSAPI});
        EXPECT_EQ(err.GetGeneralError(), f.code);
        if (f.senseKey >= 0) {
            EXPECT_EQ(robust::SenseKey(err), f.senseKey);
            EXPECT_EQ(robust::SenseCode(err), f.senseCode);
        }
        ExpectSoundFile(path, FileTypeWave, false);
    }
    std::filesystem::remove(path);

    // The engine goes on: the same answer while the fault lasts, a whole copy once it is over.
    uint32_t status = 0;
    switch (f.afterwards) {
        case robust::Afterwards::NoDisc:
            EXPECT_EQ(Copy(rig, FileTypeWave, path).GetGeneralError(), f.code);
            ExpectSoundFile(path, FileTypeWave, false);
            std::filesystem::remove(path);
            break;
        case robust::Afterwards::NewDisc: {
            rig.Drive().GetCDStatus(status);
            ASSERT_FALSE(rig.Drive().GetCDToc(rig.toc));
            std::unique_ptr<CZylSndFile> file(
                rig.engine->GetFileObj(path.c_str(), FileTypeWave, 0));
            EXPECT_FALSE(CopyInto(rig, *file));
            file.reset();
            WrittenFile w = robust::ReadWritten(path, FileTypeWave);
            EXPECT_EQ(w.fault, "");
            EXPECT_EQ(w.data.size(), kBlocks * size_t{CD_BLOCK_BYTES});
            std::filesystem::remove(path);
            break;
        }
        case robust::Afterwards::SameDisc: {
            CZylErr next = Copy(rig, FileTypeWave, path);
            if (f.code == 0 || f.orSucceeds) {
                EXPECT_TRUE(!next || next.GetGeneralError() == f.code)
                    << "class " << next.GetGeneralErrorClass() << " code "
                    << next.GetGeneralError();
            } else {
                EXPECT_EQ(next.GetGeneralError(), f.code);
            }
        }
            ExpectSoundFile(path, FileTypeWave, false);
            std::filesystem::remove(path);
            break;
    }
}

std::vector<ModelFault> ModelFaults() {
    std::vector<ModelFault> cases;
    for (const char* model : {"sony561", "toshiba3401", "nec400", "mmc"}) {
        for (const robust::DriveFault& f : robust::DriveFaults())
            cases.push_back({model, f});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, CopyUnderFault, testing::ValuesIn(ModelFaults()),
                         [](const testing::TestParamInfo<ModelFault>& info) {
                             return std::string(info.param.model) + "_" + info.param.fault.name;
                         });

// --- Stop and pause at every piece: a stopped copy holds exactly the pieces it finished, a
// paused one is the clean copy.

TEST(CopyInterrupted, StopAndPauseAtEveryPiece) {
    Reference(FileTypeWave);
    Rig rig(kDrive);
    ASSERT_TRUE(rig.Ready());
    const std::string path = TempPath("interrupted.wav");
    robust::PieceCounter counter(*rig.engine);
    int pieces = 0;
    robust::g_onYield = [&] { pieces = counter.Moves(); };
    ASSERT_FALSE(Copy(rig, FileTypeWave, path));
    ASSERT_GE(pieces, 4);
    for (int piece = 0; piece <= pieces; ++piece) {
        SCOPED_TRACE("piece " + std::to_string(piece));
        robust::g_onYield = robust::InterruptAt(*rig.engine, piece, false);
        EXPECT_FALSE(Copy(rig, FileTypeWave, path));
        CCDTime reached;
        rig.engine->GetCopyProgress(reached);
        int32_t stoppedAt = 0, base = 0;
        reached.GetTime(stoppedAt);
        rig.toc.TrackTime(rig.toc.FirstAudioTrack())->GetTime(base);
        WrittenFile w = robust::ReadWritten(path, FileTypeWave);
        ExpectSoundFile(path, FileTypeWave, false);
        // Exactly the blocks before the copy position were written.
        EXPECT_EQ(w.data.size(), (stoppedAt - base - kFirst) * size_t{CD_BLOCK_BYTES});
        if (piece + 1 < pieces) {
            EXPECT_LT(w.data.size(), Reference(FileTypeWave).size()) << "the copy did not stop";
        }

        robust::g_onYield = robust::InterruptAt(*rig.engine, piece, true);
        EXPECT_FALSE(Copy(rig, FileTypeWave, path));
        ExpectSoundFile(path, FileTypeWave, true);
        if (HasFailure())
            break;
    }
    robust::g_onYield = nullptr;
    std::filesystem::remove(path);
}

// The clipboard's copy: a WAVE image in a memory block that grows as the copy writes. Stopped at
// any piece, the image's header counts exactly the audio in the block.
TEST(CopyInterrupted, IntoAMemoryBlock) {
    Reference(FileTypeWave);
    Rig rig(kDrive);
    ASSERT_TRUE(rig.Ready());
    for (int piece : {0, 2, 1000}) {
        SCOPED_TRACE("stopped at piece " + std::to_string(piece));
        HZYLMEM handle = ZylMemAlloc(1);
        ASSERT_NE(handle, nullptr);
        {
            CZylWavFile file(ZYL_MEMFILE_NAME, 0);
            robust::g_onYield = robust::InterruptAt(*rig.engine, piece, false);
            CCDTime start, end;
            rig.Range(kFirst, kBlocks, start, end);
            EXPECT_FALSE(rig.engine->CopyToFile(start, end, file,
                                                static_cast<uint8_t*>(ZylMemLock(handle)), 1));
        }
        robust::g_onYield = nullptr;
        const auto* image = static_cast<const uint8_t*>(ZylMemLock(handle));
        std::vector<uint8_t> bytes(image, image + ZylMemSize(handle));
        WrittenFile w;
        robust::ParseWaveFile(bytes, w);
        EXPECT_EQ(w.fault, "");
        const std::vector<uint8_t>& ref = Reference(FileTypeWave);
        ASSERT_LE(w.data.size(), ref.size());
        EXPECT_TRUE(std::equal(w.data.begin(), w.data.end(), ref.begin()));
        EXPECT_EQ(w.data.size() % CD_BLOCK_BYTES, 0u);
        if (piece == 1000) {
            EXPECT_EQ(w.data.size(), ref.size());
        } else {
            EXPECT_LT(w.data.size(), ref.size());
        }
        ZylMemFree(handle);
    }
}

}  // namespace
