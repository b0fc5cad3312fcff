// zyldrvtk with the real driver process trell-drvd over emulated drives: saves equal those made
// in-process, a slow drive's reads run while the program yields, a process killed mid-read is a
// clear error and no hang, and users other than the process's own are refused.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/disc/CDToc.h"
#include "engine/drives/CDRom.h"
#include "engine/interface/SCSIInterface.h"
#include "tests/drivers/forward/Mirror.h"

// Runs the same emulated drives by three routes: the trell program through a shell, an engine
// built inside the test, and the forwarding module's function table called directly. Module, drive
// and socket are chosen through environment variables, which belong to the whole test process and
// are inherited by its children, so each route must set them before it starts anything and clear
// them afterwards. Helpers find the driver processes that are children of the test, or start one
// that listens on a socket, so that a test can kill it, connect to it twice or reach it as another
// user.
extern char** environ;

namespace {

const std::string kBin = TRELL_BIN_DIR;

// mkdtemp writes the unique name over the six X's in place, so the template has to be a writable
// array and not a string literal. The folder it makes is open to its owner alone (0700).
std::string TempFolder() {
    char folder[] = "/tmp/trell-drvd-test-XXXXXX";
    return mkdtemp(folder);
}

// A file that can't be opened gives an empty vector, not an error, so a caller comparing two files
// has to check the size of one as well.
std::vector<char> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a shell command; its exit status, and its output (stdout and stderr) in `output`.
int Shell(const std::string& command, std::string* output = nullptr) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    std::string text;
    char chunk[512];
    size_t n;
    // The output is read to its end before pclose waits for the shell. Waiting first could hang,
    // because a command that fills the pipe stops until someone reads it.
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        text.append(chunk, n);
    }
    const int status = pclose(pipe);
    if (output) {
        *output = text;
    }
    // WEXITSTATUS has a meaning only after a normal exit. A shell ended by a signal gives -1,
    // which equals none of the statuses the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DriverProcess, SavesEqualThoseMadeInProcessForEveryModelAndImperfection) {
    const std::string folder = TempFolder();
    // Every model that reads audio (the unknown one has no read command).
    const char* const models[] = {"sony561",   "sony8003",    "sony55s",     "matshita8004",
                                  "plextor4x", "toshiba3401", "toshiba4101", "toshiba3501",
                                  "nec400",    "nec500",      "yamaha100",   "mmc"};
    const char* const imperfections[] = {
        "",
        "jitter=-2..2",
        "drift=4",
        "drift=-3",
        "shift=-40..40",
        "shift=301..301",
        "jitter=-1..1,shift=-500..500",
        "errors=0.25",
        "busy=0.25",
        "maxblocks=5",
    };
    for (const char* model : models) {
        for (const char* imperfection : imperfections) {
            // The comma is added only when an imperfection follows, so "drift=4" on the first
            // model gives "sony561:demo,minutes=1,seed=4,drift=4" and the plain case ends at
            // "seed=4". Both runs below get this same spec, seed included, so the module is the
            // only thing that differs between them.
            const std::string spec = std::string(model) + ":demo,minutes=1,seed=4" +
                                     (*imperfection ? "," : "") + imperfection;
            SCOPED_TRACE(spec);
            std::string files[2];
            for (int tk = 0; tk < 2; ++tk) {
                files[tk] = folder + "/" + (tk ? "tk" : "32") + ".wav";
                std::string output;
                const std::string command =
                    std::string(tk ? "TRELL_DRIVER_MODULE=zyldrvtk " : "TRELL_DRIVER_MODULE= ") +
                    "TRELL_EMULATE= " + kBin + "/trell --quiet --emulate '" + spec +
                    "' save --from 00:05:00 --to 00:20:00 " + files[tk];
                ASSERT_EQ(Shell(command, &output), 0) << command << "\n" << output;
            }
            const std::vector<char> direct = FileBytes(files[0]);
            // From 00:05:00 to 00:20:00 is 15 seconds, and CD audio is 44100 samples of 4 bytes,
            // or 176400 bytes, a second: 2,646,000 bytes, which the WAV header must push the file
            // beyond. Without this check two missing or empty files would compare equal below.
            EXPECT_GT(direct.size(), 15u * 176400);
            EXPECT_TRUE(direct == FileBytes(files[1]));
        }
    }
    std::filesystem::remove_all(folder);
}

// An engine over one emulated drive, through the module named.
struct EngineRig {
    // The engine takes Yield as a plain function with no object behind it, so the count has to be
    // static and is shared by every rig. Read sets it back to zero, so afterwards it covers the
    // latest read alone.
    static inline int yields = 0;
    static void Yield() { ++yields; }

    // `module` null: the engine's own choice, a module in the program.
    EngineRig(const char* module, const std::string& spec) {
        // The constructor of CSCSIInterface takes nothing but the result, so module and drive can
        // reach it only through the environment, which must be complete before it runs. The socket
        // variable is cleared so that a value inherited from the caller can't lead the test to
        // some other driver process.
        module ? setenv("TRELL_DRIVER_MODULE", module, 1) : unsetenv("TRELL_DRIVER_MODULE");
        setenv("TRELL_EMULATE", spec.c_str(), 1);
        unsetenv("TRELL_DRIVER_SOCKET");
        CZylOSAPIErr result;
        io = std::make_unique<CSCSIInterface>(result);
        // A constructor can't use the ASSERT macros, since they return from the function. Failures
        // here are recorded and construction goes on, which is why the tests check `drive` before
        // they use the rig.
        EXPECT_FALSE(result) << io->GetLastErrorText();
        CZylErr made = result;
        engine = std::make_unique<CEngine>(made, Yield, io.get(), nullptr, 0);
        CDriveInf info{};
        uint32_t id = 0;
        // The loop leaves the id of the last drive listed. With the single emulated drive that is
        // also the first one, and with no drive it stays 0.
        for (int more = engine->GetFirstDrive(info); more; more = engine->GetNextDrive(info)) {
            id = info.driveId;
        }
        EXPECT_FALSE(engine->SetCurrentDrive(id, drive));
        // `drive` stays null when no drive could be selected, and the table of contents is then
        // left as constructed.
        if (drive) {
            drive->GetCDToc(toc);
        }
    }
    ~EngineRig() {
        // The engine holds a bare pointer to the interface, so it has to go first. The variables
        // are cleared only when both are gone.
        engine.reset();
        io.reset();
        unsetenv("TRELL_DRIVER_MODULE");
        unsetenv("TRELL_EMULATE");
    }
    // Reads one piece from `start`; its audio in `audio`.
    CZylErr Read(uint32_t start, uint16_t count, std::vector<uint8_t>& audio) {
        drive->SetAudioReadMode();
        CCDBuffer buffer;
        yields = 0;
        CZylErr result = drive->ReadAudioData(buffer, start, count);
        if (!result) {
            // The audio wanted need not begin at the start of the buffer: it begins SyncOffset
            // bytes in and is SyncTransferLength blocks long. It is copied out because `buffer`
            // ends with this function. After a failed read `audio` keeps its old content.
            const uint8_t* data = buffer.ReadBuffer() + buffer.SyncOffset();
            audio.assign(data, data + size_t{buffer.SyncTransferLength()} * CD_BLOCK_BYTES);
        }
        drive->SetNormalReadMode();
        return result;
    }

    std::unique_ptr<CSCSIInterface> io;
    std::unique_ptr<CEngine> engine;
    CCDRom* drive = nullptr;
    CCDToc toc;
};

TEST(DriverProcess, ASlowDrivesReadRunsWhileTheProgramYields) {
    std::vector<uint8_t> direct;
    {
        // This rig lives in a block of its own so that its destructor runs before the second rig
        // is made. Were both alive, they would share the variables, and the end of either would
        // clear them for the other.
        EngineRig rig(nullptr, "sony561:demo,minutes=1,speed=8");
        ASSERT_NE(rig.drive, nullptr);
        ASSERT_FALSE(rig.Read(1500, 20, direct));
        EXPECT_EQ(EngineRig::yields, 0) << "the module in the program reads synchronously";
    }
    EngineRig rig("zyldrvtk", "sony561:demo,minutes=1,speed=8");
    ASSERT_NE(rig.drive, nullptr);
    std::vector<uint8_t> forwarded;
    ASSERT_FALSE(rig.Read(1500, 20, forwarded));
    // 20 blocks at 8 times 75 blocks a second take 33 ms; CheckReadStatus reported 1 meanwhile.
    EXPECT_GT(EngineRig::yields, 0);
    EXPECT_EQ(forwarded.size(), size_t{20} * CD_BLOCK_BYTES);
    EXPECT_TRUE(forwarded == direct);
}

TEST(DriverProcess, ASlowReadThatFailsIsThatReadsError) {
    EngineRig rig("zyldrvtk", "toshiba3401:demo,minutes=1,speed=20,errors=1");
    ASSERT_NE(rig.drive, nullptr);
    std::vector<uint8_t> audio;
    const CZylErr failed = rig.Read(1500, 20, audio);
    EXPECT_GT(EngineRig::yields, 0);
    // The driver's error arrives wrapped in the engine's own error type: the class says it came
    // from the driver interface and the general error holds the driver's code. Converting it back
    // to CZylOSAPIErr gives access to the sense data.
    ASSERT_EQ(failed.GetGeneralErrorClass(), ZYL_ERRCLASS_OSAPI);
    EXPECT_EQ(failed.GetGeneralError(), uint32_t{ZYLDRV_CHECK_CONDITION});
    const CZylOSAPIErr driverError(failed);
    ASSERT_TRUE(driverError.HasExtendedInfo());
    // The low four bits of sense byte 2 are the sense key and the upper bits are flags, so they
    // are masked off before the comparison.
    EXPECT_EQ(driverError.GetExtendedInfo()[2] & 0x0F, 0x03) << "MEDIUM ERROR";
}

// The trell-drvd processes this test started.
std::vector<pid_t> OwnDriverProcesses() {
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    while (dirent* entry = readdir(proc)) {
        // atoi gives 0 for names that aren't numbers, such as "self" or "meminfo", so the test
        // below leaves only process folders.
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) {
            continue;
        }
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The program name stands in parentheses and may itself hold spaces or a ')', so the
        // fields are counted from the last one. In "812 (trell-drvd) S 790 ..." the scan starts at
        // " S 790" and reads state S and parent 790. A process that ended since readdir gives an
        // empty line and is skipped.
        const size_t close = line.rfind(')');
        if (close == std::string::npos || line.find("(trell-drvd)") == std::string::npos) {
            continue;
        }
        char state = 0;
        int parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
            parent == getpid() && state != 'Z') {
            found.push_back(pid);
        }
    }
    closedir(proc);
    return found;
}

TEST(DriverProcess, KilledDuringAReadIsAClearErrorAndTheNextStartWorks) {
    setenv("TRELL_EMULATE", "sony561:demo,minutes=1,speed=1", 1);
    unsetenv("TRELL_DRIVER_SOCKET");
    // The module's functions are called directly, with no engine in between, because the kill has
    // to fall between ReadAudioData and CheckReadStatus. An engine read would poll by itself until
    // it was over.
    const zyltk::ModuleFunctions& tk = mirror::Forwarding();
    ASSERT_EQ(tk.ScsiInit(), nullptr) << tk.LastMessage();
    CDriveInf info{};
    uint32_t id = 0;
    for (const OSAPIErr* more = tk.GetFirstDrive(&info); !more; more = tk.GetNextDrive(&info)) {
        id = info.driveId;
    }
    ASSERT_EQ(tk.OpenDrive(id), nullptr);
    // 27 blocks from block 1000 (00:15:25 on the disc) at single speed: over a third of a second.
    GenericScsi command{};
    // Disc times run 150 blocks ahead of block numbers. Block 1000 is 1150 = 15 × 75 + 25, or
    // 00:15:25, and the end, 27 blocks on, is 1177 = 15 × 75 + 52, or 00:15:52. Changing the start
    // or the count means changing these bytes, dataLength and the arguments of ReadAudioData
    // together.
    const uint8_t cdb[12] = {0xD9, 0, 0, 0, 15, 25, 0, 0, 15, 52, 0, 0};
    std::memcpy(command.cdb, cdb, sizeof cdb);
    command.cdbLength = 12;
    command.dataLength = 27 * CD_BLOCK_BYTES;
    CDBuffer* buffer = nullptr;
    ASSERT_EQ(tk.ReadAudioData(id, &command, &buffer, 1000, 27), nullptr);
    uint32_t status = 0;
    ASSERT_EQ(tk.CheckReadStatus(id, &status), nullptr);
    // Status 1 means that the read is still running. Had it finished already, the kill below would
    // no longer fall inside a read.
    ASSERT_EQ(status, 1u);

    const std::vector<pid_t> processes = OwnDriverProcesses();
    ASSERT_EQ(processes.size(), 1u);
    // SIGKILL can't be caught, so the process has no chance to answer or tidy up, and the module
    // has to notice the loss by itself.
    ASSERT_EQ(kill(processes[0], SIGKILL), 0);
    const OSAPIErr* lost = tk.CheckReadStatus(id, &status);
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->generalError, ZYLDRV_OS_ERROR);
    const std::string text = tk.LastMessage();
    EXPECT_NE(text.find("trell-drvd"), std::string::npos) << text;
    EXPECT_NE(text.find("killed by signal 9"), std::string::npos) << text;
    EXPECT_NE(text.find("CheckReadStatus"), std::string::npos) << text;

    // The next call fails at once; a new initialisation starts a new process.
    const OSAPIErr* next = tk.OpenDrive(id);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->generalError, ZYLDRV_OS_ERROR);
    EXPECT_TRUE(OwnDriverProcesses().empty()) << "the killed process was reaped";
    ASSERT_EQ(tk.ScsiInit(), nullptr) << tk.LastMessage();
    EXPECT_EQ(tk.GetFirstDrive(&info), nullptr);
    EXPECT_EQ(tk.ScsiDeinit(), nullptr);
    EXPECT_TRUE(OwnDriverProcesses().empty()) << "ScsiDeinit ends the process";
    unsetenv("TRELL_EMULATE");
}

TEST(DriverProcess, LoadingFailsNamingWhatWasTried) {
    setenv("TRELL_DRIVER_SOCKET", "/nonexistent/trell/drvd.sock", 1);
    const zyltk::ModuleFunctions& tk = mirror::Forwarding();
    const OSAPIErr* error = tk.ScsiInit();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->generalError, ZYLDRV_OS_ERROR);
    const std::string text = tk.LastMessage();
    EXPECT_NE(text.find("TRELL_DRIVER_SOCKET=/nonexistent/trell/drvd.sock"), std::string::npos)
        << text;
    EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
    unsetenv("TRELL_DRIVER_SOCKET");
}

// A trell-drvd listening on a socket of its own, ended with the object.
struct ListeningProcess {
    explicit ListeningProcess(const std::string& socket) : path(socket) {
        // argv needs writable char pointers, so the arguments are kept in strings that outlive the
        // spawn call. The child gets a copy of the environment as it is at this moment, so
        // whatever it should see must be set before the object is constructed.
        std::string program = kBin + "/trell-drvd";
        std::string option = "--socket";
        char* argv[] = {program.data(), option.data(), path.data(), nullptr};
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
        struct stat st {};
        // The spawn returns before the program has made its socket. The loop looks for the path
        // every 10 ms, up to 500 times, so it gives up after about 5 seconds.
        for (int i = 0; i < 500 && stat(path.c_str(), &st) != 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~ListeningProcess() {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    // Connects and reads the greeting, which says whether the client was accepted and, if not,
    // why. The caller owns the descriptor returned and must close it, since an accepted connection
    // keeps other clients out while it is open.
    int Connect(bool& accepted, std::string& text) const {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_TRUE(zyltk::ReceiveHello(fd, accepted, text));
        return fd;
    }
    std::string path;
    pid_t pid = -1;
};

TEST(DriverProcess, ListensPrivatelyServesOneClientAndRefusesOtherUsers) {
    const std::string folder = TempFolder();
    // The test doesn't create this folder. The process does, so the 0700 checked below is the mode
    // that the process itself gave it.
    const std::string socketFolder = folder + "/run";
    // The drives are those of the process's environment, not the client's.
    setenv("TRELL_EMULATE", "sony561:demo", 1);
    ListeningProcess process(socketFolder + "/drvd.sock");
    unsetenv("TRELL_EMULATE");
    struct stat st {};
    ASSERT_EQ(stat(socketFolder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(process.path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // One client at a time: a second one is told the drives are in use.
    bool accepted = false;
    std::string text;
    const int first = process.Connect(accepted, text);
    EXPECT_TRUE(accepted) << text;
    const int second = process.Connect(accepted, text);
    EXPECT_FALSE(accepted);
    EXPECT_NE(text.find("in use"), std::string::npos) << text;
    // Both connections are closed before the program runs, or it would be turned away as a second
    // client.
    close(second);
    close(first);

    // The program through the socket, as the same user.
    const std::string client = "TRELL_DRIVER_MODULE=zyldrvtk TRELL_DRIVER_SOCKET=" + process.path +
                               " TRELL_EMULATE= " + kBin + "/trell drives";
    std::string output;
    EXPECT_EQ(Shell(client, &output), 0) << output;
    EXPECT_NE(output.find("SONY"), std::string::npos) << output;

    if (getuid() != 0 || Shell("command -v setpriv") != 0) {
        GTEST_SKIP() << "another user's connection needs root and setpriv";
    }
    // Even where an administrator opened the socket to everyone, another user is refused.
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(chmod(socketFolder.c_str(), 0755), 0);
    ASSERT_EQ(chmod(process.path.c_str(), 0777), 0);
    // The client command begins with variable assignments, which setpriv can't run as a program,
    // so it goes through sh -c. It is put in single quotes and therefore must contain none itself.
    EXPECT_EQ(Shell("setpriv --reuid=65534 --regid=65534 --clear-groups -- sh -c '" + client + "'",
                    &output),
              1)
        << output;
    EXPECT_NE(output.find("refused the connection: user 65534"), std::string::npos) << output;
    std::filesystem::remove_all(folder);
}

}  // namespace
