// drives, toc, preview and eject: the commands that only look at or control the drive.
#include <unistd.h>

#include <cstdio>

#include "cli/Commands.h"
#include "cli/Progress.h"
#include "cli/Session.h"

namespace trell {

namespace {

// A JSON string of text: quotes, backslashes and control characters escaped; other bytes as
// they are (drive identities are ASCII).
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            // The backslash goes in front of the character itself, so a quote inside the text
            // cannot end the JSON string.
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            // Six characters and the NUL fit in eight bytes; a tab, 0x09, ends in 0009. The casts
            // keep bytes from 0x80 up, negative where char is signed, out of this branch.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

// Only the engine is opened, not a drive. The index printed is the position in session.Drives(),
// the number that --drive takes.
int RunDrives(const Options& options) {
    Session session(options);
    if (int rc = session.OpenEngine()) {
        return rc;
    }
    // This comes before the test for an empty list, so a machine without drives still gets valid
    // JSON with an empty array.
    if (options.json) {
        std::string json = "{\"drives\": [";
        for (size_t i = 0; i < session.Drives().size(); ++i) {
            const CDriveInf& d = session.Drives()[i];
            json += std::string(i ? ", " : "") + "{\"index\": " + std::to_string(i) +
                    ", \"adapter\": " + std::to_string(d.adapter) +
                    ", \"target\": " + std::to_string(d.target) +
                    ", \"identity\": " + JsonString(Identity(d)) +
                    ", \"model\": " + JsonString(ModelName(d.modelType)) + "}";
        }
        std::printf("%s]}\n", json.c_str());
        return ExitOk;
    }
    if (session.Drives().empty()) {
        // The system's own text, and where emulated drives come from for a machine without any.
        std::printf("There are no recognized drives\n");
        std::printf("(emulated drives: trell --emulate sony561:demo drives)\n");
        return ExitOk;
    }
    std::printf("%-5s  %-7s  %-28s  %s\n", "Index", "Address", "Identity", "Model");
    for (size_t i = 0; i < session.Drives().size(); ++i) {
        const CDriveInf& d = session.Drives()[i];
        const std::string address = std::to_string(d.adapter) + ":" + std::to_string(d.target);
        std::printf("%-5zu  %-7s  %-28s  %s\n", i, address.c_str(), Identity(d).c_str(),
                    ModelName(d.modelType));
    }
    return ExitOk;
}

int RunToc(const Options& options) {
    Session session(options);
    if (int rc = session.Open(true)) {
        return rc;
    }
    const CCDToc& toc = session.Toc();
    const char* upc = toc.GetUpcId();
    // A null and an empty catalogue number both count as absent: null in the JSON, "none" in the
    // table.
    const bool hasUpc = upc != nullptr && upc[0] != '\0';
    if (options.json) {
        auto time = [](const CCDTime& t) {
            int32_t block = 0;
            t.GetTime(block);
            return "{\"time\": \"" + std::string(t.Text()) +
                   "\", \"block\": " + std::to_string(block) + "}";
        };
        std::string json = "{\"first_track\": " + std::to_string(toc.FirstTrack()) +
                           ", \"last_track\": " + std::to_string(toc.LastTrack()) +
                           ", \"tracks\": [";
        for (int t = toc.FirstTrack(); t <= toc.LastTrack(); ++t) {
            const auto track = static_cast<uint8_t>(t);
            const CCDTime& start = *toc.TrackTime(track);
            // For the last track, t + 1 is LastTrack() + 1, whose time is the lead-out, so the
            // last length needs no special case.
            const CCDTime& next = *toc.TrackTime(static_cast<uint8_t>(t + 1));
            // The length in blocks is the difference of two block numbers: a start at 1000 and a
            // next start at 16000 give 15000 blocks, which is 200 seconds at 75 blocks a second.
            int32_t a = 0, b = 0;
            start.GetTime(a);
            next.GetTime(b);
            json += std::string(t > toc.FirstTrack() ? ", " : "") +
                    "{\"number\": " + std::to_string(t) + ", \"start\": " + time(start) +
                    ", \"length\": {\"time\": \"" + (next - start).Text() +
                    "\", \"blocks\": " + std::to_string(b - a) + "}, \"kind\": \"" +
                    (toc.IsAudioTrack(track) ? "audio" : "data") + "\"}";
        }
        json +=
            "], \"lead_out\": " + time(*toc.TrackTime(static_cast<uint8_t>(toc.LastTrack() + 1))) +
            ", \"catalogue\": " + (hasUpc ? JsonString(upc) : "null") + "}";
        std::printf("%s\n", json.c_str());
        return ExitOk;
    }
    std::printf("Track  Start     Length    Kind\n");
    for (int t = toc.FirstTrack(); t <= toc.LastTrack(); ++t) {
        const auto track = static_cast<uint8_t>(t);
        const CCDTime length = *toc.TrackEnd(track) - *toc.TrackTime(track);
        std::printf("%5d  %-8s  %-8s  %s\n", t, toc.TrackTime(track)->Text(), length.Text(),
                    toc.IsAudioTrack(track) ? "audio" : "data");
    }
    std::printf("Lead-out   %s\n",
                toc.TrackTime(static_cast<uint8_t>(toc.LastTrack() + 1))->Text());
    std::printf("Catalogue  %s\n", hasUpc ? upc : "none");
    return ExitOk;
}

int RunEject(const Options& options) {
    Session session(options);
    if (int rc = session.Open(false)) {
        return rc;
    }
    // A CZylErr that tests true is a failure, so the message below appears only after the drive
    // has accepted the eject.
    if (CZylErr err = session.Drive().Eject()) {
        return session.Fail(err);
    }
    if (!options.quiet) {
        std::printf("Ejected the disc of drive %d (%s)\n", session.DriveIndex(),
                    Identity(session.Drives()[session.DriveIndex()]).c_str());
    }
    return ExitOk;
}

// The drive plays the range by itself once PlayAudio has returned; the loop below only watches its
// status and the interrupt flag until one of them ends the preview.
int RunPreview(const Options& options) {
    Session session(options);
    CCDTime start, end;
    if (int rc = session.OpenRange(options.range, start, end)) {
        return rc;
    }
    CCDRom& drive = session.Drive();
    if (CZylErr err = drive.PlayAudio(start, end)) {
        return session.Fail(err);
    }
    int32_t first = 0, last = 0;
    start.GetTime(first);
    end.GetTime(last);
    Activity activity;
    activity.label = "Playing";
    // The callbacks hold a reference to the session's drive. EndActivity runs before this function
    // returns, while session still exists.
    activity.stop = [&drive] { drive.Stop(); };
    activity.position = [&drive, first, last](double& done, double& total) {
        CCDTime at;
        // If the position cannot be read, block stays at first and the progress shows 0 seconds
        // instead of failing the preview.
        int32_t block = first;
        if (!drive.GetPlaybackTime(at)) {
            at.GetTime(block);
        }
        // Blocks become seconds at 75 a second: first 150 and block 375 give 225 / 75 = 3.0. A
        // position before the start counts as 0.
        done = std::max(0, block - first) / 75.0;
        total = (last - first) / 75.0;
    };
    BeginActivity(std::move(activity), !options.quiet);
    CZylErr result;
    for (;;) {
        Yield();
        if (Interrupted()) {
            break;
        }
        uint32_t status = 0;
        result = drive.GetCDStatus(status);
        // A paused drive keeps the loop going. The loop ends on a status error or when the drive
        // is neither playing nor paused, which is how the normal end of the range is noticed.
        if (result || (status & (ZYL_STATUS_PLAYING | ZYL_STATUS_PAUSED)) == 0) {
            break;
        }
        // The pause limits the loop to about twenty status requests a second.
        usleep(50 * 1000);
    }
    // All three ways out of the loop pass here, so the activity is over before an error or the
    // summary is printed.
    EndActivity();
    if (result) {
        return session.Fail(result);
    }
    if (!options.quiet) {
        std::printf("Played %s to %s%s\n", start.Text(), end.Text(),
                    Interrupted() ? " (stopped)" : "");
    }
    // An interrupted preview has no error in result, yet it must not exit with success, so the
    // flag is asked again here.
    return Interrupted() ? ExitEngineError : ExitOk;
}

}  // namespace trell
