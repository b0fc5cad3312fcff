// The commands of trell. Each returns the exit status.
#pragma once

#include "cli/Options.h"

namespace trell {

int RunDrives(const Options& options);
int RunToc(const Options& options);
int RunSave(const Options& options);
int RunSaveList(const Options& options);
int RunView(const Options& options);
int RunPlay(const Options& options);
int RunPreview(const Options& options);
int RunEject(const Options& options);
int RunDemo(const Options& options);
int RunRip(const Options& options);
int RunIds(const Options& options);

}  // namespace trell
