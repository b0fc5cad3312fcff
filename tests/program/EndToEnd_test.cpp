// The built program as a user starts it: zyl4w under the test's X display with an emulated drive
// and a private configuration, found and driven with xdotool.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/profile/ProfileFile.h"
#include "tests/program/harness/GuiHarness.h"

namespace {

using namespace std::chrono_literals;

// The display of the test's own X server: other tests' windows must not answer its searches
// nor take its keys.
std::string g_display;

// Output of a shell command, run on the test's display.
std::string Output(const std::string& command) {
    std::string text;
    const std::string onDisplay =
        g_display.empty() ? command : "DISPLAY=" + g_display + " " + command;
    if (FILE* pipe = popen(onDisplay.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) {
            text += buffer;
        }
        pclose(pipe);
    }
    return text;
}

bool HaveTool(const char* name) {
    return !Output(std::string("command -v ") + name + " 2>/dev/null").empty();
}

class Program {
  public:
    explicit Program(const std::vector<std::string>& args,
                     const std::string& path = std::string(TRELL_BIN_DIR) + "/zyl4w") {
        m_pid = fork();
        if (m_pid == 0) {
            if (!g_display.empty()) {
                setenv("DISPLAY", g_display.c_str(), 1);
            }
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            std::vector<char*> argv;
            std::string program = path;
            argv.push_back(program.data());
            std::vector<std::string> copies = args;
            for (std::string& a : copies) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    ~Program() {
        if (m_pid > 0 && !m_done) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // The exit status, once the program has ended within the bound; -1 if it still runs.
    int WaitExit(std::chrono::milliseconds bound = 20s) {
        const auto until = std::chrono::steady_clock::now() + bound;
        while (!m_done && std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_done = true;
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            } else {
                std::this_thread::sleep_for(20ms);
            }
        }
        return m_done ? m_status : -1;
    }
    pid_t Pid() const { return m_pid; }

  private:
    pid_t m_pid = -1;
    bool m_done = false;
    int m_status = -1;
};

// The visible windows whose name matches the pattern.
std::vector<std::string> Windows(const std::string& pattern) {
    std::istringstream in(
        Output("xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null"));
    std::vector<std::string> ids;
    for (std::string id; in >> id;) {
        ids.push_back(id);
    }
    return ids;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = 20s) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

class EndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!HaveTool("xdotool") || !HaveTool("Xvfb")) {
            GTEST_SKIP() << "needs Xvfb and xdotool";
        }
        m_server = std::make_unique<gui::XServer>();
        ASSERT_FALSE(m_server->Display().empty()) << "Xvfb did not start";
        g_display = m_server->Display();
        // The leak checker of a sanitizer build knows the toolkit's own allocations.
        const std::string suppressions = m_env.RuntimeDir() + "/lsan.supp";
        std::ofstream(suppressions) << gui::LeakSuppressions();
        setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
    }

    void TearDown() override { g_display.clear(); }

    gui::TestEnvironment m_env{"sony561:demo"};
    std::unique_ptr<gui::XServer> m_server;
};

constexpr const char* kMainWindow = "^Trell Version 1\\.11$";

TEST_F(EndToEnd, SplashThenTheMainWindowAndASecondStartOnlyRaisesIt) {
    Program first({});
    ASSERT_TRUE(WaitUntil([] { return !Windows("^About Trell$").empty(); }))
        << "the splash did not show";
    ASSERT_TRUE(WaitUntil([] { return !Windows(kMainWindow).empty(); }));
    EXPECT_TRUE(Windows("^About Trell$").empty()) << "the splash closes before the window shows";

    Program second({"--no-splash"});
    EXPECT_EQ(second.WaitExit(), 0);
    EXPECT_EQ(Windows(kMainWindow).size(), 1u);
    EXPECT_EQ(first.WaitExit(0ms), -1) << "the first copy still runs";
}

// The number of windows on the test's display that are mapped (a menu that opens adds some).
size_t VisibleWindows() {
    return Windows("").size();
}

TEST_F(EndToEnd, DrivenByKeysTheOptionsMenuChangesWhatIsSavedAtExit) {
    // (Which drive the first tick makes current, and that it is saved, the in-process drive
    // tests show; from outside the program, nothing tells when that tick has run.)
    m_env.WriteConfigFile("zyl4w/zyl4w.ini", "[Defaults]\nUnit ID=0\n");
    Program zyl4w({"--no-splash"});
    ASSERT_TRUE(WaitUntil([] { return Windows(kMainWindow).size() == 1; }));
    const std::string window = Windows(kMainWindow)[0];
    // The pointer away from the window, so that no tooltip comes and goes meanwhile.
    Output("xdotool mousemove 0 0");
    const auto keys = [&](const std::string& keys) {
        Output("xdotool windowfocus --sync " + window + " key --clearmodifiers " + keys);
    };
    // Options, Channels, Mix (the keys after the first go to the open menu, in order); then
    // File, Exit.
    const size_t idle = VisibleWindows();
    keys("alt+o");
    ASSERT_TRUE(WaitUntil([&] { return VisibleWindows() > idle; })) << "the menu opens";
    const size_t open = VisibleWindows();
    keys("c m");
    ASSERT_TRUE(WaitUntil([&] { return VisibleWindows() < open; })) << "the menus close";
    const size_t closed = VisibleWindows();
    keys("alt+f");
    ASSERT_TRUE(WaitUntil([&] { return VisibleWindows() > closed; })) << "the file menu opens";
    keys("x");
    EXPECT_EQ(zyl4w.WaitExit(), 0);
    CProfileFile settings;
    ASSERT_TRUE(settings.Load(m_env.SettingsFile()));
    EXPECT_EQ(settings.GetInt("Defaults", "MixType", -1), 2);
    EXPECT_EQ(settings.GetInt("Defaults", "Unit ID", -1), 0);
}

TEST_F(EndToEnd, HelpAndVersionAnswerOnTheTerminalWithoutADisplay) {
    const std::string program = std::string(TRELL_BIN_DIR) + "/zyl4w";
    const std::string help = Output("env -u DISPLAY " + program + " --help; echo \"rc=$?\"");
    EXPECT_EQ(help.rfind("Usage: zyl4w", 0), 0u) << help;
    EXPECT_NE(help.find("--no-splash"), std::string::npos) << help;
    EXPECT_NE(help.find("rc=0"), std::string::npos) << help;
    const std::string version = Output("env -u DISPLAY " + program + " --version; echo \"rc=$?\"");
    EXPECT_EQ(version.rfind("zyl4w ", 0), 0u) << version;
    EXPECT_NE(version.find("rc=0"), std::string::npos) << version;
    EXPECT_TRUE(Windows(kMainWindow).empty());
}

}  // namespace

namespace {

TEST_F(EndToEnd, TheInstalledProgramFindsItsEngineModulesAndDesktopFiles) {
    const std::string prefix = m_env.RuntimeDir() + "/prefix";
    const std::string build = std::string(TRELL_BIN_DIR) + "/..";
    ASSERT_EQ(
        system(("cmake --install '" + build + "' --prefix '" + prefix + "' >/dev/null").c_str()),
        0);
    for (const char* file : {"/share/applications/zyl4w.desktop",
                             "/share/icons/hicolor/scalable/apps/zyl4w.svg", "/bin/trell"}) {
        EXPECT_EQ(access((prefix + file).c_str(), R_OK), 0) << file;
    }
    // Moved away from the build tree, the installed program runs over the installed engine.
    Program installed({"--no-splash"}, prefix + "/bin/zyl4w");
    ASSERT_TRUE(WaitUntil([] { return Windows(kMainWindow).size() == 1; }));
    const std::string maps = Output("cat /proc/" + std::to_string(installed.Pid()) + "/maps");
    EXPECT_NE(maps.find(prefix + "/lib"), std::string::npos);
    EXPECT_EQ(maps.find(std::string(TRELL_LIB_DIR) + "/"), std::string::npos);
}

}  // namespace
