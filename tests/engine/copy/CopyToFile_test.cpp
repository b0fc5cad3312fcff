// The copy pipeline over emulated drives through the real driver module: what lands in the file
// for whole ranges, jittery drives, stops, read errors, trimmed silence and existing files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/disc/DemoDisc.h"
#include "engine/core/Engine.h"
#include "engine/disc/CDTime.h"
#include "engine/disc/CDToc.h"
#include "engine/drives/CDRom.h"
#include "engine/files/ZylSndFile.h"
#include "engine/interface/SCSIInterface.h"

namespace {

using Bytes = std::vector<uint8_t>;
// One CD audio block: 588 stereo frames of 4 bytes each, 588 * 4 = 2352. The tests below turn
// block numbers into frame numbers with the same 588.
constexpr uint32_t kBlock = 2352;
// Used both for the reference disc and for the drive that Stack::Open asks for. The two lengths
// must agree, or the saved audio would be compared with a different disc.
constexpr int kDiscMinutes = 2;

// Lets a test act from inside a running copy. TearDown empties it again, because a hook may
// capture the fixture.
std::function<void()> g_onYield;
void TestYield() {
    // Calling an empty std::function throws, and most tests set no hook.
    if (g_onYield) {
        g_onYield();
    }
}

// A file that can't be opened gives an empty vector, which ReadWave then rejects as too short.
Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds the value from its last byte down to its first: 44 AC 00 00 gives 0x0000AC44, which is
// 44100. Reading past the end throws from at() rather than returning rubbish. n may be at most 4.
uint32_t LE(const Bytes& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) {
        v = v << 8 | b.at(at + static_cast<size_t>(i));
    }
    return v;
}

// A WAVE file read on its own terms: the RIFF size must match the file and the data chunk must
// lie inside it.
struct Wave {
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
    Bytes data;
};

// Walks the chunks in whatever order they come and skips those it doesn't know. An empty data
// chunk still counts as data, so a file with a header and no audio is valid; a missing one is not.
std::optional<Wave> ReadWave(const std::string& path) {
    const Bytes f = ReadAll(path);
    // The size test comes first because the iterators below need 12 bytes. The RIFF size leaves
    // out its own 8-byte header, so a 44-byte file must say 36.
    if (f.size() < 12 || std::string(f.begin(), f.begin() + 4) != "RIFF" ||
        LE(f, 4, 4) != f.size() - 8 || std::string(f.begin() + 8, f.begin() + 12) != "WAVE") {
        return std::nullopt;
    }
    Wave w;
    bool haveData = false;
    for (size_t at = 12; at + 8 <= f.size();) {
        const std::string id(f.begin() + static_cast<long>(at),
                             f.begin() + static_cast<long>(at) + 4);
        const uint32_t size = LE(f, at + 4, 4);
        // Checked before the body is touched, since the assign below would otherwise run past the
        // end of the vector.
        if (at + 8 + size > f.size()) {
            return std::nullopt;
        }
        if (id == "fmt ") {
            // Offsets count from the chunk's 8-byte header: the format tag is at 8, the channels
            // at 10, the rate at 12 and the bits per sample at 22.
            w.channels = static_cast<uint16_t>(LE(f, at + 10, 2));
            w.rate = LE(f, at + 12, 4);
            w.bits = static_cast<uint16_t>(LE(f, at + 22, 2));
        } else if (id == "data") {
            w.data.assign(f.begin() + static_cast<long>(at) + 8,
                          f.begin() + static_cast<long>(at + 8 + size));
            haveData = true;
        }
        // Chunks start at even offsets, so an odd body is followed by a pad byte that its size
        // leaves out: a size of 5 moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    // Zero channels means that no usable fmt chunk was met.
    return haveData && w.channels != 0 ? std::optional<Wave>(w) : std::nullopt;
}

// The disc's own audio, as the emulated drives hold it.
const emu::Disc& DemoDisc() {
    // Built on first use and then shared by the tests of this process.
    static const std::shared_ptr<emu::Disc> disc =
        emu::MakeDemoDisc(emu::DemoKind::Audio, kDiscMinutes);
    return *disc;
}

// Positions are in sample frames, not blocks, so that a start found between two blocks can be read
// too. A failed read marks the test as failed but still returns the buffer.
Bytes DiscAudio(int64_t firstFrame, size_t frames) {
    Bytes out(frames * 4);
    std::string error;
    EXPECT_TRUE(DemoDisc().ReadFrames(firstFrame, static_cast<uint32_t>(frames), out.data(), error))
        << error;
    return out;
}

CCDTime Block(int32_t b) {
    CCDTime t;
    t.SetTime(b);
    return t;
}

// The engine over one emulated drive, selected, with its disc's table read.
struct Stack {
    // The engine is given a raw pointer to this interface, so the interface has to outlive it.
    std::unique_ptr<CSCSIInterface> interface;
    std::unique_ptr<CEngine> engine;
    // Filled in by SetCurrentDrive and not deleted here.
    CCDRom* drive = nullptr;
    CCDToc toc;
    // Blocks per read, as the interface reports them. The tests size their ranges in this unit, so
    // they hold for whatever length a drive uses.
    uint16_t pieceBlocks = 0;

    ~Stack() {
        // The engine goes first, while the interface it points to still exists. The variable
        // belongs to the whole process and would otherwise carry over into the next test.
        engine.reset();
        interface.reset();
        unsetenv("TRELL_EMULATE");
    }

    // An ASSERT here leaves just this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void Open(const std::string& spec) {
        // Set before the interface is made, so that the drive is there to be found. "sony561:demo"
        // becomes "sony561:demo,minutes=2".
        setenv("TRELL_EMULATE", (spec + ",minutes=" + std::to_string(kDiscMinutes)).c_str(), 1);
        CZylOSAPIErr result;
        interface = std::make_unique<CSCSIInterface>(result);
        ASSERT_EQ(static_cast<int>(result), 0) << result.GetGeneralError();
        CZylErr engineResult = result;
        engine = std::make_unique<CEngine>(engineResult, TestYield, interface.get(), nullptr, 0);
        ASSERT_EQ(static_cast<int>(engineResult), 0);
        CDriveInf info{};
        ASSERT_EQ(engine->GetFirstDrive(info), 1);
        ASSERT_EQ(static_cast<int>(engine->SetCurrentDrive(info.driveId, drive)), 0);
        ASSERT_NE(drive, nullptr);
        ASSERT_EQ(static_cast<int>(drive->GetCDToc(toc)), 0);
        ASSERT_TRUE(toc.TocValid());
        interface->GetReadBufferLength(info.driveId, pieceBlocks);
        ASSERT_GT(pieceBlocks, 0);
    }

    // Copies the blocks from first up to but not including end. The file object is destroyed on
    // return, so a test that reads the path afterwards sees the finished file.
    CZylErr CopyBlocks(int32_t first, int32_t end, ZylFileType type, const std::string& path) {
        std::unique_ptr<CZylSndFile> file(engine->GetFileObj(path.c_str(), type, 0));
        EXPECT_NE(file, nullptr);
        // EXPECT doesn't leave the function, and ASSERT can't be used in one that returns a value,
        // so the null case needs its own return.
        if (!file) {
            return CZylEngineErr(0, 3);
        }
        return engine->CopyToFile(Block(first), Block(end), *file, nullptr, 0);
    }

    int32_t TrackBlock(int track) const {
        return static_cast<int32_t>(toc.TrackBlock(static_cast<uint8_t>(track)));
    }
};

class Copy : public ::testing::Test {
  protected:
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override {
        // The hook may hold a pointer to this fixture, which is about to be destroyed.
        g_onYield = nullptr;
        std::filesystem::remove_all(dir);
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }

    // The process id and the test's name keep tests that run at the same time out of each other's
    // files.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("trell-copy-" + std::to_string(getpid()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Stack s;
};

// With overlap on, the saved audio is the disc's, without a gap or a repeated sample anywhere;
// only where the first read landed may be off. Without overlap an inexact drive does tear it.
TEST_F(Copy, SavedAudioIsTheDiscsWithoutGapOrRepeat) {
    struct Case {
        const char* drive;
        bool overlap;
        int maxStartError;  // sample frames the first read may be off by
        // When false, the saved audio must differ from the disc. That shows the drive's jitter is
        // real and that the overlapped cases pass because of the overlap.
        bool seamless;
    };
    // The allowed start error is the drive's largest jitter or drift in blocks times 588, plus its
    // largest shift in frames: jitter 4 with a shift of up to 300 allows 4 * 588 + 300 = 2652
    // frames.
    const Case cases[] = {
        {"sony561:demo", false, 0, true},
        {"sony561:demo,jitter=8,seed=3", true, 8 * 588, true},
        {"toshiba3401:demo,jitter=4,shift=-300..300,seed=11", true, 4 * 588 + 300, true},
        {"nec400:demo,drift=3,shift=17", false, 3 * 588 + 17, true},  // always overlapped
        {"sony561:demo,jitter=8,seed=3", false, 8 * 588, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.drive) + (c.overlap ? " overlap" : " no overlap"));
        // Each case gets its own drive and engine; the fixture's stack stays unopened in this
        // test.
        Stack stack;
        ASSERT_NO_FATAL_FAILURE(stack.Open(c.drive));
        if (c.overlap) {
            stack.drive->PresyncOn();
        } else {
            stack.drive->PresyncOff();
        }
        // Inside the music: a tail of digital silence matches any silence, so no read could be
        // placed exactly there, nor the first block told from another place.
        const int32_t first = stack.TrackBlock(4) + 2 * 75;
        // Twenty full pieces give many joins where a gap or a repeat could appear, and the 7 extra
        // blocks keep the range from being tied to a multiple of the piece length.
        const int32_t blocks = 20 * stack.pieceBlocks + 7;
        // At 75 blocks a second this keeps the end at least 4 seconds before the next track, out
        // of the silence around it.
        ASSERT_LT(first + blocks, stack.TrackBlock(5) - 4 * 75);
        const std::string path = Path("range.wav");
        ASSERT_EQ(static_cast<int>(stack.CopyBlocks(first, first + blocks, FileTypeWave, path)), 0);
        const std::optional<Wave> wave = ReadWave(path);
        ASSERT_TRUE(wave.has_value());
        const Bytes& saved = wave->data;
        ASSERT_EQ(saved.size(), size_t{kBlock} * static_cast<size_t>(blocks));

        // Where the first block of the file is on the disc.
        const int64_t expectedFrame = int64_t{first} * 588;
        std::optional<int64_t> at;
        // Tries each frame offset from the earliest to the latest and stops at the first match.
        // With a start error of 0 just the exact position is tried.
        for (int64_t d = -c.maxStartError; d <= c.maxStartError && !at; ++d) {
            if (DiscAudio(expectedFrame + d, 588) == Bytes(saved.begin(), saved.begin() + kBlock)) {
                at = expectedFrame + d;
            }
        }
        ASSERT_TRUE(at.has_value()) << "the first block is not near the start of the range";
        // Everything after the first block is held to the place where that block was found, so one
        // lost or repeated frame shifts the rest and breaks the match.
        const Bytes disc = DiscAudio(*at, saved.size() / 4);
        EXPECT_EQ(saved == disc, c.seamless);
    }
}

// An empty range is a success, not an error. ReadWave insists on a data chunk, so the file must
// have one even though its size is 0.
TEST_F(Copy, StartEqualToEndWritesAHeaderForNoData) {
    ASSERT_NO_FATAL_FAILURE(s.Open("sony561:demo"));
    const std::string path = Path("empty.wav");
    ASSERT_EQ(static_cast<int>(s.CopyBlocks(s.TrackBlock(1), s.TrackBlock(1), FileTypeWave, path)),
              0);
    const std::optional<Wave> wave = ReadWave(path);
    ASSERT_TRUE(wave.has_value());
    EXPECT_EQ(wave->data.size(), 0u);
    EXPECT_EQ(wave->channels, 2);
    EXPECT_EQ(wave->rate, 44100u);
}

TEST_F(Copy, StopDuringTheFirstPieceKeepsExactlyThatPiece) {
    ASSERT_NO_FATAL_FAILURE(s.Open("sony561:demo"));
    s.drive->PresyncOn();
    // Asks for a stop at every yield, so the first request arrives while the first piece is being
    // worked on. The copy still finishes and writes that piece, and reports success.
    g_onYield = [this] { s.engine->Stop(); };
    const int32_t first = s.TrackBlock(1) + 300;
    const std::string path = Path("stopped.wav");
    ASSERT_EQ(static_cast<int>(s.CopyBlocks(first, first + 10 * s.pieceBlocks, FileTypeWave, path)),
              0);

    const std::optional<Wave> wave = ReadWave(path);
    ASSERT_TRUE(wave.has_value());
    EXPECT_EQ(wave->data, DiscAudio(int64_t{first} * 588, size_t{s.pieceBlocks} * 588));
    CCDTime reached;
    s.engine->GetCopyProgress(reached);
    // Progress is the end of what was copied, that is, the first block not yet copied.
    EXPECT_EQ(reached, Block(first + s.pieceBlocks));
}

TEST_F(Copy, ReadErrorInTheMiddleLeavesAValidFileWithWhatWasCopied) {
    // The disc leaves the drive after a few reads; every later read fails.
    ASSERT_NO_FATAL_FAILURE(s.Open("sony561:demo,eject-after=6"));
    s.drive->PresyncOn();
    const int32_t first = s.TrackBlock(1) + 300;
    // Far more than six reads can deliver, so the disc is gone well before the range ends.
    const int32_t blocks = 40 * s.pieceBlocks;
    const std::string path = Path("broken.wav");
    const CZylErr err = s.CopyBlocks(first, first + blocks, FileTypeWave, path);
    EXPECT_NE(static_cast<int>(err), 0);
    // The drive's error reaches the caller with its class intact rather than as an engine error.
    EXPECT_EQ(err.GetGeneralErrorClass(), static_cast<uint32_t>(ZYL_ERRCLASS_OSAPI));

    const std::optional<Wave> wave = ReadWave(path);
    ASSERT_TRUE(wave.has_value());
    ASSERT_GT(wave->data.size(), 0u);
    // Together with the check above, this proves that the copy broke off midway. How much was
    // saved isn't fixed, but it must be whole blocks and match the disc.
    ASSERT_LT(wave->data.size(), size_t{kBlock} * static_cast<size_t>(blocks));
    EXPECT_EQ(wave->data.size() % kBlock, 0u);
    EXPECT_EQ(wave->data, DiscAudio(int64_t{first} * 588, wave->data.size() / 4));
}

TEST_F(Copy, OverwritesAnExistingFileThatIsNotOfItsFormat) {
    ASSERT_NO_FATAL_FAILURE(s.Open("sony561:demo"));
    const std::string path = Path("notes.wav");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // engine opens the path.
    std::ofstream(path) << "these are my notes, not audio\n";
    const int32_t first = s.TrackBlock(2) + 100;
    ASSERT_EQ(static_cast<int>(s.CopyBlocks(first, first + 30, FileTypeWave, path)), 0);
    const std::optional<Wave> wave = ReadWave(path);
    ASSERT_TRUE(wave.has_value());
    EXPECT_EQ(wave->data, DiscAudio(int64_t{first} * 588, 30 * 588));
}

TEST_F(Copy, ConvertedCopyDeclaresItsFormat) {
    ASSERT_NO_FATAL_FAILURE(s.Open("sony561:demo"));
    s.engine->SetCDDataTranslationParams(MixMonoLeft, 100, 22050, 8, 0);
    const std::string path = Path("small.wav");
    const int32_t first = s.TrackBlock(1) + 100;
    ASSERT_EQ(static_cast<int>(s.CopyBlocks(first, first + 75, FileTypeWave, path)), 0);
    const std::optional<Wave> wave = ReadWave(path);
    ASSERT_TRUE(wave.has_value());
    EXPECT_EQ(wave->channels, 1);
    EXPECT_EQ(wave->rate, 22050u);
    EXPECT_EQ(wave->bits, 8);
    // 75 blocks are 75 * 588 = 44100 frames, or one second. Half the rate, one channel and one
    // byte a sample leave 22050 bytes.
    EXPECT_EQ(wave->data.size(), 75u * 588 / 2);
}

// Silence before the first and after the last sound of a range goes; the silence between two
// tracks, met in pieces of its own, is written back whole. (Plain reads: re-synchronising on a
// tail of silence cannot tell one silent block from another.)
TEST_F(Copy, TrimDropsOnlyTheOuterSilence) {
    ASSERT_NO_FATAL_FAILURE(s.Open("sony561:demo"));
    s.drive->PresyncOff();
    // The last argument turns trimming on; the other settings leave the samples unchanged, so the
    // result can be compared with the disc byte for byte.
    s.engine->SetCDDataTranslationParams(MixStereo, 100, 44100, 16, 1);
    const int32_t first = s.TrackBlock(1);
    // The start of track 3 ends the range, so it covers tracks 1 and 2 whole, with the silence
    // between them.
    const int32_t end = s.TrackBlock(3);
    const std::string path = Path("trimmed.wav");
    ASSERT_EQ(static_cast<int>(s.CopyBlocks(first, end, FileTypeWave, path)), 0);

    const Bytes disc = DiscAudio(int64_t{first} * 588, static_cast<size_t>(end - first) * 588);
    auto silent = [&](size_t frame) {
        return disc[frame * 4] == 0 && disc[frame * 4 + 1] == 0 && disc[frame * 4 + 2] == 0 &&
               disc[frame * 4 + 3] == 0;
    };
    // The kept range is [lo, hi). The lo < hi guards keep both scans inside the buffer even if
    // every frame were silent.
    size_t lo = 0, hi = disc.size() / 4;
    while (lo < hi && silent(lo)) {
        ++lo;
    }
    while (hi > lo && silent(hi - 1)) {
        --hi;
    }
    // Without silence at both ends, a copy that trimmed nothing would pass.
    ASSERT_GT(lo, 0u) << "the range should begin with silence";
    ASSERT_LT(hi, disc.size() / 4) << "the range should end with silence";
    const Bytes expected(disc.begin() + static_cast<long>(lo * 4),
                         disc.begin() + static_cast<long>(hi * 4));
    const std::optional<Wave> wave = ReadWave(path);
    ASSERT_TRUE(wave.has_value());
    // The sizes are compared on their own so that a failure shows two numbers; the contents are
    // compared as a bool to avoid printing megabytes.
    EXPECT_EQ(wave->data.size(), expected.size());
    EXPECT_TRUE(wave->data == expected);
}

// The driver module serves the whole process: a second interface and engine over the same drive,
// made and destroyed, must leave the first interface's drive open and its copy exact.
TEST_F(Copy, ASecondInterfaceMadeAndDestroyedLeavesTheFirstCopying) {
    ASSERT_NO_FATAL_FAILURE(s.Open("sony561:demo"));
    {
        // Lives just for this block, so it is gone again before the first stack copies.
        Stack second;
        ASSERT_NO_FATAL_FAILURE(second.Open("sony561:demo"));
    }
    const int32_t first = s.TrackBlock(2) + 75;
    const int32_t blocks = 3 * s.pieceBlocks + 5;
    const std::string path = Path("first.wav");
    ASSERT_EQ(static_cast<int>(s.CopyBlocks(first, first + blocks, FileTypeWave, path)), 0);
    const std::optional<Wave> wave = ReadWave(path);
    ASSERT_TRUE(wave.has_value());
    EXPECT_TRUE(wave->data == DiscAudio(int64_t{first} * 588, size_t{588} * size_t(blocks)));
}

TEST(CopyWithoutDrive, ReportsTheMissingDriveAndLeavesTheFileAlone) {
    // The engine is built from a failed interface result and no interface, so no drive can be
    // selected.
    CZylErr noInterface = CZylOSAPIErr(0, 5);
    CEngine engine(noInterface, nullptr, nullptr, nullptr, 0);
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("trell-nodrive-" + std::to_string(getpid()) + ".wav"))
                                 .string();
    // Closed at the end of the statement. Making the file object below must not empty the file
    // either, as its contents are checked at the end.
    std::ofstream(path) << "keep me";
    std::unique_ptr<CZylSndFile> file(engine.GetFileObj(path.c_str(), FileTypeWave, 0));
    ASSERT_NE(file, nullptr);
    const CZylErr err = engine.CopyToFile(Block(0), Block(75), *file, nullptr, 0);
    EXPECT_EQ(err.GetGeneralErrorClass(), static_cast<uint32_t>(ZYL_ERRCLASS_ENGINE));
    EXPECT_EQ(err.GetGeneralError(), 1u);
    // Destroyed before the check, so that anything written on closing would show up too.
    file.reset();
    EXPECT_EQ(ReadAll(path), (Bytes{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    std::filesystem::remove(path);
}

}  // namespace
