// Writing a file without putting a good file at risk. A copy writes into a new temporary file in
// the target's own folder (so that the final rename stays on one file system and is atomic);
// when it ends complete, the file is renamed over the target; when it ends early it may take the
// target's name only where no file of that name exists, else it is removed and the target stays
// as it was. The temporary file is hidden (a leading dot) and its name short, so that a target of
// the longest name the folder takes can still be written. A target this program is itself reading
// (the image behind an emulated drive, for instance) is refused, as is, when asked, one that
// exists. A link to a file stays a link (the file it names is replaced); a device or a pipe is
// written in place.
#pragma once

#include <string>

#include "engine/errors/ZylErr.h"

class CSafeOutput {
  public:
    CSafeOutput() = default;
    // Removes the temporary file when the output was not finished.
    ~CSafeOutput();
    CSafeOutput(const CSafeOutput&) = delete;
    CSafeOutput& operator=(const CSafeOutput&) = delete;

    // Makes the temporary file for target. False with a reason when the target must not be
    // written (an existing file with noClobber, a file this process has open, a folder) and with
    // a file error of opening when the folder does not take a new file.
    bool Begin(const std::string& target, bool noClobber, std::string& refusal, CZylFileErr& error);

    // The file the copy writes into.
    const std::string& WorkPath() const { return m_work; }
    // The file that is replaced: the target, or the file a link names.
    const std::string& Target() const { return m_target; }

    // Ends the output: with keep, the temporary file replaces the target (with noClobber only
    // while no file of that name has appeared meanwhile); without, it is removed. Returns the
    // file error of the rename, if any (the temporary file is removed then too).
    CZylFileErr Finish(bool keep);
    // Ends the output only if no file of the target's name exists (atomically: a file that
    // appears meanwhile is not replaced either): placed tells whether it took the name. When it
    // did not, the work file stays for a later Finish. A device or pipe counts as placed.
    CZylFileErr FinishIfNew(bool& placed);

    // What became of a copy's output.
    enum class Fate {
        Written,      // under the target's name
        KeptEarlier,  // removed: it ended early and a file of the name was there
        Discarded,    // removed: it ended early holding nothing
    };
    // Ends the output of a copy by the rule that protects the files that were there: a complete
    // copy replaces the target; one that ended early (stopped, or ended by an error) never
    // replaces a file, and takes the target's name only where none exists and only when it holds
    // something (held: the work file is whole as far as it goes).
    CZylFileErr FinishCopy(bool complete, bool held, Fate& fate);

  private:
    std::string m_target;
    std::string m_work;
    bool m_noClobber = false;
    bool m_direct = false;  // a device or pipe, written in place
};

// True when path names a file that this process holds open: the image an emulated drive reads,
// a list file being read. Writing over it would destroy the input while it is in use.
bool ZylIsOpenInThisProcess(const std::string& path);
