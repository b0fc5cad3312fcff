// The trell command line, run as a program over emulated drives: its commands, its exit
// statuses, its messages, and Ctrl-C during a copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/WaveFile.h"

namespace {

namespace fs = std::filesystem;

// What one run of the program left behind. The status stays -1 until Run fills it, a value that no
// exit status and no signal can produce there.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads the whole file as bytes, without newline translation. A file that is missing or cannot be
// opened gives an empty string, not an error, so a test that compares two contents must first make
// sure that the reference is not empty.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test a directory of its own, made before it and removed with all its contents after
// it. Run keeps the captured output there and the tests put their audio files, lists and images
// beside it, so a scan of the directory also meets "stdout" and "stderr".
class Trell : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    // Runs trell with the arguments; TRELL_EMULATE is `emulate` (unset when empty). With
    // interruptWhen set, the signal (Ctrl-C's, unless told) reaches it as soon as that holds.
    Result Run(const std::vector<std::string>& args, const std::string& emulate = "",
               const std::function<bool()>& interruptWhen = nullptr,
               const std::vector<std::pair<std::string, std::string>>& env = {},
               int signal = SIGINT) {
        // Output goes to files rather than pipes, so the program can write any amount without the
        // test having to drain it. Both are truncated by the next run, which is why their text is
        // copied into the Result.
        const fs::path out = dir / "stdout", err = dir / "stderr";
        const pid_t pid = fork();
        // From here to execv the code runs in the child alone: its redirections, environment and
        // limits leave the test process as it was.
        if (pid == 0) {
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(o, 1);
            dup2(e, 2);
            if (emulate.empty()) {
                // A value inherited from the shell that started the tests would otherwise reach
                // the program, and the runs meant to have no drives would see some.
                unsetenv("TRELL_EMULATE");
            } else {
                setenv("TRELL_EMULATE", emulate.c_str(), 1);
            }
            // These come after TRELL_EMULATE and overwrite, so an entry of that name would win
            // over `emulate`.
            for (const auto& [name, value] : env) {
                setenv(name.c_str(), value.c_str(), 1);
            }
            // Soft and hard limit are the same, so the program cannot raise it again. The limit
            // holds for each file it writes, including the captured stdout and stderr, so messages
            // must fit under it too. Going past it raises SIGXFSZ, which by default ends a
            // process; Run would then report 128 plus the signal and not the status 1 the
            // disk-full case expects.
            if (fileSizeLimit != 0) {
                const rlimit limit = {fileSizeLimit, fileSizeLimit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            // The pointers borrow from `program` and `args`, which live until execv replaces the
            // process. execv wants non-const pointers, hence the casts, and a null pointer to mark
            // the end of the list.
            std::vector<char*> argv;
            const std::string program = std::string(TRELL_BIN_DIR) + "/trell";
            argv.push_back(const_cast<char*>(program.c_str()));
            for (const std::string& a : args) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            // Reached only if execv failed. _exit skips the exit handlers and the stdio buffers
            // copied from the test process, which would otherwise be run or written a second time.
            // 127 is the shell's status for a command not found and differs from the 0, 1 and 2
            // the tests expect.
            _exit(127);
        }
        if (interruptWhen) {
            // The condition is polled every 10 ms for up to 30 seconds. After that the signal is
            // sent all the same, so a condition that never holds makes the test fail on its
            // expectations instead of polling for good.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!interruptWhen() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // The child has not been waited for yet, so its process number cannot have been given
            // to another process, even if it has already ended.
            kill(pid, signal);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        Result r;
        // A death by signal is reported the shell's way, as 128 plus its number: SIGINT (2) gives
        // 130. So a program that catches the signal and exits with 1 can be told from one that is
        // killed by it.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = ReadText(out);
        r.err = ReadText(err);
        return r;
    }

    std::string Path(const std::string& name) const { return (dir / name).string(); }

    rlim_t fileSizeLimit = 0;  // ulimit -f for the next runs, in bytes (0: none)

    // The process number keeps test processes running side by side apart, and the test's name
    // keeps tests within one process apart. The initializer runs when the fixture is constructed,
    // which is when current_test_info() has a test to name.
    fs::path dir = fs::temp_directory_path() /
                   ("trell-cli-" + std::to_string(getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

// The drive most tests read. Disc times count 75 frames a second and block 0 lies at 00:02:00, so
// two minutes of disc put the lead-out at 02:02:00. Ranges and messages in the tests rely on these
// numbers.
constexpr const char* kDemo = "sony561:demo,minutes=2";

// A well-formed WAVE file's data size, else -1.
long WaveDataSize(const std::string& file) {
    // The -1 lets one check for more than 0 refuse both a malformed file and one without audio.
    const WaveFile w = ParseWave(Bytes(file.begin(), file.end()));
    return w.fault.empty() ? static_cast<long>(w.data.size()) : -1;
}

// Runs each wrong command line and checks four things: status 2, a message that starts with the
// program's name, the reason, and the pointer to the help. No case may create the target file.
TEST_F(Trell, BadUsageGivesTheReasonAndStatus2) {
    const std::string wav = Path("x.wav");
    // A row that leaves out the third value runs with the kDemo drive, so the reason it gets is
    // about its arguments and not about a missing drive.
    struct Case {
        std::vector<std::string> args;
        const char* reason;
        const char* emulate = kDemo;  // TRELL_EMULATE
    };
    // Many rows sit right at a limit. 00:01:74 is one frame before the first track at 00:02:00.
    // The range 00:10:00 to 00:10:05 has 5 blocks, so 6 points are one too many. In the row with
    // 0:3:0 and 00:60:00 only the second is blamed, since one-digit fields are allowed but 60
    // seconds are not. A wrong --emulate value is reported under TRELL_EMULATE, and a wrong
    // variable is reported even when the option names a good drive.
    const Case cases[] = {
        {{}, "no command"},
        {{"burn"}, "unknown command 'burn'"},
        {{"toc", "--fast"}, "unknown option '--fast'"},
        {{"save"}, "'save' takes FILE"},
        {{"save", "--rate", "48000", wav}, "--rate takes 44100, 22050 or 11025"},
        {{"save", "--bits", "24", wav}, "--bits takes 16 or 8"},
        {{"save", "--channels", "surround", wav}, "--channels takes stereo, mix, left or right"},
        {{"save", "--amplify", "lots", wav}, "--amplify takes a percentage"},
        {{"save", "--type", "mp3", wav}, "--type takes wav, voc, aiff, mov, raw or flac"},
        {{"save", "--tracks", "3-2", wav}, "--tracks takes N-M"},
        {{"save", "--from", "00:10:00", wav}, "needs both --from and --to"},
        {{"save", "--from", "1:2:99", "--to", "2:00:00", wav}, "--from takes a disc time"},
        // Disc times have exactly three fields of digits: nothing is filled in or cut off.
        {{"save", "--from", "00:03:00:50", "--to", "00:05:00", wav},
         "--from takes a disc time MM:SS:FF (minutes, seconds 0-59, frames 0-74), not "
         "'00:03:00:50'"},
        {{"save", "--from", "00:03:", "--to", "00:05:00", wav}, "not '00:03:'"},
        {{"save", "--from", ":03", "--to", "00:05:00", wav}, "not ':03'"},
        {{"save", "--from", "00::03", "--to", "00:05:00", wav}, "not '00::03'"},
        {{"save", "--from", "00:03:00", "--to", "3", wav}, "--to takes a disc time"},
        {{"save", "--from", "00:03:00", "--to", "3:00", wav}, "not '3:00'"},
        {{"save", "--from", "00:03:00", "--to", "00:05:00 ", wav}, "not '00:05:00 '"},
        {{"save", "--from", "0:3:0", "--to", "00:60:00", wav}, "not '00:60:00'"},
        {{"save", "--from", "251:00:00", "--to", "00:05:00", wav}, "not '251:00:00'"},
        {{"save", "--track", "1", "--from", "1:00:00", "--to", "2:00:00", wav}, "give one range"},
        {{"save", Path("x.mp3")}, "cannot tell the format"},
        {{"rip", "--offset", "3001", Path("r")}, "--offset takes sample frames from -3000 to 3000"},
        {{"rip", "--flac-level", "9", Path("r")}, "--flac-level takes a compression level"},
        {{"rip"}, "'rip' takes DIR"},
        {{"save", "--verify", wav}, "--verify does not apply to 'save'"},
        {{"ids", "x"}, "'ids' takes no arguments"},
        {{"save", "--rate", "22050", Path("x.raw")}, "a raw file holds 44100 Hz 16-bit stereo"},
        {{"save", "--type", "raw", "--channels", "mix", wav}, "a raw file holds"},
        {{"toc", "--points", "5"}, "--points does not apply to 'toc'"},
        {{"view", "--trim"}, "--trim does not apply to 'view'"},
        {{"drives", "--drive"}, "--drive needs a value"},
        {{"--emulate", "sony999:demo", "drives"},
         "trell: TRELL_EMULATE: drive 'sony999:demo': unknown model 'sony999' (one of "},
        // The environment's drives are checked as the option's are; an entry is named by its
        // text, not by a number of its own.
        {{"drives"},
         "trell: TRELL_EMULATE: drive 'sony999:demo': unknown model 'sony999' (one of ",
         "sony561:demo;sony999:demo"},
        {{"--emulate", "sony561:demo", "toc"},
         "TRELL_EMULATE: drive 'mmc:demo,jitter=x'",
         "mmc:demo,jitter=x"},
        {{"toc", "--drive", "5"}, "there is no drive 5"},
        {{"save", "--track", "9", wav}, "there is no track 9"},
        {{"save", "--from", "00:10:00", "--to", "00:05:00", wav},
         "the range 00:10:00 to 00:05:00 ends before it starts"},
        {{"save", "--from", "00:10:00", "--to", "99:00:00", wav},
         "the range 00:10:00 to 99:00:00 runs past the end of the disc (lead-out 02:02:00)"},
        {{"save", "--from", "00:01:74", "--to", "00:05:00", wav},
         "the range 00:01:74 to 00:05:00 starts before the first track (00:02:00)"},
        {{"save", "--from", "00:10:00", "--to", "00:10:00", wav},
         "the range 00:10:00 to 00:10:00 is empty"},
        {{"view", "--from", "00:10:00", "--to", "00:10:00"}, "is empty"},
        {{"preview", "--from", "00:10:00", "--to", "00:10:00"}, "is empty"},
        // A data track inside a range by times or by tracks.
        {{"save", "--from", "00:40:00", "--to", "00:50:00", wav},
         "range covers data track 1",
         "sony561:demo-mixed,minutes=2"},
        {{"save", "--from", "00:02:00", "--to", "00:02:01", wav},
         "range covers data track 1",
         "sony561:demo-mixed,minutes=2"},
        {{"view", "--track", "1"}, "track 1 is a data track", "sony561:demo-mixed,minutes=2"},
        // More points than the range has blocks.
        {{"view", "--from", "00:10:00", "--to", "00:10:05", "--points", "6"},
         "--points 6: the range 00:10:00 to 00:10:05 has 5 blocks, at most one point each"},
        {{"view", "--points", "0"}, "--points takes a number from 1 up, not '0'"},
        {{"save", "--points", "3", wav}, "--points does not apply to 'save'"},
        {{"toc", "--no-clobber"}, "--no-clobber does not apply to 'toc'"},
        {{"save", "--json", wav}, "--json does not apply to 'save'"},
    };
    for (const Case& c : cases) {
        const Result r = Run(c.args, c.emulate);
        // The command line as text, to name the failing row in the messages below.
        std::string line;
        for (const std::string& a : c.args) {
            line += a + " ";
        }
        EXPECT_EQ(r.status, 2) << line;
        // rfind with position 0 can match only at the start, so this asks whether the text begins
        // with the prefix. The other tests use the same idiom.
        EXPECT_EQ(r.err.rfind("trell: ", 0), 0u) << line;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << line << "\n" << r.err;
        EXPECT_NE(r.err.find("Try 'trell --help'"), std::string::npos) << line;
        // The path is shared by all rows, so a file created by one would also fail the rows after
        // it; the first failure reported is the one to look at.
        EXPECT_FALSE(fs::exists(wav)) << line;
    }
    // A bad setting in the environment alone is bad usage too.
    const Result badEnvironment = Run({"drives"}, "sony999:demo");
    EXPECT_EQ(badEnvironment.status, 2) << badEnvironment.err;
    EXPECT_NE(badEnvironment.err.find("trell: TRELL_EMULATE: drive 'sony999:demo': unknown model"),
              std::string::npos)
        << badEnvironment.err;
    // Help that was asked for goes to stdout with status 0, unlike the hint after bad usage, which
    // the loop above looks for on stderr.
    const Result help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: trell", 0), 0u);
    EXPECT_NE(help.out.find("exactly three fields of digits"), std::string::npos);
}

TEST_F(Trell, AcceptsTheShortFormsOfADiscTime) {
    // 0:10:0 to 0:10:5 is 00:10:00 to 00:10:05, five blocks. With five points each point is one
    // block, so the last row has index 4 and time 00:10:04. The newline in the searched text ties
    // the match to the start of a row.
    const Result r = Run(
        {"--quiet", "view", "--from", "0:10:0", "--to", "0:10:5", "--points", "5", "--csv"}, kDemo);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n4,00:10:04,"), std::string::npos) << r.out;
}

TEST_F(Trell, EveryCommandHasItsHelpAndThereIsAVersion) {
    for (const char* command : {"drives", "toc", "save", "save-list", "view", "play", "preview",
                                "eject", "demo", "rip", "ids"}) {
        const Result r = Run({command, "--help"});
        EXPECT_EQ(r.status, 0) << command << r.err;
        const std::string usage = std::string("Usage: trell ") + command;
        EXPECT_EQ(r.out.rfind(usage, 0), 0u) << r.out;
        // The character after the command's name must be a space or a newline. Without this the
        // help of "save-list" would also pass as the help of "save".
        EXPECT_NE(std::string(" \n").find(r.out[usage.size()]), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
    const Result version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("trell ", 0), 0u);
    EXPECT_NE(version.out.find_first_of("0123456789"), std::string::npos);
}

TEST_F(Trell, PrintsDrivesAndTocAsJson) {
    // The second drive holds no disc and is still listed. The whole output is compared, so a
    // change to key order, spacing or the padding inside the identity strings fails here.
    const Result drives = Run({"drives", "--json"}, "unknown:demo;sony561:none");
    EXPECT_EQ(drives.status, 0) << drives.err;
    EXPECT_EQ(drives.out,
              "{\"drives\": [{\"index\": 0, \"adapter\": 0, \"target\": 0, \"identity\": "
              "\"TRELL   EMU SCSI-2 CDROM1.00\", \"model\": \"unknown\"}, {\"index\": 1, "
              "\"adapter\": 0, \"target\": 1, \"identity\": \"SONY    CD-ROM CDU-561  1.8k\", "
              "\"model\": \"SONY561\"}]}\n");
    // With no drives the output is still valid JSON with an empty list, and not the sentence that
    // the plain form prints.
    EXPECT_EQ(Run({"drives", "--json"}).out, "{\"drives\": []}\n");

    // One minute is 60 * 75 = 4500 blocks. Block 0 is at 00:02:00, so the lead-out at block 4500
    // has the time 01:02:00, while the track's length, counted from nothing, is 01:00:00.
    const Result toc = Run({"toc", "--json"}, "sony561:demo,minutes=1,tracks=1");
    EXPECT_EQ(toc.status, 0) << toc.err;
    EXPECT_EQ(toc.out,
              "{\"first_track\": 1, \"last_track\": 1, \"tracks\": [{\"number\": 1, \"start\": "
              "{\"time\": \"00:02:00\", \"block\": 0}, \"length\": {\"time\": \"01:00:00\", "
              "\"blocks\": 4500}, \"kind\": \"audio\"}], \"lead_out\": {\"time\": \"01:02:00\", "
              "\"block\": 4500}, \"catalogue\": \"1234567890128\"}\n");
    // This disc has no catalogue number, and the key is then present with null instead of being
    // left out.
    const Result data = Run({"toc", "--json"}, "sony561:demo-data");
    EXPECT_NE(data.out.find("\"kind\": \"data\""), std::string::npos) << data.out;
    EXPECT_NE(data.out.find("\"catalogue\": null}"), std::string::npos) << data.out;
}

TEST_F(Trell, ListsDrivesFromTheEnvironmentAndTheCommandLine) {
    // Fixes the order of the list: the environment's drive first, then the --emulate options as
    // given, with each semicolon list split in place. The indexes that --drive takes follow from
    // this order.
    const Result r =
        Run({"--emulate", "unknown:demo;mmc:demo", "--emulate", "nec400:none", "drives"},
            "toshiba3401:demo");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string header, line;
    std::getline(lines, header);
    std::vector<std::string> models;
    while (std::getline(lines, line)) {
        // The model is the last column and holds no space, so it is what follows the line's last
        // space.
        models.push_back(line.substr(line.find_last_of(' ') + 1));
        // The model has just been added, so size() - 1 is this line's own index: the first line
        // must begin with "0 ".
        EXPECT_EQ(line.rfind(std::to_string(models.size() - 1) + " ", 0), 0u) << line;
    }
    EXPECT_EQ(models, (std::vector<std::string>{"TOSHIBA3401", "unknown", "MMC", "NEC3X"}));
    EXPECT_NE(r.out.find("TOSHIBA CD-ROM XM-3401TA"), std::string::npos);

    const Result none = Run({"drives"});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out.rfind("There are no recognized drives\n", 0), 0u);
}

TEST_F(Trell, DeviceIniReplacesTheKnownModels) {
    const std::string ini = Path("ZYL4WDEV.INI");
    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before the program starts. The other tests write their input files in the same way.
    std::ofstream(ini) << "[cdtypes]\nNumTypes=3\n1=TRELL   EMU SCSI-2,SONY561\n"
                          "3=SONY    CD-ROM CDU-561,sony561\n";
    const Result r = Run({"--device-ini", ini, "drives"}, "unknown:demo;sony561:demo");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("EMU SCSI-2 CDROM1.00  SONY561\n"), std::string::npos) << r.out;
    // Model names are compared exactly; the table in use is the file's alone.
    EXPECT_NE(r.out.find("CDU-561  1.8k  unknown\n"), std::string::npos) << r.out;
    // A device file that is named but absent is an error with status 1, not bad usage with status
    // 2, and the program does not fall back on its own table.
    EXPECT_EQ(Run({"--device-ini", Path("none.ini"), "drives"}, kDemo).status, 1);
}

TEST_F(Trell, DeviceIniNamesTheDriverModuleUnlessTheEnvironmentDoes) {
    const std::string ini = Path("ZYL4WDEV.INI");
    // Rewrites the same file with another module name; each run below reads what the latest call
    // wrote.
    const auto withModule = [&](const std::string& module) {
        std::ofstream(ini) << "[Driver]\nModule=" << module << "\n";
    };
    withModule("nosuchmodule");
    // The module cannot be loaded although an emulated drive is set up: the file's choice is
    // followed, and the message names the module so that the user can find the wrong entry.
    const Result missing = Run({"--device-ini", ini, "drives"}, kDemo);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("nosuchmodule"), std::string::npos) << missing.err;
    // The variable overrides the file, as it overrides every other choice.
    const Result overridden = Run({"--device-ini", ini, "drives"}, kDemo, nullptr,
                                  {{"TRELL_DRIVER_MODULE", "zyldrvemu"}});
    EXPECT_EQ(overridden.status, 0) << overridden.err;

    // Through the forwarding module the same drive is listed.
    withModule("zyldrvtk");
    const Result forwarded = Run({"--device-ini", ini, "drives"}, kDemo);
    ASSERT_EQ(forwarded.status, 0) << forwarded.err;
    // The output is compared with that of a run without a device file, so the forwarding module
    // must change nothing in what is listed.
    EXPECT_EQ(forwarded.out, Run({"drives"}, kDemo).out);
}

TEST_F(Trell, UsesTheFirstDriveOfAKnownModelUnlessToldOtherwise) {
    const std::string drives = "unknown:demo;sony561:demo-mixed,minutes=2";
    // Drive 0 is of an unknown model, so without --drive the command takes drive 1. Its mixed disc
    // shows which one was read: track 1 is a data track.
    const Result toc = Run({"toc"}, drives);
    ASSERT_EQ(toc.status, 0) << toc.err;
    EXPECT_NE(toc.out.find("    1  00:02:00"), std::string::npos) << toc.out;
    EXPECT_NE(toc.out.find("data\n"), std::string::npos) << toc.out;
    EXPECT_NE(toc.out.find("Catalogue  "), std::string::npos);
    EXPECT_NE(toc.out.find("Lead-out   "), std::string::npos);

    // Naming the drive turns the choice off: drive 0 is then used as told and fails, with no move
    // on to drive 1. The message is compared whole, spelling included.
    const Result unknown = Run({"--drive", "0", "toc"}, drives);
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "trell: Processing error: Unkown CD-ROM Type\n");

    // A known drive without a disc is still chosen, and the error names it by its index.
    const Result empty = Run({"toc"}, "sony561:none");
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.err.find("no disc in drive 0"), std::string::npos) << empty.err;
}

TEST_F(Trell, SaveEndsWithOneLineAndTheFileItDescribes) {
    // On a disc with a data track first, the default range is the first audio track.
    const std::string drive = "sony561:demo-mixed,minutes=2";
    const Result toc = Run({"toc"}, drive);
    ASSERT_EQ(toc.status, 0);
    const std::string path = Path("first.wav");
    const Result r = Run({"save", path}, drive);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // no progress when stderr is not a terminal
    const std::string file = ReadText(path);
    // A frame is 588 samples of 4 bytes, 2352 bytes in all. A copy of whole frames must divide
    // evenly, which the time computed below relies on.
    const long data = WaveDataSize(file);
    ASSERT_GT(data, 0);
    EXPECT_EQ(data % 2352, 0);
    char line[512];
    const long frames = data / 2352;
    // Turns frames into MM:SS:FF at 75 a second and 4500 a minute. 1380 frames give 1380 / 4500 =
    // 0 minutes, 1380 / 75 % 60 = 18 seconds and 1380 % 75 = 30 frames: 00:18:30. The byte count
    // is the whole file's, header included.
    std::snprintf(line, sizeof line,
                  "%s: WAVE, 44100 Hz 16-bit stereo, %02ld:%02ld:%02ld, %zu bytes", path.c_str(),
                  frames / 4500, frames / 75 % 60, frames % 75, file.size());
    // The track begins in silence: each silent piece is placed by the first-read check.
    EXPECT_EQ(r.out.rfind(line, 0), 0u) << r.out;
    const std::string rest = r.out.substr(strlen(line));
    // The count of check reads may be any number, so only the form is tested. The search starts at
    // 2, past the ", ". For ", 12 check reads" it stops at 4 and the rest must be " check reads";
    // a stop at 2 would mean that there was no digit.
    const size_t digits = rest.find_first_not_of("0123456789", 2);
    EXPECT_TRUE(rest.rfind(", ", 0) == 0 && digits > 2 && digits != std::string::npos &&
                rest.substr(digits) == " check reads\n")
        << r.out;

    struct Case {
        std::vector<std::string> args;
        const char* name;
        const char* line;  // after "PATH: "
        long bytes;        // file size
    };
    // One second is 75 * 2352 = 176400 bytes as read, which is the raw file's exact size since it
    // has no header. At 11025 Hz, 8-bit and mono it is 11025 bytes, plus the 44-byte header and
    // one pad byte: 11070. One frame at 22050 Hz is 294 samples of 4 bytes, 1176, plus 44: 1220.
    const Case cases[] = {
        {{"--from", "00:10:00", "--to", "00:11:00", "--rate", "11025", "--bits", "8", "--channels",
          "left"},
         "small.wav",
         "WAVE, 11025 Hz 8-bit mono (left), 00:01:00, 11070 bytes, 2 check reads\n",
         44 + 11025 + 1},  // the pad byte after odd data
        {{"--from", "00:10:00", "--to", "00:11:00", "--type", "raw"},
         "cd.audio",
         "raw PCM, 44100 Hz 16-bit stereo, 00:01:00, 176400 bytes, 2 check reads\n",
         176400},
        // Durations are exact to the sample: 22050 Hz makes 294 samples a frame.
        {{"--from", "00:10:00", "--to", "00:10:01", "--rate", "22050"},
         "frame.wav",
         "WAVE, 22050 Hz 16-bit stereo, 00:00:01, 1220 bytes, 2 check reads\n",
         44 + 294 * 4},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"save"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(Path(c.name));
        const Result saved = Run(args, kDemo);
        EXPECT_EQ(saved.status, 0) << c.name << ": " << saved.err;
        // The whole of stdout is compared, so one line is all that a save may print.
        EXPECT_EQ(saved.out, Path(c.name) + ": " + c.line);
        EXPECT_EQ(static_cast<long>(fs::file_size(Path(c.name))), c.bytes) << c.name;
    }

    // Trimming ends a file inside a frame: the samples past the last whole one are shown.
    const std::string trimmed = Path("trimmed.wav");
    const Result t = Run({"save", "--track", "3", "--trim", trimmed}, kDemo);
    ASSERT_EQ(t.status, 0) << t.err;
    // Bytes to samples: 16-bit stereo takes 4 bytes each. An invalid file gives -1, and -1 / 4 is
    // 0 in integers, so it is stopped by the assertion below as well.
    const long samples = WaveDataSize(ReadText(trimmed)) / 4;
    ASSERT_NE(samples % 588, 0) << "the fixture should end inside a frame";
    // The same conversion as above, starting from samples. 1000 samples are one frame of 588 and
    // 412 left over, shown as 00:00:01+412.
    std::snprintf(line, sizeof line, ", %02ld:%02ld:%02ld+%ld, ", samples / 588 / 4500,
                  samples / 588 / 75 % 60, samples / 588 % 75, samples % 588);
    EXPECT_NE(t.out.find(line), std::string::npos) << t.out << " expected " << line;
}

TEST_F(Trell, EngineErrorsAreShownAsTheProgramsMessageWithStatus1) {
    // The usage is right and the failure comes from the system, so the status is 1. stdout stays
    // empty because there is no file to describe.
    const Result r = Run({"save", "--track", "1", Path("no/such/dir/x.wav")}, kDemo);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "trell: " + Path("no/such/dir/x.wav") +
                  ": File Error: Error opening file, OS Error = 'No such file or directory'\n");

    // The disc leaves the drive in the middle of the copy: the file keeps what was read.
    const std::string path = Path("half.wav");
    // The drive loses its disc partway through track 2. No file of this name existed, so the
    // partial copy is kept under it: stdout describes it, stderr gives the driver's error, and the
    // header fits the audio that was written. With an older file in place the outcome differs, as
    // ASaveThatFailsLeavesTheOldFileAsItWas shows.
    const Result broken =
        Run({"save", "--track", "2", path}, std::string(kDemo) + ",eject-after=10");
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.err.rfind("trell: Driver Error: ", 0), 0u) << broken.err;
    EXPECT_EQ(broken.out.rfind(path + ": WAVE, ", 0), 0u) << broken.out;
    EXPECT_GT(WaveDataSize(ReadText(path)), 0);
}

TEST_F(Trell, CtrlCSigtermAndSighupStopTheCopyAndLeaveAValidFile) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A drive reading at real speed, so that the copy is still running when the signal
        // comes; it comes once the copy has written some audio into its temporary file.
        const std::string path = Path("stopped.wav");
        // The lambda is polled by Run while the program copies. It looks for the temporary file,
        // whose name is the target's with a dot before and after it, because the target itself
        // only appears at the end.
        const Result r = Run(
            {"save", "--track", "2", path}, std::string(kDemo) + ",speed=1",
            [&] {
                for (const auto& entry : fs::directory_iterator(dir)) {
                    // The file can be renamed or removed between the listing and the size query.
                    // With an error code file_size does not throw but returns the largest value,
                    // which would pass the size test, so !ec has to be checked after it. The size
                    // asked for is more than the 44-byte header and one frame of audio.
                    std::error_code ec;
                    if (entry.path().filename().string().rfind(".stopped.wav.", 0) == 0 &&
                        fs::file_size(entry.path(), ec) > 44 + 2352 && !ec) {
                        return true;
                    }
                }
                return false;
            },
            {}, signal);
        // Status 1 and not 128 plus the signal's number: the program caught the signal and ended
        // by itself, and had the chance to finish the file.
        EXPECT_EQ(r.status, 1) << strsignal(signal);
        EXPECT_NE(r.out.find(" (incomplete: stopped)\n"), std::string::npos) << r.out;
        const long data = WaveDataSize(ReadText(path));
        EXPECT_GT(data, 0) << strsignal(signal);
        // Ten seconds of audio are 1764000 bytes, while the whole of track 2 is 1380 * 2352 =
        // 3245760. Staying below the limit proves that the copy was cut short.
        EXPECT_LT(data, 176400L * 10);
        EXPECT_EQ(data % 2352, 0);
        // The next signal needs a free name: a partial copy does not replace a file that already
        // exists, so the check would read the file left by this round.
        fs::remove(path);
    }
}

// With stderr on a terminal, a copy shows how far it has come, how long is left and how fast.
TEST_F(Trell, ShowsProgressOnATerminal) {
    // forkpty gives the child a terminal of its own as stdin, stdout and stderr, which Run cannot
    // do with its files. Both output streams therefore arrive mixed on the one master descriptor.
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The drive is slowed down so that the five seconds of audio take long enough for progress
        // to be shown.
        setenv("TRELL_EMULATE", (std::string(kDemo) + ",speed=10").c_str(), 1);
        const std::string program = std::string(TRELL_BIN_DIR) + "/trell";
        const std::string path = Path("shown.wav");
        execl(program.c_str(), program.c_str(), "save", "--from", "00:10:00", "--to", "00:15:00",
              path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string screen;
    char buffer[4096];
    ssize_t n;
    // The output is read before the child is waited for, since a terminal buffers little and a
    // full one would block the child. The loop ends on 0 and on an error alike: on Linux, reading
    // the master fails with EIO once the child's side is closed.
    while ((n = read(master, buffer, sizeof buffer)) > 0) {
        screen.append(buffer, static_cast<size_t>(n));
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;
    // The carriage return takes the cursor back to the start of the line, so each report
    // overwrites the one before.
    EXPECT_NE(screen.find("\rSaving shown.wav 00:0"), std::string::npos) << screen;
    EXPECT_NE(screen.find(" of 00:05, "), std::string::npos) << screen;
    EXPECT_NE(screen.find(" left, "), std::string::npos) << screen;
    EXPECT_NE(screen.find("shown.wav: WAVE, 44100 Hz 16-bit stereo, 00:05:00, "), std::string::npos)
        << screen;
}

TEST_F(Trell, SaveListSavesEveryRangeIntoNumberedFiles) {
    struct Case {
        const char* what;
        std::string list;
    };
    // Both forms hold the same two ranges. In the text form the first line is the count and the
    // numbers are frames: 900 / 75 is 12 seconds, so 900 to 975 is 00:12:00 to 00:13:00, and 1200
    // to 1350 is 00:16:00 to 00:18:00. In the binary form each range is two 8-character times in a
    // row. The length 9 is given because the header contains a zero byte, at which a plain C
    // string would end.
    const Case cases[] = {
        {"text", "2\n900\t975\n1200\t1350\n"},
        {"binary", std::string("VURFILE\x02\x00", 9) + "00:12:0000:13:00" + "00:16:0000:18:00"},
    };
    for (const Case& c : cases) {
        const std::string list = Path("ranges.vur");
        std::ofstream(list, std::ios::binary) << c.list;
        // The number goes between the name and its extension, three digits from 000 up: song.aif
        // becomes song000.aif and song001.aif.
        const Result r = Run({"save-list", "--type", "aiff", list, Path("song.aif")}, kDemo);
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, list + ": 2 ranges\n" + Path("song000.aif") +
                             ": AIFF, 44100 Hz 16-bit stereo, 00:01:00, " +
                             std::to_string(fs::file_size(Path("song000.aif"))) +
                             " bytes, 2 check reads\n" + Path("song001.aif") +
                             ": AIFF, 44100 Hz 16-bit stereo, 00:02:00, " +
                             std::to_string(fs::file_size(Path("song001.aif"))) +
                             // starting in the silence at the end of track 1, each silent piece
                             // is placed anew
                             " bytes, 12 check reads\n")
            << c.what;
        EXPECT_FALSE(fs::exists(Path("song002.aif")));
        // Removed so that the binary round has to create the files itself and cannot pass on those
        // of the text round.
        fs::remove(Path("song000.aif"));
        fs::remove(Path("song001.aif"));
    }
    const Result missing = Run({"save-list", Path("none.vur"), Path("song.wav")}, kDemo);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(
        missing.err.rfind("trell: " + Path("none.vur") + ": File Error: Error opening file", 0), 0u)
        << missing.err;
}

// Every range of a list is checked before anything is copied, and the message names the line
// (text form) or the range (binary form) that is wrong.
TEST_F(Trell, SaveListSaysWhichLineOfTheListIsWrong) {
    struct Case {
        std::string list;
        const char* message;  // after "trell: LIST: "
        const char* drive = kDemo;
    };
    const Case cases[] = {
        {"2\n900\t975\n1200\t1100\n",
         "line 3: the range 00:16:00 to 00:14:50 ends before it starts"},
        {"2\n900\t975\n1200\t1200\n", "line 3: the range 00:16:00 to 00:16:00 is empty"},
        {"1\n100\t975\n",
         "line 2: the range 00:01:25 to 00:13:00 starts before the first track (00:02:00)"},
        {"2\n900\t975\n9000\t9200\n",
         "line 3: the range 02:00:00 to 02:02:50 runs past the end of the disc (lead-out "
         "02:02:00)"},
        {"1\n3000\t3600\n", "line 2: range covers data track 1", "sony561:demo-mixed,minutes=2"},
        {std::string("VURFILE\x02\x00", 9) + "00:12:0000:13:00" + "00:13:0000:12:00",
         "range 2: the range 00:13:00 to 00:12:00 ends before it starts"},
    };
    for (const Case& c : cases) {
        const std::string list = Path("ranges.vur");
        std::ofstream(list, std::ios::binary) << c.list;
        const Result r = Run({"save-list", list, Path("song.wav")}, c.drive);
        // A wrong range inside a list gives status 1, where the same range given with --from and
        // --to gives 2. The exact comparison below also shows that no hint to the help follows.
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.err, "trell: " + list + ": " + c.message + "\n");
        EXPECT_EQ(r.out, "");
        // Where the list has two ranges the first one is good, so its file would exist if copying
        // had begun before the whole list was checked.
        EXPECT_FALSE(fs::exists(Path("song000.wav"))) << c.message;
    }

    // A list that stops being readable: the ranges before are saved, and the user is told.
    struct Broken {
        std::string list;
        const char* message;
    };
    // The first list has a good range after the unreadable line, and it is not picked up: reading
    // stops at the first bad entry. The second announces one range more than it holds. The third
    // ends after the first half of its second range.
    const Broken broken[] = {
        {"3\n900\t975\nabc\n1200\t1350\n",
         "unreadable from line 3 on: read 1 of the 3 ranges the file announces"},
        {"2\n900\t975\n", "unreadable from line 3 on: read 1 of the 2 ranges the file announces"},
        {std::string("VURFILE\x03\x00", 9) + "00:12:0000:13:00" + "00:13:00",
         "unreadable from range 2 on: read 1 of the 3 ranges the file announces"},
    };
    for (const Broken& b : broken) {
        const std::string list = Path("ranges.vur");
        std::ofstream(list, std::ios::binary) << b.list;
        const Result r = Run({"save-list", list, Path("song.wav")}, kDemo);
        EXPECT_EQ(r.status, 1) << b.message;
        EXPECT_EQ(r.err, "trell: " + list + ": " + b.message + "\n");
        // Saved ranges are reported as usual, counted by what was read and not by what the file
        // announces, and yet the status is 1.
        EXPECT_EQ(r.out.rfind(list + ": 1 range\n" + Path("song000.wav") + ": WAVE, ", 0), 0u)
            << r.out;
        EXPECT_TRUE(fs::exists(Path("song000.wav")));
        EXPECT_FALSE(fs::exists(Path("song001.wav")));
        fs::remove(Path("song000.wav"));
    }
}

// A save never destroys what it should not: the file is replaced only by a copy that holds
// audio, the image an emulated drive reads is never written, --no-clobber keeps what exists, and
// no temporary file stays behind.
TEST_F(Trell, ASaveThatFailsLeavesTheOldFileAsItWas) {
    const std::string old = "the old file's own bytes";
    const std::string image = Path("disc.cue");
    // Shows that a plain save works in this directory, so the refusals below have their own
    // causes.
    ASSERT_EQ(
        Run({"--quiet", "save", "--from", "00:10:00", "--to", "00:10:10", Path("seed.wav")}, kDemo)
            .status,
        0);
    {
        // A one-track image to be read by an emulated drive.
        const pid_t pid = fork();
        // A separate tool writes the image, so Run does not fit. Given disc.cue it also writes
        // disc.bin, which holds the audio that the last case tries to overwrite.
        if (pid == 0) {
            const std::string tool = std::string(TRELL_BIN_DIR) + "/trell-emu";
            execl(tool.c_str(), tool.c_str(), "write-image", "demo,minutes=1,tracks=1",
                  image.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string bin = ReadText(Path("disc.bin"));
    // ReadText gives an empty string for a missing file, so without this check the later
    // comparison could hold with no image there at all.
    ASSERT_FALSE(bin.empty());
    struct Case {
        const char* what;
        std::vector<std::string> args;  // the target is appended
        std::string drive;
        std::string target;
        const char* message;  // in stderr
        rlim_t fileSizeLimit = 0;
    };
    // Each case stops the save at another point. The 1000-byte limit leaves room for a 44-byte
    // header but not for one frame of 2352 bytes, so no audio is stored. With the image as target,
    // the drive reads the same file that the save is told to write.
    const Case cases[] = {
        {"every read fails",
         {"--from", "00:10:00", "--to", "00:11:00"},
         std::string(kDemo) + ",errors=1",
         Path("kept.wav"),
         "trell: Driver Error: "},
        {"no audio fits on the disk",
         {"--track", "2"},
         kDemo,
         Path("kept.wav"),
         ": File Error: Error wrting file",
         1000},
        {"--no-clobber",
         {"--no-clobber", "--from", "00:10:00", "--to", "00:11:00"},
         kDemo,
         Path("kept.wav"),
         "' exists (kept: --no-clobber)"},
        {"the image being read",
         {"--type", "raw", "--track", "1"},
         "sony561:" + image,
         Path("disc.bin"),
         "': this program is reading it (an emulated drive's image)"},
    };
    for (const Case& c : cases) {
        // The image must keep its audio, because the drive of that case reads it. The other
        // targets are filled anew, so each case starts from the old contents.
        if (c.target != Path("disc.bin")) {
            std::ofstream(c.target, std::ios::binary) << old;
        }
        std::vector<std::string> args = {"save"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(c.target);
        // The limit belongs to the fixture and would hold for the runs that follow, so it is set
        // back to 0 right after this one.
        fileSizeLimit = c.fileSizeLimit;
        const Result r = Run(args, c.drive);
        fileSizeLimit = 0;
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        // EXPECT_TRUE on the comparison, rather than EXPECT_EQ, keeps a failure from printing the
        // files' bytes.
        EXPECT_TRUE(ReadText(c.target) == (c.target == Path("disc.bin") ? bin : old)) << c.what;
        for (const auto& entry : fs::directory_iterator(dir)) {
            // A temporary file is recognised by ".trell-" anywhere in its name, whichever target
            // it was made for.
            EXPECT_EQ(entry.path().filename().string().find(".trell-"), std::string::npos)
                << c.what << ": " << entry.path();
        }
    }

    // A copy that fails part of the way leaves the old file as it was; a complete one replaces it
    // keeping its permissions.
    const std::string target = Path("replaced.wav");
    std::ofstream(target, std::ios::binary) << old;
    // Mode 0640 differs from the 0644 that the common umask of 022 gives a new file, so a
    // replacement that ignored the old file's permissions would be noticed.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The same broken drive as in the test of engine errors, but now a file exists: the partial
    // copy is dropped, and stdout says that the old file was kept and why.
    const Result half =
        Run({"save", "--track", "2", target}, std::string(kDemo) + ",eject-after=10");
    EXPECT_EQ(half.status, 1);
    EXPECT_TRUE(ReadText(target) == old);
    EXPECT_NE(half.out.find(": kept as it was; the copy is incomplete: Driver Error"),
              std::string::npos)
        << half.out;
    EXPECT_EQ(Run({"--quiet", "save", "--track", "2", target}, kDemo).status, 0);
    // Track 2 is 1380 frames long, so the replacement is the complete track and not part of it.
    EXPECT_EQ(WaveDataSize(ReadText(target)), 1380L * 2352);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(Trell, ViewPrintsOnePeakRecordPerPoint) {
    const Result r = Run({"view", "--track", "2", "--points", "4", "--csv"}, kDemo);
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "point,time,left,right,left_clipped,right_clipped");
    int points = 0;
    while (std::getline(lines, line)) {
        EXPECT_EQ(line.rfind(std::to_string(points) + ",", 0), 0u) << line;
        ++points;
    }
    EXPECT_EQ(points, 4);
    // Any number of points up to one per block.
    for (const char* points : {"1", "5"}) {
        // Without --csv there is no heading line, so the number of newlines is the number of
        // points. The five blocks are tried with the fewest points and with the most.
        const Result r =
            Run({"view", "--from", "00:10:00", "--to", "00:10:05", "--points", points}, kDemo);
        EXPECT_EQ(r.status, 0) << points << r.err;
        EXPECT_EQ(static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\n')),
                  static_cast<size_t>(std::stoi(points)));
    }

    // --amplify shows where a save amplified so would clip.
    auto clipped = [&](const std::vector<std::string>& more) {
        // Both calls look at the same 20 points of track 2, so the difference comes from the added
        // options alone.
        std::vector<std::string> args = {"view", "--track", "2", "--points", "20", "--csv"};
        args.insert(args.end(), more.begin(), more.end());
        const Result view = Run(args, kDemo);
        EXPECT_EQ(view.status, 0) << view.err;
        // The two clip flags are the last columns: left_clipped is followed by a comma and
        // right_clipped by the end of the line, hence the two patterns.
        return view.out.find(",1,") != std::string::npos ||
               view.out.find(",1\n") != std::string::npos;
    };
    EXPECT_FALSE(clipped({}));
    EXPECT_TRUE(clipped({"--amplify", "400"}));
}

TEST_F(Trell, PlaysFilesAndPreviewsAndEjects) {
    const std::string path = Path("one.wav");
    ASSERT_EQ(
        Run({"--quiet", "save", "--from", "00:10:00", "--to", "00:11:00", path}, kDemo).status, 0);
    // ALSA's "null" device takes samples and drops them, so the test needs no sound hardware. No
    // drive is emulated either, since playing a file does not use one.
    const Result played = Run({"play", path}, "", nullptr, {{"TRELL_SOUND_DEVICE", "null"}});
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.out, "Played " + path + " (00:01:00)\n");
    const Result missing = Run({"play", Path("none.wav")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err.rfind("trell: " + Path("none.wav") + ": File Error: ", 0), 0u)
        << missing.err;

    // What cannot be played is refused naming the file; a device that cannot be opened is named
    // with how to choose another, and ALSA's own messages stay quiet.
    auto le16 = [](int v) {
        return std::string{static_cast<char>(v & 255), static_cast<char>(v >> 8)};
    };
    auto le32 = [&](int v) { return le16(v & 0xFFFF) + le16(v >> 16); };
    // A correct header for a layout that is not supported. The size field counts what follows it:
    // 4 bytes for "WAVE", 24 for the format chunk, 8 for the data chunk's header, 36 in all, plus
    // 12 bytes of audio. Those are two samples of three 16-bit channels.
    const std::string threeChannels = "RIFF" + le32(36 + 12) + "WAVEfmt " + le32(16) + le16(1) +
                                      le16(3) + le32(44100) + le32(44100 * 6) + le16(6) + le16(16) +
                                      "data" + le32(12) + std::string(12, '\1');
    std::ofstream(Path("three.wav"), std::ios::binary) << threeChannels;
    // WAVE_FORMAT_EXTENSIBLE with 16-bit PCM inside plays.
    const std::string guidTail("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    // The format chunk is 40 bytes plus its 8-byte header, which is the 48 in the size; its extra
    // part is 22 bytes. The 588 samples are exactly one frame, so the time printed is 00:00:01.
    const std::string extensible = "RIFF" + le32(4 + 48 + 8 + 588 * 4) + "WAVEfmt " + le32(40) +
                                   le16(0xFFFE) + le16(2) + le32(44100) + le32(44100 * 4) +
                                   le16(4) + le16(16) + le16(22) + le16(16) + le32(3) + le16(1) +
                                   guidTail + "data" + le32(588 * 4) + std::string(588 * 4, '\2');
    std::ofstream(Path("extensible.wav"), std::ios::binary) << extensible;
    const Result playedExtensible =
        Run({"play", Path("extensible.wav")}, "", nullptr, {{"TRELL_SOUND_DEVICE", "null"}});
    EXPECT_EQ(playedExtensible.status, 0) << playedExtensible.err;
    EXPECT_EQ(playedExtensible.out, "Played " + Path("extensible.wav") + " (00:00:01)\n");
    std::ofstream(Path("empty.wav"), std::ios::binary);
    struct Refused {
        std::vector<std::string> args;
        std::string err;   // the start of stderr
        const char* more;  // and in it
    };
    // In the last row --device is given while TRELL_SOUND_DEVICE is set to null for every row, so
    // the message naming hw:97 also shows that the option wins over the variable.
    const Refused refused[] = {
        {{"play", Path("empty.wav")}, "trell: " + Path("empty.wav") + ": the file is empty\n", ""},
        {{"play", Path("three.wav")}, "trell: " + Path("three.wav") + ": ", "not supported"},
        {{"play", "--device", "hw:97", path},
         "trell: Sound output error: ",
         "\ntrell: the sound device was 'hw:97'; choose another with --device NAME or "
         "TRELL_SOUND_DEVICE=NAME (for example null)\n"},
    };
    for (const Refused& c : refused) {
        const Result r = Run(c.args, "", nullptr, {{"TRELL_SOUND_DEVICE", "null"}});
        EXPECT_EQ(r.status, 1) << c.args.back();
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.more), std::string::npos) << r.err;
        // `at` moves from the start of one line to the start of the next. Each line must carry the
        // program's prefix, so a message printed by ALSA itself would be caught here.
        for (size_t at = 0; at < r.err.size(); at = r.err.find('\n', at) + 1) {
            EXPECT_EQ(r.err.compare(at, 7, "trell: "), 0) << "a line not of trell's: " << r.err;
        }
    }

    const Result preview = Run({"preview", "--from", "00:10:00", "--to", "00:10:15"}, kDemo);
    EXPECT_EQ(preview.status, 0) << preview.err;
    EXPECT_EQ(preview.out, "Played 00:10:00 to 00:10:15\n");
    // The first drive is of an unknown model, so eject passes it over just as toc does, and the
    // message says which drive it was.
    const Result ejected = Run({"eject"}, std::string("unknown:demo;") + kDemo);
    EXPECT_EQ(ejected.status, 0) << ejected.err;
    EXPECT_EQ(ejected.out, "Ejected the disc of drive 1 (SONY    CD-ROM CDU-561  1.8k)\n");
    const Result quiet = Run({"--quiet", "eject"}, kDemo);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
}

// A drive that misplaces a share of its reads, in blocks and in sample frames, gives the copy an
// exact drive gives: across track starts, the silences between tracks and the disc's end; with
// every read misplaced it does not (what the first-read check cannot mend).
TEST_F(Trell, ADriveMisplacingSomeReadsGivesExactCopies) {
    // The seven tracks are copied once from a drive without faults; this is what each copy below
    // is compared with, byte for byte, header included.
    const std::string exact = Path("exact.wav");
    ASSERT_EQ(Run({"--quiet", "save", "--tracks", "1-7", exact}, kDemo).status, 0);
    const std::string reference = ReadText(exact);
    struct Case {
        const char* imperfection;
        bool same;
    };
    // The first four rows misplace two or three reads in ten, by blocks, by samples or both. The
    // last row names no rate, so each read is misplaced.
    const Case cases[] = {
        {",jitter=8,jitter-rate=0.2,shift=300,shift-rate=0.2,seed=1", true},
        {",jitter=8,jitter-rate=0.2,shift=300,shift-rate=0.2,seed=2", true},
        {",jitter=8,jitter-rate=0.3,seed=5", true},
        {",shift=300,shift-rate=0.3,seed=6", true},
        {",jitter=8,shift=300,seed=7", false},
    };
    for (const Case& c : cases) {
        const std::string copy = Path("copy.wav");
        const Result r =
            Run({"save", "--tracks", "1-7", copy}, std::string(kDemo) + c.imperfection);
        // The last row ends with status 0 too: the program does not notice that its copy is wrong,
        // so only the comparison below shows it.
        EXPECT_EQ(r.status, 0) << c.imperfection << r.err;
        // The equality is compared with what the row expects, so the test also fails if the last
        // row should turn out exact.
        EXPECT_EQ(ReadText(copy) == reference, c.same) << c.imperfection << ": " << r.out;
    }
}

TEST_F(Trell, DemoSavesEveryFormatAndPrintsWhatItWrote) {
    const Result r = Run({"demo", Path("out")});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* ext : {".wav", ".aif", ".voc", ".mov", ".raw"}) {
        bool found = false;
        for (const auto& entry : fs::directory_iterator(Path("out"))) {
            found = found || entry.path().extension() == ext;
        }
        EXPECT_TRUE(found) << ext;
    }
    size_t rows = 0;
    for (const auto& entry : fs::directory_iterator(Path("out"))) {
        // The range list is the one file that is not audio. Each of the others must have a row in
        // the printed table; the newline before the name and the space after it keep a longer name
        // from matching.
        if (entry.path().extension() != ".vur") {
            EXPECT_NE(r.out.find("\n" + entry.path().filename().string() + " "), std::string::npos)
                << entry.path();
            EXPECT_GT(fs::file_size(entry.path()), 1000u) << entry.path();
            ++rows;
        }
    }
    // Seven single tracks and the two ranges of the list, the same nine files that the table
    // further down compares.
    EXPECT_EQ(rows, 9u);
    EXPECT_NE(r.out.find("\nFirst-read check: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" extra reads; every first piece confirmed.\n"), std::string::npos)
        << r.out;

    // Its drive misplaces a share of its reads, yet every file is the one an exact drive gives.
    struct Same {
        const char* file;
        std::vector<std::string> save;
    };
    const Same same[] = {
        {"track01.flac", {"--track", "1"}},
        {"track02.aif", {"--track", "2"}},
        {"track03-louder-trimmed.voc",
         {"--track", "3", "--channels", "mix", "--rate", "22050", "--amplify", "400", "--trim"}},
        {"track04.mov", {"--track", "4"}},
        {"track05.raw", {"--track", "5"}},
        {"track06-left-11k-8bit.wav",
         {"--track", "6", "--channels", "left", "--rate", "11025", "--bits", "8"}},
        {"track07-right-22k.aif",
         {"--track", "7", "--channels", "right", "--rate", "22050", "--bits", "8"}},
        {"demo000.wav", {"--from", "00:02:00", "--to", "00:12:00"}},
        {"demo001.wav", {"--from", "09:52:00", "--to", "10:02:00"}},
    };
    // Saves the same audio again from a drive without faults, with the options that the demo's
    // file stands for. The format follows from the extension, so no --type is needed.
    for (const Same& c : same) {
        const fs::path file = fs::path(c.file);
        const std::string exact = Path("exact" + file.extension().string());
        std::vector<std::string> args = {"--quiet", "save"};
        args.insert(args.end(), c.save.begin(), c.save.end());
        args.push_back(exact);
        // The disc here is the full-length demo, not the two-minute one: demo001.wav reaches
        // 10:02:00, far past that one's lead-out.
        ASSERT_EQ(Run(args, "sony561:demo").status, 0) << c.file;
        std::string demo = ReadText(Path("out") + "/" + c.file), reference = ReadText(exact);
        // Equal sizes are required first, because the cut below uses one offset for both files.
        ASSERT_EQ(demo.size(), reference.size()) << c.file;
        if (file.extension() == ".mov") {
            // The movie's header after the audio holds the time it was made.
            const size_t header = reference.rfind("moov");
            ASSERT_NE(header, std::string::npos);
            demo.resize(header);
            reference.resize(header);
        }
        EXPECT_TRUE(demo == reference) << c.file;
    }
}

}  // namespace

namespace {

// The manual page and the bash completion know every command and option the help texts name.
TEST_F(Trell, ManPageAndCompletionKnowEveryOptionOfTheHelp) {
    // The directory is found from the test data's, two levels up and then into "cli". A trailing
    // slash in the macro would use up one of the two steps.
    const fs::path source = fs::path(TRELL_TEST_DATA).parent_path().parent_path() / "cli";
    std::string man = ReadText(source / "trell.1");
    const std::string completion = ReadText(source / "trell.bash-completion");
    ASSERT_FALSE(man.empty());
    ASSERT_FALSE(completion.empty());
    // roff writes a dash as "\-".
    for (size_t at; (at = man.find("\\-")) != std::string::npos;) {
        // Each pass makes the text one character shorter, so the loop ends. It has to run before
        // the searches below, which look for options with plain dashes.
        man.replace(at, 2, "-");
    }
    // The general help and that of each command are joined into one text, so an option that is
    // mentioned in only one of them is checked as well.
    std::string help = Run({"--help"}).out;
    const char* commands[] = {"drives",  "toc",   "save", "save-list", "view", "play",
                              "preview", "eject", "demo", "rip",       "ids"};
    for (const char* command : commands) {
        help += Run({command, "--help"}).out;
        // Each command has its own paragraph: ".B eject", ".BR toc ...", ".BI play ...".
        bool paragraph = false;
        // Three macros and two endings give six spellings, and one is enough. The ending keeps the
        // paragraph of "save-list" from counting as that of "save".
        for (const char* macro : {"\n.B ", "\n.BR ", "\n.BI "}) {
            for (const char* after : {" ", "\n"}) {
                paragraph = paragraph ||
                            man.find(std::string(macro) + command + after) != std::string::npos;
            }
        }
        EXPECT_TRUE(paragraph) << command << " has no paragraph in trell.1";
        EXPECT_NE(completion.find(command), std::string::npos) << command;
    }
    size_t options = 0;
    for (size_t at = 0; (at = help.find("--", at)) != std::string::npos;) {
        size_t end = at + 2;
        // Takes letters, digits and dashes after the "--", so "--flac-level N" gives
        // "--flac-level". The cast is needed because isalnum is undefined for negative values,
        // which a plain char can have.
        while (end < help.size() &&
               (std::isalnum(static_cast<unsigned char>(help[end])) || help[end] == '-')) {
            ++end;
        }
        const std::string option = help.substr(at, end - at);
        // The search goes on after this option; otherwise the same dashes would be found again.
        at = end;
        // Two dashes with no name after them are not an option, and would match nearly anywhere in
        // the manual.
        if (option == "--") {
            continue;
        }
        ++options;
        EXPECT_NE(man.find(option), std::string::npos) << option << " is not in trell.1";
        EXPECT_NE(completion.find(option), std::string::npos) << option << " is not completed";
    }
    // Guards against an empty or changed help text, with which the loop would find nothing to
    // check and pass. Repeated options are counted each time.
    EXPECT_GT(options, 20u);
    // The manual must have an entry for each of the three exit statuses that the tests here
    // expect.
    for (const char* status : {".B 0\n", ".B 1\n", ".B 2\n"}) {
        EXPECT_NE(man.find(status), std::string::npos) << status;
    }
}

}  // namespace
