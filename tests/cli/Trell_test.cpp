// The trell command line, run as a program over emulated drives: its commands, its exit
// statuses, its messages, and Ctrl-C during a copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class Trell : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    // Runs trell with the arguments; TRELL_EMULATE is `emulate` (unset when empty). With
    // interruptWhen set, Ctrl-C reaches it as soon as that holds.
    Result Run(const std::vector<std::string>& args, const std::string& emulate = "",
               const std::function<bool()>& interruptWhen = nullptr,
               const std::vector<std::pair<std::string, std::string>>& env = {}) {
        const fs::path out = dir / "stdout", err = dir / "stderr";
        const pid_t pid = fork();
        if (pid == 0) {
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(o, 1);
            dup2(e, 2);
            if (emulate.empty()) {
                unsetenv("TRELL_EMULATE");
            } else {
                setenv("TRELL_EMULATE", emulate.c_str(), 1);
            }
            for (const auto& [name, value] : env) {
                setenv(name.c_str(), value.c_str(), 1);
            }
            std::vector<char*> argv;
            const std::string program = std::string(TRELL_BIN_DIR) + "/trell";
            argv.push_back(const_cast<char*>(program.c_str()));
            for (const std::string& a : args) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        if (interruptWhen) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!interruptWhen() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            kill(pid, SIGINT);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        Result r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = ReadText(out);
        r.err = ReadText(err);
        return r;
    }

    std::string Path(const std::string& name) const { return (dir / name).string(); }

    fs::path dir = fs::temp_directory_path() /
                   ("trell-cli-" + std::to_string(getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

constexpr const char* kDemo = "sony561:demo,minutes=2";

uint32_t LE32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at]) |
                                 static_cast<uint8_t>(b[at + 1]) << 8 |
                                 static_cast<uint8_t>(b[at + 2]) << 16 |
                                 static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
}

// A plain 44-byte-header WAVE whose sizes agree with the file: its data size, else -1.
long WaveDataSize(const std::string& file) {
    if (file.size() < 44 || file.compare(0, 4, "RIFF") != 0 || LE32(file, 4) != file.size() - 8 ||
        file.compare(36, 4, "data") != 0 || LE32(file, 40) != file.size() - 44) {
        return -1;
    }
    return static_cast<long>(LE32(file, 40));
}

TEST_F(Trell, BadUsageGivesTheReasonAndStatus2) {
    const std::string wav = Path("x.wav");
    struct Case {
        std::vector<std::string> args;
        const char* reason;
    };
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
        // The drives of --emulate follow those of the environment: the bad one is the second.
        {{"--emulate", "sony999:demo", "drives"},
         "TRELL_EMULATE: emulated drive 2: drive 'sony999:demo': unknown model"},
        {{"toc", "--drive", "5"}, "there is no drive 5"},
        {{"save", "--track", "9", wav}, "there is no track 9"},
        {{"save", "--from", "00:10:00", "--to", "00:05:00", wav}, "comes before --from"},
        {{"save", "--from", "00:10:00", "--to", "99:00:00", wav}, "past the end of the disc"},
    };
    for (const Case& c : cases) {
        const Result r = Run(c.args, kDemo);
        std::string line;
        for (const std::string& a : c.args) {
            line += a + " ";
        }
        EXPECT_EQ(r.status, 2) << line;
        EXPECT_EQ(r.err.rfind("trell: ", 0), 0u) << line;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << line << "\n" << r.err;
        EXPECT_NE(r.err.find("Try 'trell --help'"), std::string::npos) << line;
        EXPECT_FALSE(fs::exists(wav)) << line;
    }
    // A bad setting in the environment alone is bad usage too.
    const Result badEnvironment = Run({"drives"}, "sony999:demo");
    EXPECT_EQ(badEnvironment.status, 2) << badEnvironment.err;
    EXPECT_NE(badEnvironment.err.find("trell: TRELL_EMULATE: emulated drive 1: drive "
                                      "'sony999:demo': unknown model"),
              std::string::npos)
        << badEnvironment.err;
    const Result help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: trell", 0), 0u);
}

TEST_F(Trell, ListsDrivesFromTheEnvironmentAndTheCommandLine) {
    const Result r =
        Run({"--emulate", "unknown:demo;mmc:demo", "--emulate", "nec400:none", "drives"},
            "toshiba3401:demo");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string header, line;
    std::getline(lines, header);
    std::vector<std::string> models;
    while (std::getline(lines, line)) {
        models.push_back(line.substr(line.find_last_of(' ') + 1));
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
    std::ofstream(ini) << "[cdtypes]\nNumTypes=3\n1=TRELL   EMU SCSI-2,SONY561\n"
                          "3=SONY    CD-ROM CDU-561,sony561\n";
    const Result r = Run({"--device-ini", ini, "drives"}, "unknown:demo;sony561:demo");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("EMU SCSI-2 CDROM1.00  SONY561\n"), std::string::npos) << r.out;
    // Model names are compared exactly; the table in use is the file's alone.
    EXPECT_NE(r.out.find("CDU-561  1.8k  unknown\n"), std::string::npos) << r.out;
    EXPECT_EQ(Run({"--device-ini", Path("none.ini"), "drives"}, kDemo).status, 1);
}

TEST_F(Trell, UsesTheFirstDriveOfAKnownModelUnlessToldOtherwise) {
    const std::string drives = "unknown:demo;sony561:demo-mixed,minutes=2";
    const Result toc = Run({"toc"}, drives);
    ASSERT_EQ(toc.status, 0) << toc.err;
    EXPECT_NE(toc.out.find("    1  00:02:00"), std::string::npos) << toc.out;
    EXPECT_NE(toc.out.find("data\n"), std::string::npos) << toc.out;
    EXPECT_NE(toc.out.find("Catalogue  "), std::string::npos);
    EXPECT_NE(toc.out.find("Lead-out   "), std::string::npos);

    const Result unknown = Run({"--drive", "0", "toc"}, drives);
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "trell: Processing error: Unkown CD-ROM Type\n");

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
    const long data = WaveDataSize(file);
    ASSERT_GT(data, 0);
    EXPECT_EQ(data % 2352, 0);
    char line[512];
    std::snprintf(line, sizeof line, "%s: WAVE, 44100 Hz 16-bit stereo, %ld:%05.2f, %zu bytes\n",
                  path.c_str(), data / 176400 / 60, (data % (176400 * 60)) / 176400.0, file.size());
    EXPECT_EQ(r.out, line);

    struct Case {
        std::vector<std::string> args;
        const char* name;
        const char* line;  // after "PATH: "
        long bytes;        // file size
    };
    const Case cases[] = {
        {{"--from", "00:10:00", "--to", "00:11:00", "--rate", "11025", "--bits", "8", "--channels",
          "left"},
         "small.wav",
         "WAVE, 11025 Hz 8-bit mono (left), 0:01.00, 11069 bytes\n",
         44 + 11025},
        {{"--from", "00:10:00", "--to", "00:11:00", "--type", "raw"},
         "cd.audio",
         "raw PCM, 44100 Hz 16-bit stereo, 0:01.00, 176400 bytes\n",
         176400},
        {{"--from", "00:10:00", "--to", "00:10:00"},
         "nothing.wav",
         "WAVE, 44100 Hz 16-bit stereo, 0:00.00, 44 bytes\n",
         44},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"save"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(Path(c.name));
        const Result saved = Run(args, kDemo);
        EXPECT_EQ(saved.status, 0) << c.name << ": " << saved.err;
        EXPECT_EQ(saved.out, Path(c.name) + ": " + c.line);
        EXPECT_EQ(static_cast<long>(fs::file_size(Path(c.name))), c.bytes) << c.name;
    }
}

TEST_F(Trell, EngineErrorsAreShownAsTheProgramsMessageWithStatus1) {
    const Result r = Run({"save", "--track", "1", Path("no/such/dir/x.wav")}, kDemo);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "trell: File Error: Error opening file, OS Error = 'No such file or directory'\n");

    // The disc leaves the drive in the middle of the copy: the file keeps what was read.
    const std::string path = Path("half.wav");
    const Result broken =
        Run({"save", "--track", "2", path}, std::string(kDemo) + ",eject-after=10");
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.err.rfind("trell: Driver Error: ", 0), 0u) << broken.err;
    EXPECT_EQ(broken.out.rfind(path + ": WAVE, ", 0), 0u) << broken.out;
    EXPECT_GT(WaveDataSize(ReadText(path)), 0);
}

TEST_F(Trell, CtrlCStopsTheCopyAndLeavesAValidFile) {
    // A drive reading at real speed, so that the copy is still running when Ctrl-C comes.
    const std::string path = Path("stopped.wav");
    // Ctrl-C once the copy has written some audio.
    const Result r = Run({"save", "--track", "2", path}, std::string(kDemo) + ",speed=1", [&] {
        std::error_code ec;
        return fs::file_size(path, ec) > 44 + 2352 && !ec;
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(" (stopped)\n"), std::string::npos) << r.out;
    const long data = WaveDataSize(ReadText(path));
    EXPECT_GT(data, 0);
    EXPECT_LT(data, 176400L * 10);
    EXPECT_EQ(data % 2352, 0);
}

// With stderr on a terminal, a copy shows how far it has come, how long is left and how fast.
TEST_F(Trell, ShowsProgressOnATerminal) {
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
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
    while ((n = read(master, buffer, sizeof buffer)) > 0) {
        screen.append(buffer, static_cast<size_t>(n));
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;
    EXPECT_NE(screen.find("\rSaving shown.wav 00:0"), std::string::npos) << screen;
    EXPECT_NE(screen.find(" of 00:05, "), std::string::npos) << screen;
    EXPECT_NE(screen.find(" left, "), std::string::npos) << screen;
    EXPECT_NE(screen.find("shown.wav: WAVE, 44100 Hz 16-bit stereo, 0:05.00, "), std::string::npos)
        << screen;
}

TEST_F(Trell, SaveListSavesEveryRangeIntoNumberedFiles) {
    struct Case {
        const char* what;
        std::string list;
    };
    const Case cases[] = {
        {"text", "2\n900\t975\n1200\t1350\n"},
        {"binary", std::string("VURFILE\x02\x00", 9) + "00:12:0000:13:00" + "00:16:0000:18:00"},
    };
    for (const Case& c : cases) {
        const std::string list = Path("ranges.vur");
        std::ofstream(list, std::ios::binary) << c.list;
        const Result r = Run({"save-list", "--type", "aiff", list, Path("song.aif")}, kDemo);
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, Path("song000.aif") + ": AIFF, 44100 Hz 16-bit stereo, 0:01.00, " +
                             std::to_string(fs::file_size(Path("song000.aif"))) + " bytes\n" +
                             Path("song001.aif") + ": AIFF, 44100 Hz 16-bit stereo, 0:02.00, " +
                             std::to_string(fs::file_size(Path("song001.aif"))) + " bytes\n")
            << c.what;
        EXPECT_FALSE(fs::exists(Path("song002.aif")));
        fs::remove(Path("song000.aif"));
        fs::remove(Path("song001.aif"));
    }
    const Result missing = Run({"save-list", Path("none.vur"), Path("song.wav")}, kDemo);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("File Error: Error opening file"), std::string::npos);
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
    const Result tooMany =
        Run({"view", "--from", "00:10:00", "--to", "00:10:05", "--points", "50"}, kDemo);
    EXPECT_EQ(tooMany.status, 1);
    EXPECT_EQ(tooMany.err, "trell: Processing error: Internal error - Invalid range\n");
}

TEST_F(Trell, PlaysFilesAndPreviewsAndEjects) {
    const std::string path = Path("one.wav");
    ASSERT_EQ(
        Run({"--quiet", "save", "--from", "00:10:00", "--to", "00:11:00", path}, kDemo).status, 0);
    const Result played = Run({"play", path}, "", nullptr, {{"TRELL_SOUND_DEVICE", "null"}});
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.out, "Played " + path + " (0:01.00)\n");
    EXPECT_EQ(Run({"play", Path("none.wav")}).status, 1);

    const Result preview = Run({"preview", "--from", "00:10:00", "--to", "00:10:15"}, kDemo);
    EXPECT_EQ(preview.status, 0) << preview.err;
    EXPECT_EQ(preview.out, "Played 00:10:00 to 00:10:15\n");
    EXPECT_EQ(Run({"eject"}, kDemo).status, 0);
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
        if (entry.path().extension() != ".vur") {
            EXPECT_NE(r.out.find("\n" + entry.path().filename().string() + " "), std::string::npos)
                << entry.path();
            EXPECT_GT(fs::file_size(entry.path()), 1000u) << entry.path();
            ++rows;
        }
    }
    EXPECT_EQ(rows, 9u);
}

}  // namespace
