// demo DIR: Trell's main job on a machine without a CD drive. An emulated drive with the built-in
// demo disc, which misplaces a share of its reads as real drives do, is read with overlapping
// re-synchronised reads and the first-read check; its tracks go into DIR in every format and in
// several conversions, and a list file of two ranges is saved into numbered files. A table of
// what was written ends the run. The files hold exactly the disc's audio (converted).
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "cli/Commands.h"
#include "cli/Progress.h"
#include "cli/Save.h"
#include "engine/drives/FirstReadCheck.h"
#include "engine/lists/ListFile.h"
#include "engine/lists/NumberedName.h"

namespace trell {

namespace {

// The drive the demo reads: a Sony model holding the demo disc that misplaces a fifth of its
// reads by up to eight blocks and, independently, a fifth by up to 300 sample frames, repeatably.
constexpr const char* kDemoDrive =
    "sony561:demo,jitter=8,jitter-rate=0.2,shift=300,shift-rate=0.2,seed=3";

struct Plan {
    const char* name;  // file name in DIR
    ZylFileType type;
    MixType mix;
    uint32_t rate;
    uint16_t bits;
    uint16_t amplify;
    bool trim;
};

// One entry per audio track, in disc order.
constexpr Plan kPlans[] = {
    {"track01.flac", FileTypeFlac, MixStereo, 44100, 16, 100, false},
    {"track02.aif", FileTypeAiff, MixStereo, 44100, 16, 100, false},
    {"track03-louder-trimmed.voc", FileTypeVoc, MixMono, 22050, 16, 400, true},
    {"track04.mov", FileTypeQTMovie, MixStereo, 44100, 16, 100, false},
    {"track05.raw", FileTypeRaw, MixStereo, 44100, 16, 100, false},
    {"track06-left-11k-8bit.wav", FileTypeWave, MixMonoLeft, 11025, 8, 100, false},
    {"track07-right-22k.aif", FileTypeAiff, MixMonoRight, 22050, 8, 100, false},
};

struct Row {
    SaveResult saved;
    std::string range;
};

std::string SizeText(uintmax_t bytes) {
    char text[32];
    if (bytes >= 10u << 20) {
        std::snprintf(text, sizeof text, "%.1f MB", bytes / 1048576.0);
    } else {
        std::snprintf(text, sizeof text, "%.0f KB", bytes / 1024.0);
    }
    return text;
}

void PrintTable(const std::filesystem::path& dir, const std::vector<Row>& rows) {
    std::vector<std::vector<std::string>> cells;
    for (const Row& r : rows) {
        cells.push_back({std::filesystem::path(r.saved.path).filename().string(), r.saved.type,
                         r.saved.format, r.range, r.saved.duration,
                         SizeText(r.saved.size) + (r.saved.stopped ? " (stopped)" : "")});
    }
    const std::vector<std::string> titles = {"File", "Type", "Format", "Range", "Duration", "Size"};
    const bool rightAligned[] = {false, false, false, false, true, true};
    std::vector<size_t> width(titles.size());
    for (size_t c = 0; c < titles.size(); ++c) {
        width[c] = titles[c].size();
        for (const auto& row : cells) {
            width[c] = std::max(width[c], row[c].size());
        }
    }
    auto print = [&](const std::vector<std::string>& row) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) {
            const std::string pad(width[c] - row[c].size(), ' ');
            line += (c ? "  " : "") + (rightAligned[c] ? pad + row[c] : row[c] + pad);
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        std::printf("%s\n", line.c_str());
    };
    std::printf("\nSaved into %s:\n\n", dir.c_str());
    print(titles);
    for (const auto& row : cells) {
        print(row);
    }
}

}  // namespace

int RunDemo(const Options& given) {
    const std::filesystem::path dir = given.operands[0];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        Complain("cannot make the folder '" + dir.string() + "': " + ec.message());
        return ExitEngineError;
    }

    // The demo drive comes after any other drive, real or emulated: the last one listed.
    Options options = given;
    options.emulate.push_back(kDemoDrive);
    Session session(options);
    if (int rc = session.Open(true, true)) {
        return rc;
    }
    const CCDToc& toc = session.Toc();
    if (!options.quiet) {
        std::printf("Drive %d: %s, emulated as \"%s\"\n", session.DriveIndex(),
                    Identity(session.Drives()[session.DriveIndex()]).c_str(), kDemoDrive);
        std::printf(
            "Disc: %d audio tracks, lead-out %s. The drive misplaces a fifth of its reads\n"
            "by up to 8 blocks and a fifth by up to 300 sample frames; each read overlaps the\n"
            "one before and is re-synchronised onto it, and the first piece of every range is\n"
            "read again until three reads agree where it lies.\n",
            toc.NumAudioTracks(), toc.TrackTime(static_cast<uint8_t>(toc.LastTrack() + 1))->Text());
        std::fflush(stdout);
    }

    std::vector<Row> rows;
    int status = ExitOk;
    auto save = [&](const CCDTime& start, const CCDTime& end, ZylFileType type,
                    const FormatArg& format, const std::string& path, const std::string& range) {
        Row row;
        row.range = range;
        const CZylErr err =
            SaveRange(session, start, end, type, format, path, !options.quiet, row.saved);
        if (!row.saved.path.empty()) {
            rows.push_back(row);
        }
        if (err) {
            status = session.Fail(err);
        } else if (row.saved.stopped) {
            status = ExitEngineError;
        }
    };

    size_t plan = 0;
    for (int t = toc.FirstTrack(); t <= toc.LastTrack() && plan < std::size(kPlans); ++t) {
        if (!toc.IsAudioTrack(static_cast<uint8_t>(t)) || Interrupted()) {
            continue;
        }
        const Plan& p = kPlans[plan++];
        FormatArg format;
        format.mix = p.mix;
        format.rate = p.rate;
        format.bits = p.bits;
        format.amplify = p.amplify;
        format.trim = p.trim;
        const CCDTime& start = *toc.TrackTime(static_cast<uint8_t>(t));
        const CCDTime& end = *toc.TrackTime(static_cast<uint8_t>(t + 1));
        save(start, end, p.type, format, (dir / p.name).string(), "track " + std::to_string(t));
    }

    // A list of two ranges, written as a list file, read back and saved into numbered files.
    const uint8_t firstAudio = toc.FirstAudioTrack();
    if (firstAudio != 0 && !Interrupted()) {
        CCDTimeList list;
        CCDTime tenSeconds;
        tenSeconds.SetTime(0, 10, 0);
        const CCDTime a = *toc.TrackTime(firstAudio);
        const CCDTime b = a + tenSeconds;
        const CCDTime c = *toc.TrackTime(static_cast<uint8_t>(toc.LastTrack() + 1)) - tenSeconds;
        const CCDTime d = *toc.TrackTime(static_cast<uint8_t>(toc.LastTrack() + 1));
        list.AddToList(&a, &b);
        list.AddToList(&c, &d);
        const std::string listPath = (dir / "demo.vur").string();
        CCDTimeList back;
        if (CZylErr err = WriteListFile(listPath.c_str(), list)) {
            status = session.Fail(err);
        } else if (CZylErr readErr = ReadListFile(listPath.c_str(), back)) {
            status = session.Fail(readErr);
        }
        FormatArg format;
        for (uint16_t i = 0; i < back.GetListSize() && !Interrupted(); ++i) {
            const CCDTime* start = nullptr;
            const CCDTime* stop = nullptr;
            back.GetAt(i, start, stop);
            save(*start, *stop, FileTypeWave, format,
                 NumberedFileName((dir / "demo.wav").string(), i),
                 std::string("demo.vur ") + start->Text() + "-" + stop->Text());
        }
    }

    PrintTable(dir, rows);
    if (!options.quiet) {
        const CFirstReadCheck& check = session.Drive().FirstReadCheck();
        std::printf(
            "\nFirst-read check: %u extra reads; %s.\n", check.ExtraReads(),
            check.Unconfirmed() == 0
                ? "every first piece confirmed"
                : (std::to_string(check.Unconfirmed()) + " first pieces unconfirmed").c_str());
    }
    return status;
}

}  // namespace trell
