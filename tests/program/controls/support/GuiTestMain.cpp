// Starts wxWidgets once for the controls' test program, on a private settings folder and with
// GSettings kept in memory so that no test reads or writes the user's desktop settings.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>

#include <cstdlib>
#include <string>

namespace {

class WxEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        setenv("GSETTINGS_BACKEND", "memory", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        char folder[] = "/tmp/trell-controls-XXXXXX";
        if (mkdtemp(folder) != nullptr) {
            setenv("XDG_CONFIG_HOME", folder, 1);
        }
        static char name[] = "test_program_controls";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        wxApp::SetInstance(new wxApp);
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display: run the GUI tests under xvfb-run";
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
