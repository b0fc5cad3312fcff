// Ctrl-C and the progress line. Every long operation runs on this one thread and calls Yield()
// (the callback the engine, the drive and the sound files are given); Yield() turns a Ctrl-C
// into the running operation's own stop, so a copy ends as with STOP and its file keeps a valid
// header, and redraws the progress line on stderr when stderr is a terminal.
#pragma once

#include <functional>
#include <string>

namespace trell {

// Ctrl-C, SIGTERM and SIGHUP all stop the running operation.
void InstallInterruptHandler();
// True once one of them came.
bool Interrupted();

// The long operation in progress: how to stop it and how far it has come (seconds of audio done
// and in all).
struct Activity {
    std::string label;
    std::function<void()> stop;
    std::function<void(double& done, double& total)> position;
    std::function<std::string()> note;  // shown after the speed when not empty
};

// Starts showing an operation (progress only when shown is set and stderr is a terminal).
void BeginActivity(Activity activity, bool shown);
// Ends it and clears the progress line.
void EndActivity();

// The yield callback.
void Yield();

// "MM:SS" of a number of seconds.
std::string Clock(double seconds);

}  // namespace trell
