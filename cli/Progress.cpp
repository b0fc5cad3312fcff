/*
 * Keeps one global activity and drives it from Yield(), which the running operation calls again
 * and again. The signal handler only sets a flag; the next Yield() sees it and calls the
 * activity's stop, at most once per activity. BeginActivity() must come before the operation and
 * EndActivity() after it, because the stored callbacks may borrow the caller's objects. The
 * progress line is redrawn at most every 200 ms and only on a terminal, while stopping works
 * either way.
 */
#include "cli/Progress.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>

namespace trell {

namespace {

// Nothing here sets it back to 0, so an activity begun after an interrupt is stopped at its first
// Yield().
volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) {
    g_interrupted = 1;
}

using Steady = std::chrono::steady_clock;

struct State {
    Activity activity;
    bool active = false;
    bool shown = false;
    bool stopped = false;
    Steady::time_point started;
    Steady::time_point lastDrawn;
    size_t lineLength = 0;
};
State g_state;

void Draw() {
    if (!g_state.activity.position) {
        return;
    }
    double done = 0, total = 0;
    g_state.activity.position(done, total);
    const double elapsed = std::chrono::duration<double>(Steady::now() - g_state.started).count();
    char line[160];
    int n;
    // With 30 s of 90 done after 10 s, the speed is 3.0x and (90 - 30) / 3 leaves 00:20. The test
    // keeps both divisions away from zero.
    if (elapsed > 0.2 && done > 0) {
        const double speed = done / elapsed;
        n = std::snprintf(line, sizeof line, "%s %s of %s, %s left, %.1fx",
                          g_state.activity.label.c_str(), Clock(done).c_str(), Clock(total).c_str(),
                          Clock((total - done) / speed).c_str(), speed);
    } else {
        n = std::snprintf(line, sizeof line, "%s %s of %s", g_state.activity.label.c_str(),
                          Clock(done).c_str(), Clock(total).c_str());
    }
    // snprintf returns the length it wanted, so a cut line is counted as 159, the characters
    // really in the buffer.
    size_t length = n > 0 ? std::min(static_cast<size_t>(n), sizeof line - 1) : 0;
    if (g_state.activity.note) {
        const std::string note = g_state.activity.note();
        if (!note.empty()) {
            length += static_cast<size_t>(std::max(
                0, std::snprintf(line + length, sizeof line - length, ", %s", note.c_str())));
            length = std::min(length, sizeof line - 1);
        }
    }
    // A shorter line is padded to cover the old one: 36 characters after 40 get 4 spaces.
    std::fprintf(stderr, "\r%s%*s", line,
                 static_cast<int>(g_state.lineLength > length ? g_state.lineLength - length : 0),
                 "");
    std::fflush(stderr);
    g_state.lineLength = length;
}

}  // namespace

void InstallInterruptHandler() {
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // A terminal closed under a running copy (SIGHUP) and a polite kill (SIGTERM) stop it as
    // Ctrl-C does, so that the file still gets its final header.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

bool Interrupted() {
    return g_interrupted != 0;
}

void BeginActivity(Activity activity, bool shown) {
    g_state = State{};
    g_state.activity = std::move(activity);
    g_state.active = true;
    g_state.shown = shown && isatty(STDERR_FILENO);
    g_state.started = g_state.lastDrawn = Steady::now();
}

void EndActivity() {
    if (g_state.shown && g_state.lineLength != 0) {
        std::fprintf(stderr, "\r%*s\r", static_cast<int>(g_state.lineLength), "");
        std::fflush(stderr);
    }
    g_state = State{};
}

void Yield() {
    if (!g_state.active) {
        return;
    }
    if (g_interrupted && !g_state.stopped && g_state.activity.stop) {
        // Set before the call, so a stop that itself yields does not call stop again.
        g_state.stopped = true;
        g_state.activity.stop();
    }
    if (g_state.shown) {
        const auto now = Steady::now();
        if (now - g_state.lastDrawn >= std::chrono::milliseconds(200)) {
            g_state.lastDrawn = now;
            Draw();
        }
    }
}

std::string Clock(double seconds) {
    if (seconds < 0) {
        seconds = 0;
    }
    // Rounds to the nearest second. Minutes run past 59, so 3725 gives 62:05.
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld", s / 60, s % 60);
    return text;
}

}  // namespace trell
