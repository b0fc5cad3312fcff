// zyl4w: the desktop program. --help and --version answer on the terminal and end, before any
// window or display is needed.
#include <cstdio>
#include <cstring>

#include "program/App.h"

wxIMPLEMENT_APP_NO_MAIN(CZyl4wuiApp);

namespace {

constexpr const char* kUsage =
    "Usage: zyl4w [--no-splash]\n"
    "Trell's desktop program: choose a range of an audio CD by track, by time or on the disc\n"
    "map, preview it through the drive, view its waveform.\n"
    "\n"
    "  --no-splash   start without showing the about box first\n"
    "  --help        this text\n"
    "  --version     the version\n"
    "\n"
    "Without a CD drive, emulated drives stand in (see the README):\n"
    "  TRELL_EMULATE='sony561:demo' zyl4w\n";

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs("zyl4w " TRELL_VERSION "\n", stdout);
            return 0;
        }
    }
    return wxEntry(argc, argv);
}
