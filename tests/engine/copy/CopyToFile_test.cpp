// The copy pipeline over emulated drives through the real driver module: what lands in the file
// for whole ranges, jittery drives, stops, read errors, trimmed silence and existing files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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
#include "engine/disc/CDTimeList.h"
#include "engine/disc/CDToc.h"
#include "engine/drives/CDRom.h"
#include "engine/files/ZylSndFile.h"
#include "engine/interface/SCSIInterface.h"
#include "engine/verify/AudioTap.h"
#include "tests/support/WaveFile.h"

namespace {

constexpr uint32_t kBlock = 2352;
constexpr int kDiscMinutes = 2;

std::function<void()> g_onYield;
void TestYield() {
    if (g_onYield) {
        g_onYield();
    }
}

// A WAVE file the copy wrote, when it is a well-formed one.
using Wave = WaveFile;
std::optional<Wave> ReadWave(const std::string& path) {
    const WaveFile w = ReadWaveFile(path);
    EXPECT_EQ(w.fault, "") << path;
    return w.Good() ? std::optional<Wave>(w) : std::nullopt;
}

// The disc's own audio, as the emulated drives hold it.
const emu::Disc& DemoDisc() {
    static const std::shared_ptr<emu::Disc> disc =
        emu::MakeDemoDisc(emu::DemoKind::Audio, kDiscMinutes);
    return *disc;
}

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
    std::unique_ptr<CSCSIInterface> interface;
    std::unique_ptr<CEngine> engine;
    CCDRom* drive = nullptr;
    CCDToc toc;
    uint16_t pieceBlocks = 0;

    ~Stack() {
        engine.reset();
        interface.reset();
        unsetenv("TRELL_EMULATE");
    }

    void Open(const std::string& spec) {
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

    CZylErr CopyBlocks(int32_t first, int32_t end, ZylFileType type, const std::string& path) {
        std::unique_ptr<CZylSndFile> file(engine->GetFileObj(path.c_str(), type, 0));
        EXPECT_NE(file, nullptr);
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
        g_onYield = nullptr;
        std::filesystem::remove_all(dir);
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }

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
        bool seamless;
    };
    const Case cases[] = {
        {"sony561:demo", false, 0, true},
        {"sony561:demo,jitter=8,seed=3", true, 8 * 588, true},
        {"toshiba3401:demo,jitter=4,shift=-300..300,seed=11", true, 4 * 588 + 300, true},
        {"nec400:demo,drift=3,shift=17", false, 3 * 588 + 17, true},  // always overlapped
        {"sony561:demo,jitter=8,seed=3", false, 8 * 588, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.drive) + (c.overlap ? " overlap" : " no overlap"));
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
        const int32_t blocks = 20 * stack.pieceBlocks + 7;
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
        for (int64_t d = -c.maxStartError; d <= c.maxStartError && !at; ++d) {
            if (DiscAudio(expectedFrame + d, 588) == Bytes(saved.begin(), saved.begin() + kBlock)) {
                at = expectedFrame + d;
            }
        }
        ASSERT_TRUE(at.has_value()) << "the first block is not near the start of the range";
        const Bytes disc = DiscAudio(*at, saved.size() / 4);
        EXPECT_EQ(saved == disc, c.seamless);
    }
}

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
    EXPECT_EQ(reached, Block(first + s.pieceBlocks));
}

// The program's Stop while the copy is paused: the stop wins and the file keeps what was copied.
// (Should the copy keep waiting, the test resumes it after many yields: a fault fails, not hangs.)
TEST_F(Copy, StopWhilePausedEndsTheCopy) {
    ASSERT_NO_FATAL_FAILURE(s.Open("sony561:demo"));
    s.drive->PresyncOn();
    int yields = 0;
    bool hung = false;
    g_onYield = [&] {
        ++yields;
        if (yields == 1) {
            s.engine->Pause();
        } else if (yields == 3) {
            s.engine->Stop();
        } else if (yields == 1000) {
            hung = true;
            s.engine->Resume();
        }
    };
    const int32_t first = s.TrackBlock(1) + 300;
    const std::string path = Path("paused.wav");
    ASSERT_EQ(static_cast<int>(s.CopyBlocks(first, first + 10 * s.pieceBlocks, FileTypeWave, path)),
              0);
    EXPECT_FALSE(hung);
    const std::optional<Wave> wave = ReadWave(path);
    ASSERT_TRUE(wave.has_value());
    EXPECT_EQ(wave->data, DiscAudio(int64_t{first} * 588, size_t{s.pieceBlocks} * 588));
}

// Descriptors the process has open.
size_t OpenDescriptors() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

// A copy that cannot start (a format the file cannot hold, a range that ends before it starts)
// fails, creates no file, leaves an existing one as it was and keeps no descriptor open.
TEST_F(Copy, ACopyThatCannotStartLeavesNoFileBehind) {
    ASSERT_NO_FATAL_FAILURE(s.Open("sony561:demo"));
    const int32_t first = s.TrackBlock(1) + 300;
    struct Case {
        const char* what;
        uint32_t rate;
        int32_t from, to;
        uint32_t errorClass, error;
    };
    const Case cases[] = {
        {"22050 Hz into a raw file", 22050, first, first + 100, ZYL_ERRCLASS_FILE,
         ZYL_FILE_UNSUPPORTED},
        {"reversed range", 44100, first + 100, first, ZYL_ERRCLASS_ENGINE, 4},
    };
    for (const Case& c : cases) {
        for (bool existing : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (existing ? ", existing file" : ", new file"));
            const std::string path = Path("refused.raw");
            std::filesystem::remove(path);
            const Bytes before = {1, 2, 3, 4, 5, 6, 7, 8};
            if (existing) {
                std::ofstream(path, std::ios::binary)
                    .write(reinterpret_cast<const char*>(before.data()), 8);
            }
            s.engine->SetCDDataTranslationParams(MixStereo, 100, c.rate, 16, 0);
            const size_t descriptors = OpenDescriptors();
            const CZylErr result = s.CopyBlocks(c.from, c.to, FileTypeRaw, path);
            EXPECT_EQ(result.GetGeneralErrorClass(), c.errorClass);
            EXPECT_EQ(result.GetGeneralError(), c.error);
            EXPECT_EQ(OpenDescriptors(), descriptors);
            EXPECT_EQ(std::filesystem::exists(path), existing);
            if (existing) {
                EXPECT_EQ(ReadFileBytes(path), before);
            }
        }
    }
    s.engine->SetCDDataTranslationParams(MixStereo, 100, 44100, 16, 0);
}

// A list's ranges one after another into the one file; an empty list, or one holding a
// reversed range, is refused without touching the file.
TEST_F(Copy, ListOfRangesIntoOneFile) {
    ASSERT_NO_FATAL_FAILURE(s.Open("sony561:demo"));
    s.drive->PresyncOn();
    const int32_t a = s.TrackBlock(1) + 300;
    const int32_t b = s.TrackBlock(2) + 500;
    CCDTimeList list;
    CCDTime times[4] = {Block(a), Block(a + 40), Block(b), Block(b + 3 * s.pieceBlocks + 5)};
    list.AddToList(&times[0], &times[1]);
    list.AddToList(&times[2], &times[3]);
    const std::string path = Path("list.wav");
    {
        std::unique_ptr<CZylSndFile> file(s.engine->GetFileObj(path.c_str(), FileTypeWave, 0));
        ASSERT_NE(file, nullptr);
        ASSERT_FALSE(s.engine->CopyListToFile(list, *file));
    }
    const std::optional<Wave> wave = ReadWave(path);
    ASSERT_TRUE(wave.has_value());
    Bytes expected = DiscAudio(int64_t{a} * 588, 40 * 588);
    const Bytes second = DiscAudio(int64_t{b} * 588, (size_t{3} * s.pieceBlocks + 5) * 588);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_TRUE(wave->data == expected);

    CCDTimeList empty;
    CCDTimeList reversed;
    reversed.AddToList(&times[0], &times[1]);
    reversed.AddToList(&times[3], &times[2]);
    for (CCDTimeList* refused : {&empty, &reversed}) {
        const std::string other = Path("refused.wav");
        std::unique_ptr<CZylSndFile> file(s.engine->GetFileObj(other.c_str(), FileTypeWave, 0));
        ASSERT_NE(file, nullptr);
        const CZylErr result = s.engine->CopyListToFile(*refused, *file);
        EXPECT_EQ(result.GetGeneralErrorClass(), uint32_t{ZYL_ERRCLASS_ENGINE});
        EXPECT_EQ(result.GetGeneralError(), 4u);
        EXPECT_FALSE(std::filesystem::exists(other));
    }
}

// What a copy reports through the event sink, with the program's own context, and shows the
// audio tap: every read and its outcome, the progress, and the disc's audio before translation.
struct Recorder : CAudioTap {
    std::vector<ZylCopyEvent> events;
    Bytes tapped;
    size_t Count(ZylCopyEventKind kind) const {
        size_t n = 0;
        for (const ZylCopyEvent& e : events) {
            n += e.kind == kind;
        }
        return n;
    }
    static void Sink(void* context, const ZylCopyEvent& event) {
        static_cast<Recorder*>(context)->events.push_back(event);
    }
    void OnAudio(const uint8_t* data, size_t bytes) override {
        tapped.insert(tapped.end(), data, data + bytes);
    }
};

TEST_F(Copy, EventsAndTapReportTheCopy) {
    struct Case {
        const char* drive;
        uint16_t bits;
    };
    for (const Case& c : {Case{"sony561:demo,jitter=-2..2,errors=0.2,busy=0.2,seed=5", 16},
                          Case{"sony561:demo,jitter=-2..2,errors=0.2,busy=0.2,seed=5", 8}}) {
        SCOPED_TRACE(testing::Message() << c.drive << " " << c.bits << " bits");
        Stack stack;
        ASSERT_NO_FATAL_FAILURE(stack.Open(c.drive));
        stack.drive->PresyncOn();
        Recorder recorder;
        stack.engine->SetEventSink(Recorder::Sink, &recorder);
        stack.engine->SetAudioTap(&recorder);
        stack.engine->SetCDDataTranslationParams(MixStereo, 100, 44100, c.bits, 0);
        const int32_t first = stack.TrackBlock(2) + 300;
        const int32_t blocks = 12 * stack.pieceBlocks + 5;
        const std::string path = Path("events.wav");
        ASSERT_FALSE(stack.CopyBlocks(first, first + blocks, FileTypeWave, path));
        const std::optional<Wave> wave = ReadWave(path);
        ASSERT_TRUE(wave.has_value());
        // The tap saw the disc's audio, in order, whatever the output format.
        ASSERT_EQ(recorder.tapped.size(), size_t{kBlock} * static_cast<size_t>(blocks));
        if (c.bits == 16) {
            EXPECT_TRUE(recorder.tapped == wave->data);
        }
        const Bytes around = DiscAudio(int64_t{first - 4} * 588, size_t(blocks + 8) * 588);
        const int64_t at = std::search(around.begin(), around.end(), recorder.tapped.begin(),
                                       recorder.tapped.end()) -
                           around.begin();
        EXPECT_LT(at, int64_t{8} * kBlock) << "the tapped audio is not the disc's";
        stack.engine->SetAudioTap(nullptr);
        // Progress up to the end of the range, piece by piece.
        uint32_t last = 0;
        for (const ZylCopyEvent& e : recorder.events) {
            if (e.kind == ZylEventProgress) {
                EXPECT_GT(e.block, last);
                EXPECT_EQ(e.blocks, static_cast<uint32_t>(first + blocks));
                last = e.block;
            }
        }
        EXPECT_EQ(last, static_cast<uint32_t>(first + blocks));
        // Reads, their failures and BUSY answers, and a hit for every overlapped piece with the
        // drive's error in whole blocks (the jitter), never more than twice the jitter.
        EXPECT_GE(recorder.Count(ZylEventRead), recorder.Count(ZylEventProgress));
        EXPECT_GT(recorder.Count(ZylEventError), 0u);
        EXPECT_GT(recorder.Count(ZylEventBusy), 0u);
        EXPECT_EQ(recorder.Count(ZylEventHit), recorder.Count(ZylEventProgress) - 1);
        for (const ZylCopyEvent& e : recorder.events) {
            if (e.kind == ZylEventHit) {
                EXPECT_EQ(e.offset % 588, 0);
                EXPECT_LE(std::abs(e.offset), 4 * 588);
            }
        }
    }
    // A disc taken out and put back during the copy.
    Stack changed;
    ASSERT_NO_FATAL_FAILURE(changed.Open("sony561:demo,change-after=4"));
    Recorder recorder;
    changed.engine->SetEventSink(Recorder::Sink, &recorder);
    const int32_t first = changed.TrackBlock(1) + 300;
    EXPECT_TRUE(changed.CopyBlocks(first, first + 20 * changed.pieceBlocks, FileTypeWave,
                                   Path("changed.wav")));
    EXPECT_EQ(recorder.Count(ZylEventDiscChanged), 1u);
}

TEST_F(Copy, ReadErrorInTheMiddleLeavesAValidFileWithWhatWasCopied) {
    // The disc leaves the drive after a few reads; every later read fails.
    ASSERT_NO_FATAL_FAILURE(s.Open("sony561:demo,eject-after=6"));
    s.drive->PresyncOn();
    const int32_t first = s.TrackBlock(1) + 300;
    const int32_t blocks = 40 * s.pieceBlocks;
    const std::string path = Path("broken.wav");
    const CZylErr err = s.CopyBlocks(first, first + blocks, FileTypeWave, path);
    EXPECT_NE(static_cast<int>(err), 0);
    EXPECT_EQ(err.GetGeneralErrorClass(), static_cast<uint32_t>(ZYL_ERRCLASS_OSAPI));

    const std::optional<Wave> wave = ReadWave(path);
    ASSERT_TRUE(wave.has_value());
    ASSERT_GT(wave->data.size(), 0u);
    ASSERT_LT(wave->data.size(), size_t{kBlock} * static_cast<size_t>(blocks));
    EXPECT_EQ(wave->data.size() % kBlock, 0u);
    EXPECT_EQ(wave->data, DiscAudio(int64_t{first} * 588, wave->data.size() / 4));
}

TEST_F(Copy, OverwritesAnExistingFileThatIsNotOfItsFormat) {
    ASSERT_NO_FATAL_FAILURE(s.Open("sony561:demo"));
    const std::string path = Path("notes.wav");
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
    EXPECT_EQ(wave->data.size(), 75u * 588 / 2);
}

// Silence before the first and after the last sound of a range goes; the silence between two
// tracks, met in pieces of its own, is written back whole. (Plain reads: re-synchronising on a
// tail of silence cannot tell one silent block from another.)
TEST_F(Copy, TrimDropsOnlyTheOuterSilence) {
    ASSERT_NO_FATAL_FAILURE(s.Open("sony561:demo"));
    s.drive->PresyncOff();
    s.engine->SetCDDataTranslationParams(MixStereo, 100, 44100, 16, 1);
    const int32_t first = s.TrackBlock(1);
    const int32_t end = s.TrackBlock(3);
    const std::string path = Path("trimmed.wav");
    ASSERT_EQ(static_cast<int>(s.CopyBlocks(first, end, FileTypeWave, path)), 0);

    const Bytes disc = DiscAudio(int64_t{first} * 588, static_cast<size_t>(end - first) * 588);
    auto silent = [&](size_t frame) {
        return disc[frame * 4] == 0 && disc[frame * 4 + 1] == 0 && disc[frame * 4 + 2] == 0 &&
               disc[frame * 4 + 3] == 0;
    };
    size_t lo = 0, hi = disc.size() / 4;
    while (lo < hi && silent(lo)) {
        ++lo;
    }
    while (hi > lo && silent(hi - 1)) {
        --hi;
    }
    ASSERT_GT(lo, 0u) << "the range should begin with silence";
    ASSERT_LT(hi, disc.size() / 4) << "the range should end with silence";
    const Bytes expected(disc.begin() + static_cast<long>(lo * 4),
                         disc.begin() + static_cast<long>(hi * 4));
    const std::optional<Wave> wave = ReadWave(path);
    ASSERT_TRUE(wave.has_value());
    EXPECT_EQ(wave->data.size(), expected.size());
    EXPECT_TRUE(wave->data == expected);
}

// The driver module serves the whole process: a second interface and engine over the same drive,
// made and destroyed, must leave the first interface's drive open and its copy exact.
TEST_F(Copy, ASecondInterfaceMadeAndDestroyedLeavesTheFirstCopying) {
    ASSERT_NO_FATAL_FAILURE(s.Open("sony561:demo"));
    {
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
    CZylErr noInterface = CZylOSAPIErr(0, 5);
    CEngine engine(noInterface, nullptr, nullptr, nullptr, 0);
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("trell-nodrive-" + std::to_string(getpid()) + ".wav"))
                                 .string();
    std::ofstream(path) << "keep me";
    std::unique_ptr<CZylSndFile> file(engine.GetFileObj(path.c_str(), FileTypeWave, 0));
    ASSERT_NE(file, nullptr);
    const CZylErr err = engine.CopyToFile(Block(0), Block(75), *file, nullptr, 0);
    EXPECT_EQ(err.GetGeneralErrorClass(), static_cast<uint32_t>(ZYL_ERRCLASS_ENGINE));
    EXPECT_EQ(err.GetGeneralError(), 1u);
    file.reset();
    EXPECT_EQ(ReadFileBytes(path), (Bytes{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    std::filesystem::remove(path);
}

}  // namespace
