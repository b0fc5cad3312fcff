/*
 * Builds the text of a rip's log from the finished plan and result, and signs it. ZylRipLogText
 * walks both from top to bottom: settings, table of contents, disc IDs, data tracks, audio tracks,
 * notes and the overall verdict. Each line goes into a CZylRipLog, whose Finish hashes what was
 * gathered and appends the digest line. Since the digest covers the exact bytes, everything the
 * log is to say must be in the result before the text is made. Nothing is written to disk here.
 */
#include "engine/rip/RipLog.h"

#include <openssl/evp.h>

#include <cstdio>

#include "engine/disc/CDTime.h"
#include "engine/disc/CDToc.h"
#include "engine/rip/Rip.h"
#include "engine/rip/RipText.h"

// Gives an empty string when the digest cannot be computed.
std::string ZylSha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr)) {
        return std::string();
    }
    std::string hex;
    // Two digits and the terminating NUL.
    char two[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

// The digest line is added to a copy and m_text stays as it is, so calling this twice gives the
// same text, and the digest never covers itself.
std::string CZylRipLog::Finish() const {
    return m_text + "SHA-256 " + ZylSha256Hex(m_text) + "\n";
}

namespace {

std::string Hex8(uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// A length in blocks as MM:SS:FF.
std::string Length(uint32_t blocks) {
    // A second has 75 blocks and a minute 4500. 20000 blocks give 4 minutes, 266 % 60 = 26 seconds
    // and 50 blocks: "04:26:50".
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", blocks / 4500, blocks / 75 % 60,
                  blocks % 75);
    return text;
}

// to_string writes the minus sign itself, so only a positive offset needs a sign added; zero stays
// a bare "0".
std::string Offset(int32_t frames) {
    return (frames > 0 ? "+" : "") + std::to_string(frames);
}

void TableOfContents(CZylRipLog& log, const CCDToc& toc) {
    log.Line("Table of contents:");
    log.Line("  Track  Start     Length    Start block  End block  Kind");
    for (int n = toc.FirstTrack(); n <= toc.LastTrack(); ++n) {
        const auto t = static_cast<uint8_t>(n);
        const uint32_t start = toc.TrackBlock(t);
        const uint32_t end = toc.TrackEndBlock(t);
        char line[96];
        // The end from the table is exclusive, while the column shows the last block inside the
        // track: start 0 and end 20000 print as 0 and 19999. When the end is not above the start,
        // the length is zero and the start is repeated, which keeps the unsigned subtractions from
        // wrapping.
        std::snprintf(line, sizeof line, "  %5d  %s  %s  %11u  %9u  %s", n,
                      ZylBlockTime(start).c_str(), Length(end > start ? end - start : 0).c_str(),
                      start, end > start ? end - 1 : start, toc.IsDataTrack(t) ? "data" : "audio");
        log.Line(line);
    }
    // The table gives the lead-out's start as that of the track after the last.
    const uint32_t leadOut = toc.TrackBlock(static_cast<uint8_t>(toc.LastTrack() + 1));
    log.Line("  Lead-out  " + ZylBlockTime(leadOut) + "  (block " + std::to_string(leadOut) + ")");
}

// There is no default label, so a compiler that checks enum switches can point out a state added
// later.
const char* StateText(ZylTrackState state) {
    switch (state) {
        case ZylTrackState::Copied:
            return "copied";
        case ZylTrackState::Failed:
            return "failed";
        case ZylTrackState::Stopped:
            return "stopped";
        case ZylTrackState::NotCopied:
            break;
    }
    return "not copied";
}

}  // namespace

// The result must hold one entry for each audio track of the plan: at() throws std::out_of_range
// otherwise. A shorter list of data track results is accepted, and the tracks beyond it are logged
// as not copied, without a reason.
std::string ZylRipLogText(const ZylRipPlan& plan, const ZylRipResult& result) {
    CZylRipLog log;
    log.Line(plan.program + " rip log");
    log.Line("Date: " + result.date);
    log.Line();
    log.Line("Drive: " + plan.driveIdentity + " (model " + plan.driveModel + ")");
    log.Line("Read offset correction: " + Offset(plan.readOffset) + " sample frames (" +
             plan.readOffsetSource + ")");
    log.Line(std::string("Overlapping reads: ") +
             (plan.overlap ? "on, with the first-read check" : "off"));
    log.Line(std::string("Second reading: ") + (plan.verify ? "on" : "off"));
    log.Line("Output: " + plan.typeName + ", 44100 Hz 16-bit stereo, the disc's audio unchanged" +
             (plan.encoder.empty() ? std::string() : "; " + plan.encoder));
    log.Line();
    TableOfContents(log, plan.toc);
    log.Line();
    log.Line("MusicBrainz disc ID: " +
             (plan.ids.musicBrainz.empty() ? std::string("none") : plan.ids.musicBrainz));
    log.Line("freedb ID: " + plan.ids.freedb);
    // The track count is three decimal digits and the IDs are eight hex digits each, so a disc
    // with 12 tracks starts with "012-".
    char ar[64];
    std::snprintf(ar, sizeof ar, "%03u-%08x-%08x-%08x", plan.ids.arTracks, plan.ids.arId1,
                  plan.ids.arId2, plan.ids.arCddb);
    log.Line("AccurateRip disc ID: " + std::string(ar));
    for (const std::string& note : plan.ids.notes) {
        log.Line("Note: " + note);
    }
    // The pointer is tested before its first character is read; a null or empty number leaves the
    // line out.
    if (plan.toc.GetUpcId() != nullptr && plan.toc.GetUpcId()[0] != '\0') {
        log.Line("Catalogue number: " + std::string(plan.toc.GetUpcId()));
    }
    if (!plan.discTitle.empty()) {
        log.Line("Disc title: " + plan.discTitle);
    }
    if (!plan.discPerformer.empty()) {
        log.Line("Disc performer: " + plan.discPerformer);
    }
    for (size_t k = 0; k < plan.dataTracks.size(); ++k) {
        const ZylRipDataTrackPlan& d = plan.dataTracks[k];
        log.Line();
        log.Line("Track " + ZylTwoDigits(d.number) + " (data): " + ZylBlockTime(d.start) + " - " +
                 ZylBlockTime(d.end) + " (blocks " + std::to_string(d.start) + " to " +
                 std::to_string(d.end - 1) + ")");
        log.Line("  File: " + d.file + " (the 2048-byte user data of each block)");
        if (k < result.dataTracks.size() && result.dataTracks[k].copied) {
            log.Line("  CRC-32: " + Hex8(result.dataTracks[k].crc));
        } else {
            log.Line("  Not copied: " +
                     (k < result.dataTracks.size() ? result.dataTracks[k].reason : std::string()));
        }
    }
    for (size_t i = 0; i < plan.tracks.size(); ++i) {
        const ZylRipTrackPlan& t = plan.tracks[i];
        const ZylRipTrackResult& r = result.tracks.at(i);
        log.Line();
        log.Line("Track " + ZylTwoDigits(t.number) + ": " + ZylBlockTime(t.start) + " - " +
                 ZylBlockTime(t.end) + " (blocks " + std::to_string(t.start) + " to " +
                 std::to_string(t.end - 1) + ")");
        log.Line("  File: " + t.file);
        // The plan falls back to the disc's performer for a track without its own, so the line
        // appears only where it tells something new.
        if (!t.performer.empty() && t.performer != plan.discPerformer) {
            log.Line("  Performer: " + t.performer);
        }
        log.Line(std::string("  Pre-emphasis: ") + (t.preEmphasis ? "yes" : "no"));
        // A track that was not copied ends here, as the checksum, speed and verdict lines below
        // describe a completed copy.
        if (r.state != ZylTrackState::Copied) {
            log.Line("  Not copied (" + std::string(StateText(r.state)) + "): " + r.reason);
            continue;
        }
        // The track was still copied and checked, so its checksums and verdict follow as usual.
        if (r.fate == ZylFileFate::KeptEarlier) {
            log.Line("  Not kept: an earlier file has its name, and this rip is incomplete");
        }
        log.Line("  Copy CRC-32: " + Hex8(r.copy.crc));
        if (plan.verify) {
            log.Line("  Test CRC-32: " + Hex8(r.test.crc) +
                     (r.copiesAgree ? "" : " (the copies differ)") +
                     (r.rereads ? ", read again " + std::to_string(r.rereads) + " times" : ""));
        }
        log.Line("  CRC-32 without zero samples: " + Hex8(r.copy.crcNonZero));
        // First and last go by position among the plan's audio tracks, not by track number: after
        // a data track 1, audio track 2 is the first.
        const bool first = i == 0;
        const bool last = i + 1 == plan.tracks.size();
        // A response was given but the track could not be checked against it. The track at the
        // disc's start is named as such, and a disc's single track, being both first and last,
        // also takes that wording.
        if (plan.accurateRip != nullptr && !r.arChecked) {
            log.Line("  AccurateRip v1: " + Hex8(r.copy.arV1) + "  v2: " + Hex8(r.copy.arV2) +
                     " (none: the track is no longer than the five blocks AccurateRip leaves out" +
                     (first ? " at the disc's start)" : " at the disc's end)"));
        } else if (plan.accurateRip == nullptr &&
                   ((first && r.copy.frames <= CTrackChecksums::kFirstTrackSkip) ||
                    (last && r.copy.frames <= CTrackChecksums::kLastTrackSkip))) {
            log.Line("  AccurateRip v1: " + Hex8(r.copy.arV1) + "  v2: " + Hex8(r.copy.arV2) +
                     " (none: the track is no longer than the five blocks AccurateRip leaves out)");
        } else {
            log.Line("  AccurateRip v1: " + Hex8(r.copy.arV1) + "  v2: " + Hex8(r.copy.arV2));
        }
        char peak[48];
        // The peak is a magnitude up to 32768, that of the lowest 16-bit sample, so 16384 prints
        // as 50.0 % and 32768 as 100.0 %.
        std::snprintf(peak, sizeof peak, "  Peak level: %.1f %%", 100.0 * r.peak / 32768.0);
        log.Line(peak);
        char speed[48];
        // Playing time divided by reading time: 13500 blocks last 180 seconds, and read in 9
        // seconds they give 20.0x. A reading time of zero prints 0.0x instead of dividing by it.
        const double seconds = (t.end - t.start) / 75.0;
        std::snprintf(speed, sizeof speed, "  Extraction speed: %.1fx",
                      r.seconds > 0 ? seconds / r.seconds : 0.0);
        log.Line(speed);
        log.Line("  Reads: " + std::to_string(r.stats.reads) +
                 ", retries: " + std::to_string(r.stats.failed) +
                 ", re-synchronisation misses: " + std::to_string(r.stats.misses));
        if (plan.overlap) {
            std::string check = "  First-read check: " + std::to_string(r.checkReads) +
                                (r.checkReads == 1 ? " extra read, " : " extra reads, ");
            if (r.unconfirmed.empty()) {
                check += "every piece confirmed";
            } else {
                check += "pieces unconfirmed at";
                for (size_t k = 0; k < r.unconfirmed.size(); ++k) {
                    check += (k ? ", " : " ") + ZylBlockTime(r.unconfirmed[k]);
                }
            }
            log.Line(check);
        }
        // The missing response is tested first, because arChecked is false in that case too and
        // would wrongly blame the track's length.
        log.Line("  AccurateRip: " +
                 (plan.accurateRip == nullptr ? std::string("not checked (no response given)")
                  : r.arChecked               ? ZylArVerdictText(r.ar)
                                : std::string("not checked (the track is too short)")));
        log.Line(std::string("  Verdict: ") + ZylRipVerdictText(r.verdict));
    }
    log.Line();
    for (const std::string& problem : result.problems) {
        log.Line("Note: " + problem);
    }
    // The overall verdict is the last line before the digest, so notes and verdict are both
    // covered by it.
    log.Line("Verdict: " + result.VerdictText());
    return log.Finish();
}
