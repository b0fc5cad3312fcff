// Starts wxWidgets once for the controls' test program, on a private settings folder and with
// GSettings kept in memory so that no test reads or writes the user's desktop settings.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// ctest runs every test as its own process, several at once, on one X display. The tests move
// the display's one pointer and keyboard focus, so the processes on a display take turns: each
// holds this lock from start-up to exit (the system releases it with the process).
void TakeDisplayTurn() {
    std::string display = getenv("DISPLAY") != nullptr ? getenv("DISPLAY") : "none";
    for (char& c : display) {
        if (c == '/' || c == ':') {
            c = '_';
        }
    }
    const std::string path = "/tmp/trell-gui-tests" + display + ".lock";
    const int fd = open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) {
        flock(fd, LOCK_EX);  // kept open for the life of the process
    }
}

class WxEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        TakeDisplayTurn();
        setenv("GSETTINGS_BACKEND", "memory", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        char folder[] = "/tmp/trell-controls-XXXXXX";
        if (mkdtemp(folder) != nullptr) {
            setenv("XDG_CONFIG_HOME", folder, 1);
        }
        static char name[] = "test_program_controls";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        // With many test processes starting and ending on one server, the first connection is
        // now and then refused; a moment later it succeeds.
        bool gtk = false;
        for (int attempt = 0; attempt < 20 && !gtk; ++attempt) {
            gtk = gtk_init_check(nullptr, nullptr);
            if (!gtk) {
                usleep(100 * 1000);
            }
        }
        ASSERT_TRUE(gtk) << "no display: run the GUI tests under xvfb-run";
        wxApp::SetInstance(new wxApp);
        ASSERT_TRUE(wxEntryStart(argc, argv));
        ASSERT_TRUE(wxTheApp->CallOnInit());
        wxImage::AddHandler(new wxPNGHandler);
    }
    void TearDown() override {
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
};

const testing::Environment* const kWx = testing::AddGlobalTestEnvironment(new WxEnvironment);

}  // namespace

// GTK, fontconfig and the X libraries keep caches for the life of the process; they are not ours
// to free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libgtk-3\nleak:libgdk-3\nleak:libglib-2\nleak:libgobject-2\nleak:libfontconfig\n"
           "leak:libpango\nleak:libcairo\nleak:libX11\nleak:libgio-2\nleak:libatk\n"
           "leak:libwx_gtk3u\nleak:libwx_baseu\nleak:libharfbuzz\nleak:libgdk_pixbuf\n"
           "leak:libxkbcommon\nleak:libdbus\n";
}
