// CUE/BIN images: the sheet reader's errors, an image's TOC and catalogue through the drive,
// and the demo disc written by trell-emu and read back with the same bytes.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "emulator/disc/CueImage.h"
#include "tests/emulator/EmuTest.h"

using namespace emutest;
namespace fs = std::filesystem;

namespace {

// Writes small sheets and BIN files into dir_ and hands back paths that the tests open, either
// directly with OpenCueImage or as the disc part of a drive spec such as "sony561:" plus the path.
// A sheet finds its BIN by the bare name in its FILE line, so both must be written to the same
// folder. The tests then compare what the image gives, through the drive or as raw frames, with
// bytes computed from a known pattern or with the generated demo disc. Failures are judged by the
// error text the openers fill in.
class ImageDir : public TempDirTest {
  protected:
    std::string Write(const std::string& name, const std::string& text) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the caller can open the path. Writing a name again replaces the old
        // content, which the bad-BIN test relies on. Binary mode keeps the \r\n of hand-written
        // sheets as given.
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return (dir_ / name).string();
    }
    // A BIN whose block b is filled with the byte b % 251.
    void WriteBin(const std::string& name, int blocks) {
        std::ofstream f(dir_ / name, std::ios::binary);
        // Neighbouring blocks always differ in value, so a read that is off by one block shows:
        // block 800 holds 47 and block 801 holds 48.
        for (int b = 0; b < blocks; ++b)
            f << std::string(2352, static_cast<char>(b % 251));
    }
};

// The test creates none of the files these sheets name, so each error has to come from the text
// alone.
TEST(CueSheet, ErrorsNameTheLineAndTheProblem) {
    struct Case {
        const char* text;
        // A fragment the error must contain, not the whole of it; some entries stop in the middle
        // of a sentence or a bracket.
        const char* message;
    } cases[] = {
        {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\n", "track 1 has no INDEX 01"},
        {"TRACK 01 AUDIO\n", "line 1: TRACK before FILE"},
        {"FILE \"a.mp3\" MP3\n", "line 1: FILE type MP3 is not supported (BINARY, MOTOROLA, AIFF"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 CDG\n", "line 2: track mode CDG is not supported"},
        {"FILE \"a.wav\" WAVE\nTRACK 01 MODE1/2352\n",
         "line 2: a data track cannot be in a WAVE file"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 03 AUDIO\n",
         "line 4: TRACK 03 does not follow track 1"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:75:00\n",
         "line 3: bad position '00:75:00'"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:10:00\nTRACK 02 AUDIO\nINDEX 01 "
         "00:05:00\n",
         "line 5: INDEX position 00:05:00 goes backwards"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:10:00\nTRACK 02 AUDIO\nINDEX 01 "
         "00:10:00\n",
         "line 5: track 2 has no length"},
        {"CATALOG 12345\n", "line 1: CATALOG needs a 13-digit number"},
        {"FILE \"a.bin BINARY\n", "line 1: unterminated quoted text"},
        {"FILE \"a.bin\" BINARY\nFILE \"b.bin\" BINARY\n",
         "line 2: the FILE before holds no INDEX"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE b.bin BINARY\n",
         "line 4: FILE b.bin holds no INDEX"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nINDEX 03 00:01:00\n",
         "line 4: INDEX 03 where INDEX 02 is due"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 02 00:00:00\n",
         "line 3: INDEX 02 where INDEX 01 is due"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nINDEX 00 00:01:00\n",
         "line 4: INDEX 00 after INDEX 01"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nISRC USABC12\n",
         "line 3: ISRC needs 12 characters: 5 letters or digits, then 7 digits"},
        // The Q sub-channel carries the last seven as digits only.
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nISRC USABC1200A01\n",
         "line 3: ISRC needs 12 characters"},
        {"REM SESSION 02\nFILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         "line 1: REM SESSION 02 before any track of the first session"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nREM SESSION 03\n",
         "line 4: session 03: only discs of one or two sessions"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nREM SESSION 02\n", "line 3: track 1 has no INDEX 01"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nREM SESSION 02\nREM SESSION 1\n",
         "line 5: REM SESSION 1 goes back"},
        {"BOGUS\n", "line 1: unknown command 'BOGUS'"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nFLAGS LOUD\n", "line 3: unknown flag 'LOUD'"},
        {"REM only\n", "no FILE line"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nPREGAP 00:02:00\n",
         "line 4: PREGAP after INDEX"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nPREGAP 2\n", "line 3: PREGAP needs a length"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nPOSTGAP 00:02:00\n",
         "line 3: POSTGAP before INDEX 01"},
        {"FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 00 00:00:00\nPOSTGAP 00:02:00\n",
         "line 4: POSTGAP before INDEX 01"},
    };
    for (const Case& c : cases) {
        emu::CueSheet sheet;
        std::string error;
        EXPECT_FALSE(emu::ParseCueSheet(c.text, "x.cue", sheet, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // Position 0 means the error opens with the sheet name passed in, ahead of the line number
        // and the problem.
        EXPECT_EQ(error.rfind("x.cue", 0), 0u) << error;
    }
}

TEST_F(ImageDir, TocAndCatalogueOfAnImageThroughTheDrive) {
    // 1200 blocks are 16 seconds at 75 blocks a second. The sheet's times below convert the same
    // way: 00:04:00 is block 300, 00:06:00 is 450 and 00:10:00 is 750.
    WriteBin("disc.bin", 1200);
    std::string cue =
        Write("disc.cue",
              "REM made by hand\r\nCATALOG 0724384960650\r\nFILE \"disc.bin\" BINARY\r\n"
              "  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n"
              "  TRACK 02 AUDIO\r\n    TITLE \"Two\"\r\n    FLAGS DCP PRE\r\n    INDEX 00 "
              "00:04:00\r\n    INDEX 01 "
              "00:06:00\r\n"
              "  TRACK 03 AUDIO\r\n    INDEX 01 00:10:00\r\n");
    Drive d("sony561:" + cue);
    // 36 bytes are the 4-byte TOC header and four 8-byte descriptors: three tracks and the
    // lead-out. Descriptor n, counted from 0, starts at byte 4 + 8n, with its control byte at +1,
    // track number at +2 and address at +4.
    Result toc = d.In(ReadToc(36), 36);
    ASSERT_TRUE(toc.Good()) << toc.Sense();
    ASSERT_EQ(toc.data.size(), 36u);
    EXPECT_EQ(toc.data[2], 1);
    EXPECT_EQ(toc.data[3], 3);
    // ADR 1 in the high half, and control 4 in the low half, which marks a data track.
    EXPECT_EQ(toc.data[5], 0x14);
    EXPECT_EQ(Be32(&toc.data[8]), 0u);
    EXPECT_EQ(toc.data[13], 0x13);  // ADR 1, copy permitted, pre-emphasis
    EXPECT_EQ(toc.data[21], 0x10);
    // Track 2 is listed at its INDEX 01, block 450, not at the INDEX 00 of its pregap, block 300.
    EXPECT_EQ(Be32(&toc.data[16]), 450u);
    EXPECT_EQ(Be32(&toc.data[24]), 750u);
    EXPECT_EQ(toc.data[30], 0xAA);
    // The sheet gives the last track no end, so the lead-out comes from the BIN's length of 1200
    // blocks.
    EXPECT_EQ(Be32(&toc.data[32]), 1200u);
    Result mcn = d.In(SubChannel(0, 48, 1), 48);
    ASSERT_TRUE(mcn.Good());
    // The top bit of byte 16 says that a catalogue number is present; its 13 digits follow as text
    // in bytes 17 to 29.
    EXPECT_EQ(mcn.data[16] & 0x80, 0x80);
    EXPECT_EQ(std::string(mcn.data.begin() + 17, mcn.data.begin() + 30), "0724384960650");
    Result r = d.In(SonyRead(800, 2), 2 * 2352);
    ASSERT_TRUE(r.Good());
    EXPECT_EQ(r.data[0], 800 % 251);
    EXPECT_EQ(r.data[2352], 801 % 251);

    // Written out again, the image keeps its tracks, flags and catalogue.
    std::string error;
    auto original = emu::OpenCueImage(cue, error);
    ASSERT_TRUE(original) << error;
    std::string copyPath = (dir_ / "copy.cue").string();
    ASSERT_TRUE(emu::WriteCueImage(*original, copyPath, error)) << error;
    auto copy = emu::OpenCueImage(copyPath, error);
    ASSERT_TRUE(copy) << error;
    const emu::DiscLayout &a = original->Layout(), &b = copy->Layout();
    ASSERT_EQ(b.tracks.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(b.tracks[i].start, a.tracks[i].start);
        EXPECT_EQ(b.tracks[i].data, a.tracks[i].data);
        EXPECT_EQ(b.tracks[i].flags, a.tracks[i].flags);
    }
    EXPECT_EQ(b.leadOut, 1200);
    EXPECT_EQ(b.catalogue, "0724384960650");
}

TEST_F(ImageDir, MissingOrBadBinIsAClearError) {
    std::string sheet = "FILE \"gone.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
    std::string cue = Write("a.cue", sheet);
    std::vector<std::unique_ptr<emu::ScsiTarget>> drives;
    std::string error;
    EXPECT_FALSE(emu::CreateEmulatedDrives("sony561:" + cue, drives, error));
    EXPECT_NE(error.find("cannot open BIN file"), std::string::npos) << error;
    EXPECT_NE(error.find("gone.bin"), std::string::npos) << error;
    EXPECT_TRUE(drives.empty());

    // One sector of 2352 bytes and 648 bytes over. The sheet is unchanged, so only the size of the
    // BIN can cause this error.
    Write("gone.bin", std::string(3000, 'x'));
    EXPECT_FALSE(emu::CreateEmulatedDrives("sony561:" + cue, drives, error));
    EXPECT_NE(error.find("not a whole number of 2352-byte sectors"), std::string::npos) << error;

    // The BIN is now whole but holds blocks 0 to 9, while the second sheet starts track 2 at block
    // 20.
    WriteBin("gone.bin", 10);
    Write("b.cue",
          "FILE \"gone.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 "
          "00:00:20\n");
    EXPECT_FALSE(emu::CreateEmulatedDrives("sony561:" + (dir_ / "b.cue").string(), drives, error));
    EXPECT_NE(error.find("track 2 starts at 00:00:20, at or beyond the end"), std::string::npos)
        << error;
}

// OpenCueImage in a child process that an alarm ends should it block: the error it gave, or
// "blocked" when it did not return.
std::string OpenInChild(const std::string& cue) {
    int fds[2];
    if (::pipe(fds) != 0)
        return "no pipe";
    // Opening a FIFO for reading can wait for a writer that never comes. In a child, that wait
    // costs the alarm's 20 seconds instead of hanging the whole test run.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(20);
        std::string error;
        const bool opened = emu::OpenCueImage(cue, error) != nullptr;
        const std::string reply = opened ? "opened" : error;
        (void)!::write(fds[1], reply.data(), reply.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string reply;
    char buf[512];
    // The reply may arrive in pieces, so read until end of file. That comes only when every write
    // end is closed, which is why the parent closes its own copy first; the child's closes when it
    // exits or is killed.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        reply.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // SIGALRM is left at its default action, which kills the child, so an open that waits shows up
    // as death by signal. Any other fatal signal gives "blocked" too.
    return WIFSIGNALED(status) ? "blocked" : reply;
}

// A FILE line (or the sheet itself) naming a FIFO, a directory or a device: refused at once,
// never waited on, with the whole name and what it is.
TEST_F(ImageDir, OnlyRegularFilesAreOpenedAndNeverWaitedOn) {
    const std::string fifo = (dir_ / "t.bin").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(dir_ / "folder.bin");
    const struct {
        const char* file;
        const char* type;
        // The path as the error must print it: a relative name is joined to the sheet's folder,
        // while /dev/null is absolute and stays as written.
        std::string path;
        const char* what;
    } cases[] = {
        {"t.bin", "BINARY", fifo, "cannot open BIN file "},
        {"t.bin", "WAVE", fifo, "cannot open WAVE file "},
        {"t.bin", "AIFF", fifo, "cannot open AIFF file "},
        {"folder.bin", "BINARY", (dir_ / "folder.bin").string(), "cannot open BIN file "},
        {"/dev/null", "MOTOROLA", "/dev/null", "cannot open BIN file "},
    };
    // Runs parallel to cases, with kinds[i] describing the file of cases[i], so a case added or
    // moved there needs the same change here.
    const char* const kinds[] = {"a FIFO", "a FIFO", "a FIFO", "a directory", "a character device"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(std::string(c.file) + " " + c.type);
        const std::string cue =
            Write("image.cue", std::string("FILE \"") + c.file + "\" " + c.type +
                                   "\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
        const std::string error = OpenInChild(cue);
        // Requires the error to start with this text, not merely contain it, so the full path, the
        // kind of file and the sheet's line must follow one another exactly.
        EXPECT_EQ(error.find(c.what + c.path + ": " + kinds[i] + ", not a regular file (" + cue +
                             " line 1)"),
                  0u)
            << error;
    }
    const std::string sheet = (dir_ / "fifo.cue").string();
    ASSERT_EQ(::mkfifo(sheet.c_str(), 0600), 0);
    // Here the sheet itself is the FIFO, so the error has no line to point to and is compared
    // whole.
    EXPECT_EQ(OpenInChild(sheet), "cannot open CUE file " + sheet + ": a FIFO, not a regular file");
}

TEST_F(ImageDir, TrellEmuWritesTheDemoDiscAndTheDriveReadsBackTheSameBytes) {
    for (const char* kind : {"demo", "demo-mixed", "demo-extra"}) {
        std::string cue = (dir_ / (std::string(kind) + ".cue")).string();
        std::string cmd = std::string(TRELL_BIN_DIR) + "/trell-emu write-image " + kind +
                          ",minutes=1 " + cue + " >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::shared_ptr<emu::Disc> demo;
        std::string error;
        // The same spec as given to trell-emu, parsed in this process. Its layout steers the walk
        // over the blocks below, and the expected bytes come from a drive with that spec.
        ASSERT_TRUE(emu::ParseDiscSpec(std::string(kind) + ",minutes=1", demo, error)) << error;
        const emu::DiscLayout& l = demo->Layout();

        Drive image("mmc:" + cue);
        Drive generated(std::string("mmc:") + kind + ",minutes=1");
        // 804 bytes hold the largest plain TOC: a 4-byte header and 100 descriptors of 8 bytes,
        // for 99 tracks and the lead-out.
        Result a = image.In(ReadToc(804), 804), b = generated.In(ReadToc(804), 804);
        ASSERT_TRUE(a.Good()) << a.Sense();
        EXPECT_EQ(a.data, b.data);
        // READ TOC with format 1, the session information: a 4-byte header and one descriptor, 12
        // bytes in all.
        const std::vector<uint8_t> sessions = {0x43, 0, 1, 0, 0, 0, 0, 0, 12, 0};
        a = image.In(sessions, 12);
        b = generated.In(sessions, 12);
        EXPECT_EQ(a.data, b.data);
        a = image.In(SubChannel(0, 48, 1), 48);
        b = generated.In(SubChannel(0, 48, 1), 48);
        EXPECT_EQ(a.data, b.data);
        for (int32_t block = 0; block < l.leadOut; block += 27) {
            if (l.BetweenSessions(block)) {
                // The loop adds 27 before the next pass, so stepping back by 27 here lands exactly
                // on the first block of session 2.
                block = l.FirstTrackOf(2)->start - 27;
                continue;
            }
            uint32_t n = static_cast<uint32_t>(std::min(27, l.ReadableEnd(block) - block));
            const emu::DiscTrack* t = l.TrackOf(block);
            const emu::DiscTrack* u = l.TrackOf(block + static_cast<int32_t>(n) - 1);
            // A read is cut short where data meets audio, so that one command never spans both
            // kinds; the next pass starts at the first block of the new kind.
            if (t->data != u->data)
                n = static_cast<uint32_t>(u->start - block);
            // Every sector with its Q frame: the sheet keeps the pregaps, indexes and ISRCs.
            std::vector<uint8_t> cdb = ReadCd(block, n, 0, 0xF8);
            // Asks for the 16-byte Q frame after each 2352-byte sector, which makes the 2368 bytes
            // a block in the transfer lengths below.
            cdb[10] = 2;
            Result x = image.In(cdb, n * 2368), y = generated.In(cdb, n * 2368);
            ASSERT_TRUE(x.Good()) << block << " " << x.Sense();
            ASSERT_EQ(x.data, y.data) << kind << " block " << block;
            // After a short read, step back so that the loop's 27 moves on by n only. With n = 10,
            // block goes back 17 and then forward 27, a net 10, and no block is skipped.
            if (n < 27)
                block -= 27 - static_cast<int32_t>(n);
        }
    }
}

}  // namespace

namespace {

// Other programs read the written image: cd-paranoia (through libcdio) extracts track 2 with
// exactly the bytes of the BIN.
TEST_F(ImageDir, CdParanoiaReadsTheWrittenImage) {
    if (std::system("command -v cd-paranoia >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no cd-paranoia";
    std::string cue = (dir_ / "p.cue").string(), wav = (dir_ / "p.wav").string();
    std::string cmd = std::string(TRELL_BIN_DIR) + "/trell-emu write-image demo,minutes=1 " + cue +
                      " >/dev/null && cd-paranoia -d " + cue + " -Z -q 2 " + wav +
                      " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::shared_ptr<emu::Disc> demo;
    std::string error;
    ASSERT_TRUE(emu::ParseDiscSpec("demo,minutes=1", demo, error)) << error;
    const emu::DiscLayout& l = demo->Layout();
    std::ifstream f(wav, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration; the empty
    // braces make the end-of-stream iterator.
    std::vector<uint8_t> got((std::istreambuf_iterator<char>(f)), {});
    // Track 2 is at index 1 and runs up to the start of track 3, so any pregap of track 3 counts
    // as part of it.
    uint32_t blocks = static_cast<uint32_t>(l.tracks[2].start - l.tracks[1].start);
    // The 44 bytes are the WAV header, dropped below so that only the samples are compared.
    ASSERT_EQ(got.size(), 44 + blocks * 2352);
    got.erase(got.begin(), got.begin() + 44);
    EXPECT_EQ(got, DiscBytes(*demo, l.tracks[1].start * 588LL, blocks * 588));
}

}  // namespace

namespace {

// Frames asked for outside the image, wholly or partly, read as zeros (a drive misplacing a
// read near the lead-out asks for them); inside, the BIN's bytes.
TEST_F(ImageDir, FramesOutsideTheImageReadAsZeros) {
    std::string bin;
    for (int i = 0; i < 10 * 2352; ++i) {
        // Values run from 1 to 200 and are never 0, so a zero read back cannot be mistaken for a
        // byte of the BIN.
        bin += static_cast<char>(1 + i % 200);
    }
    Write("ten.bin", bin);
    const std::string cue =
        Write("ten.cue", "FILE \"ten.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    std::string error;
    auto disc = emu::OpenCueImage(cue, error);
    ASSERT_TRUE(disc) << error;
    const int64_t end = 10 * 588;
    struct Case {
        int64_t frame;
        uint32_t frames;
        // Absolute frame numbers, first included and last not; 0, 0 means none. {-10, 588, 0, 578}
        // covers frames -10 to 577: ten frames of zeros, then 578 from the BIN.
        int64_t firstInside, lastInside;  // the frames that come from the BIN
    };
    const Case cases[] = {
        {end + 3 * 588, 3 * 588, 0, 0}, {end, 588, 0, 0},   {-5 * 588, 588, 0, 0},
        {end - 10, 588, end - 10, end}, {-10, 588, 0, 578}, {100, 588, 100, 688},
        {-588, 12 * 588, 0, end},
    };
    for (const Case& c : cases) {
        // 0xEE is neither 0 nor a value in the BIN, so a byte that ReadFrames leaves unwritten
        // fails the comparison inside the image and outside it.
        std::vector<uint8_t> out(c.frames * 4, 0xEE);
        ASSERT_TRUE(disc->ReadFrames(c.frame, c.frames, out.data(), error)) << error;
        for (uint32_t i = 0; i < c.frames; ++i) {
            const int64_t f = c.frame + i;
            const bool inside = f >= c.firstInside && f < c.lastInside;
            for (int b = 0; b < 4; ++b) {
                // bin is indexed only for frames inside the image, since f can be negative or past
                // the end elsewhere.
                const uint8_t want =
                    inside ? static_cast<uint8_t>(bin[static_cast<size_t>(f * 4 + b)]) : 0;
                ASSERT_EQ(out[i * 4 + b], want) << c.frame << "+" << i;
            }
        }
    }
}

}  // namespace
