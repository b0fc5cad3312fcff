// trell: the command-line front end over the engine.
#include <csignal>
#include <cstdio>
#include <string>

#include "cli/Commands.h"
#include "cli/Options.h"
#include "cli/Progress.h"
#include "cli/Session.h"

int main(int argc, char** argv) {
    trell::Options options;
    trell::UsageError usage;
    if (!trell::ParseOptions(argc, argv, options, usage)) {
        return trell::UsageFailure(usage.reason);
    }
    if (options.version) {
        std::fputs(trell::VersionText().c_str(), stdout);
        return trell::ExitOk;
    }
    if (options.help) {
        std::fputs(trell::UsageText(options.command).c_str(), stdout);
        return trell::ExitOk;
    }
    trell::InstallInterruptHandler();
    // Past a file size limit (ulimit -f) a write then fails with "File too large", which the
    // copy reports like a full disk, instead of the signal ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // A reader of the output that leaves early (`trell rip DIR | head -1`) must not end a copy
    // before it has closed its files and written its log: printing then just fails.
    std::signal(SIGPIPE, SIG_IGN);

    using Command = int (*)(const trell::Options&);
    static const std::pair<const char*, Command> kCommands[] = {
        {"drives", trell::RunDrives},   {"toc", trell::RunToc},
        {"save", trell::RunSave},       {"save-list", trell::RunSaveList},
        {"view", trell::RunView},       {"play", trell::RunPlay},
        {"preview", trell::RunPreview}, {"eject", trell::RunEject},
        {"demo", trell::RunDemo},       {"rip", trell::RunRip},
        {"ids", trell::RunIds},
    };
    for (const auto& [name, run] : kCommands) {
        if (options.command == name) {
            return run(options);
        }
    }
    return trell::UsageFailure("unknown command '" + options.command + "'");
}
