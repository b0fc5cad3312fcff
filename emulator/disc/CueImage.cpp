/*
 * Reads a CUE sheet and its files as one disc, and writes a disc back as a sheet with a single BIN
 * file. Opening goes in stages: the parser checks the text alone, then the named files are opened,
 * cut into pieces at the tracks' first indexes and laid end to end with generated silence. The
 * result is a list of segments for reading and a layout that describes the tracks. Reading then
 * only maps a span of bytes onto those segments, rebuilding sectors stored without their headers.
 * Functions that can fail report through a false, null or empty result and a message in `error`.
 */
#include "emulator/disc/CueImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "emulator/disc/FileSource.h"

namespace emu {

namespace {

std::string Upper(std::string s) {
    // The inner cast matters for bytes above 0x7F: a negative char passed to toupper is undefined
    // behaviour.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Splits a line into words; a double-quoted word may hold spaces.
bool SplitWords(const std::string& line, std::vector<std::string>& words) {
    words.clear();
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        if (i >= line.size())
            break;
        std::string w;
        // A quote counts only at the start of a word, and there is no escape for a quote inside.
        // `"a b"c` gives the two words `a b` and `c`, while `ab"c` stays one word with its quote.
        // `""` gives an empty word, so callers that need text must test for it.
        if (line[i] == '"') {
            size_t close = line.find('"', i + 1);
            if (close == std::string::npos)
                return false;
            w = line.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
                w += line[i++];
        }
        words.push_back(w);
    }
    return true;
}

// Accepts plain decimal digits only, so signs and blanks fail. The digit limit is what keeps the
// sum from overflowing. `value` may hold a partial result after a failure, so use it only when
// true is returned.
bool ParseNumber(const std::string& s, int maxDigits, int& value) {
    if (s.empty() || static_cast<int>(s.size()) > maxDigits)
        return false;
    value = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// Turns mm:ss:ff into blocks, 75 to a second: 02:03:04 gives (2 * 60 + 3) * 75 + 4 = 9229. Minutes
// may have three digits, and the largest result, 4499999 for 999:59:74, still fits. `blocks` is
// left alone on failure.
bool ParseMsf(const std::string& s, int32_t& blocks) {
    int m, sec, f;
    // Without a first colon the second search starts at npos and finds nothing either. A third
    // colon ends up in the last part, where ParseNumber refuses it.
    size_t a = s.find(':'), b = s.find(':', a == std::string::npos ? a : a + 1);
    if (a == std::string::npos || b == std::string::npos)
        return false;
    if (!ParseNumber(s.substr(0, a), 3, m) || !ParseNumber(s.substr(a + 1, b - a - 1), 2, sec) ||
        !ParseNumber(s.substr(b + 1), 2, f) || sec > 59 || f > 74)
        return false;
    blocks = (m * 60 + sec) * 75 + f;
    return true;
}

// The inverse of ParseMsf, with 4500 blocks to a minute: 9229 gives 9229 / 4500 = 2, 123 % 60 = 3
// and 9229 % 75 = 4, hence 02:03:04.
std::string Msf(int32_t blocks) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", blocks / 4500, (blocks / 75) % 60,
                  blocks % 75);
    return buf;
}

// WAVE and AIFF files hold sound only, no data sectors.
bool IsSoundFile(CueFileType type) {
    return type == CueFileType::Wave || type == CueFileType::Aiff;
}
// For messages only, where MOTOROLA files are called BIN as well.
std::string TypeName(CueFileType type) {
    return type == CueFileType::Aiff ? "AIFF" : type == CueFileType::Wave ? "WAVE" : "BIN";
}

// Callers test IsSoundFile first, so whatever is not AIFF here is WAVE.
std::string DataInSoundFile(CueFileType type) {
    return type == CueFileType::Aiff ? "a data track cannot be in an AIFF file"
                                     : "a data track cannot be in a WAVE file";
}

std::string TrackName(const CueTrack& t) {
    return "track " + std::to_string(t.number);
}

// A stretch of the disc: blocks from one file, or generated silence.
struct Segment {
    int32_t start = 0, blocks = 0;       // disc blocks
    // Not owned: it points at an object held by the image's `files_`, which must live as long as
    // the segments do.
    const FileSource* source = nullptr;  // null: silence
    int64_t offset = 0;                  // byte of the source where the stretch begins
    CueTrackMode mode = CueTrackMode::Audio;
    bool swap = false;  // big-endian samples (MOTOROLA audio)
};

// A raw sector around the user data of a Mode 1 (2048 bytes) or Mode 2 (2336 bytes) sector.
void BuildSector(CueTrackMode mode, int32_t block, const uint8_t* data, uint8_t* sector) {
    // `block` is the block on the disc, not the sector's place in its file, since a sector is
    // built for where it lies on the disc. For Mode 2 the 16 bytes in front and the 2336 stored
    // ones fill the 2352 of the raw sector exactly.
    if (mode == CueTrackMode::Mode1) {
        BuildMode1Sector(block, data, sector);
        return;
    }
    BuildSectorHeader(block, 2, sector);
    std::memcpy(sector + 16, data, 2336);
}

// The finished disc. It owns the open files that its segments point into, and nothing in it
// changes after construction, so ReadFrames can be const and keeps no position between calls.
class CueImage : public Disc {
  public:
    CueImage(std::string cuePath, DiscLayout layout, std::vector<std::unique_ptr<FileSource>> files,
             std::vector<Segment> segments)
        : cuePath_(std::move(cuePath)),
          layout_(std::move(layout)),
          files_(std::move(files)),
          segments_(std::move(segments)) {}

    const DiscLayout& Layout() const override { return layout_; }
    std::string Name() const override { return cuePath_; }

    // Clears the whole output, then copies in the overlap of the request with each segment that
    // has a source. The work is done in disc bytes, 4 to a frame, so a request may begin and end
    // anywhere inside a block. On failure `out` may be partly filled.
    bool ReadFrames(int64_t frame, uint32_t frames, uint8_t* out,
                    std::string& error) const override {
        // Silence wherever no file supplies the bytes: before block 0, from the lead-out on,
        // in generated gaps.
        std::memset(out, 0, static_cast<size_t>(frames) * 4);
        // A negative `frame` is allowed: segments start at block 0 or later, so the part before it
        // overlaps none and stays silent.
        const int64_t first = frame * 4, last = (frame + frames) * 4;
        for (const Segment& s : segments_) {
            const int64_t begin = static_cast<int64_t>(s.start) * kRawBlockBytes;
            const int64_t end = begin + static_cast<int64_t>(s.blocks) * kRawBlockBytes;
            const int64_t a = std::max(first, begin), b = std::min(last, end);
            // Generated silence needs no work, because the memset above has already supplied it.
            if (a >= b || !s.source)
                continue;
            uint8_t* dest = out + (a - first);
            // Sectors stored whole, audio and raw data alike, are copied straight from the file;
            // the shorter ones take the path below.
            if (CueSectorBytes(s.mode) == kRawBlockBytes) {
                const int64_t from = s.offset + (a - begin);
                // Decoded audio may end inside its last block: the rest is silence.
                const int64_t n = std::min(b - a, s.source->Bytes() - from);
                // `n` is zero or negative when the request lies wholly in the padding after the
                // end of decoded audio.
                if (n > 0 && !s.source->Read(from, static_cast<size_t>(n), dest, error))
                    return Failed(error);
                // Swapping in pairs from `dest[0]` is right because `a` is a multiple of 4: both
                // frame boundaries and block starts are, so a copy never begins in the middle of a
                // sample.
                if (s.swap)
                    for (int64_t i = 0; i + 1 < n; i += 2)
                        std::swap(dest[i], dest[i + 1]);
                continue;
            }
            const uint32_t size = CueSectorBytes(s.mode);
            uint8_t data[2352], sector[2352];
            // Each touched sector is read and rebuilt whole, then only the requested part is
            // copied. With a segment at block 0 and a request for bytes 2000 to 5000, block 0
            // gives 2000 to 2352, block 1 gives 2352 to 4704 and block 2 gives 4704 to 5000.
            for (int64_t block = a / kRawBlockBytes; block * kRawBlockBytes < b; ++block) {
                // The file holds only `size` bytes per sector, so the place in it is counted in
                // those and not in raw blocks.
                if (!s.source->Read(s.offset + (block - s.start) * size, size, data, error))
                    return Failed(error);
                BuildSector(s.mode, static_cast<int32_t>(block), data, sector);
                const int64_t x = std::max(a, block * kRawBlockBytes);
                const int64_t y = std::min(b, (block + 1) * kRawBlockBytes);
                std::memcpy(out + (x - first), sector + (x - block * kRawBlockBytes),
                            static_cast<size_t>(y - x));
            }
        }
        return true;
    }

  private:
    // Adds the sheet to a message from a file source, and returns false so that callers can return
    // the call itself.
    bool Failed(std::string& error) const {
        error += " (an image of " + cuePath_ + ")";
        return false;
    }

    std::string cuePath_;
    DiscLayout layout_;
    std::vector<std::unique_ptr<FileSource>> files_;
    std::vector<Segment> segments_;  // in disc order, not overlapping
};

// Matches without regard to case and leaves `mode` alone when the word is unknown. The number in a
// mode's name is the sector size in the file, which must agree with CueSectorBytes.
bool ParseMode(const std::string& word, CueTrackMode& mode) {
    static const struct {
        const char* name;
        CueTrackMode mode;
    } kModes[] = {{"AUDIO", CueTrackMode::Audio},
                  {"MODE1/2352", CueTrackMode::Mode1Raw},
                  {"MODE1/2048", CueTrackMode::Mode1},
                  {"MODE2/2352", CueTrackMode::Mode2Raw},
                  {"MODE2/2336", CueTrackMode::Mode2}};
    for (const auto& m : kModes)
        if (Upper(word) == m.name) {
            mode = m.mode;
            return true;
        }
    return false;
}

// The longest disc an image may describe.
constexpr int32_t kMaxBlocks = 100 * 60 * 75;

}  // namespace

// The bytes one sector takes in the file. ReadFrames compares this with kRawBlockBytes to decide
// whether a sector must be rebuilt, and OpenCueImage steps through the files by it, so a new mode
// with shorter sectors needs a case here and in BuildSector.
uint32_t CueSectorBytes(CueTrackMode mode) {
    switch (mode) {
        case CueTrackMode::Mode1:
            return 2048;
        case CueTrackMode::Mode2:
            return 2336;
        default:
            return kRawBlockBytes;
    }
}

// Reads the sheet in one pass without opening the files it names, so anything that depends on
// their lengths is checked later by OpenCueImage. The last entries of `sheet.files` and
// `sheet.tracks` serve as the current file and track. It stops at the first error, leaving `sheet`
// partly filled; `name` is used for messages only.
bool ParseCueSheet(const std::string& text, const std::string& name, CueSheet& sheet,
                   std::string& error) {
    sheet = CueSheet{};
    std::istringstream in(text);
    std::string line;
    std::vector<std::string> w;
    int lineNo = 0;
    // Given to each TRACK as it is read; REM SESSION changes it for the tracks that follow.
    int session = 1;
    // Starts as true so that the first FILE line does not complain about a file before it.
    bool fileHasIndex = true;   // the current FILE has had an INDEX line
    // Below every valid position, so the first INDEX of a file may be at 00:00:00.
    int32_t lastPosition = -1;  // in the current file
    auto fail = [&](const std::string& what) {
        error = name + " line " + std::to_string(lineNo) + ": " + what;
        return false;
    };
    // Whether the track read so far is whole; it is finished when the next TRACK or the end
    // comes.
    auto trackDone = [&]() {
        // No track yet counts as whole, which lets the first TRACK line through. It also means
        // that `track` is not null wherever this returns false.
        if (sheet.tracks.empty())
            return true;
        const CueTrack& t = sheet.tracks.back();
        for (const CueIndex& i : t.indexes)
            if (i.number == 1)
                return true;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        // getline leaves the carriage return of a CR LF line end in place.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A UTF-8 byte order mark would otherwise become part of the first word and make it an
        // unknown command.
        if (lineNo == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line.erase(0, 3);
        if (line.find('\0') != std::string::npos)
            return fail("not a text line");
        if (!SplitWords(line, w))
            return fail("unterminated quoted text");
        if (w.empty())
            continue;
        const std::string key = Upper(w[0]);
        // Looked up again for every line, because adding a track can move the vector's elements.
        CueTrack* track = sheet.tracks.empty() ? nullptr : &sheet.tracks.back();
        if (key == "REM") {
            // Other REM lines are plain remarks and are skipped.
            if (w.size() >= 2 && Upper(w[1]) == "SESSION") {
                int number;
                if (w.size() != 3 || !ParseNumber(w[2], 2, number) || number < 1)
                    return fail("REM SESSION needs a session number");
                if (number > 2)
                    return fail("session " + w[2] +
                                ": only discs of one or two sessions are supported");
                // Naming the current session again is accepted; only going back is an error.
                if (number < session)
                    return fail("REM SESSION " + w[2] + " goes back to an earlier session");
                if (number == 2 && session == 1 && sheet.tracks.empty())
                    return fail("REM SESSION 02 before any track of the first session");
                // A session change ends the track before it just as a TRACK line does, so that
                // track must already have its INDEX 01.
                if (!trackDone())
                    return fail(TrackName(*track) + " has no INDEX 01");
                session = number;
            }
            continue;
        }
        if (key == "SONGWRITER" || key == "CDTEXTFILE")
            continue;
        // Before the first TRACK the text belongs to the disc, afterwards to the current track.
        // Only the second word is kept, so a text with spaces has to be quoted, and a later line
        // replaces an earlier one.
        if (key == "TITLE" || key == "PERFORMER") {
            if (w.size() < 2)
                return fail(key + " needs a text");
            (key == "TITLE" ? (track ? track->title : sheet.title)
                            : (track ? track->performer : sheet.performer)) = w[1];
            continue;
        }
        if (key == "FLAGS") {
            if (!track)
                return fail("FLAGS before TRACK");
            // These are bits of the Q sub-channel's control field. The data bit, 0x04, has no flag
            // word, since the track mode says whether it is data. SCMS is accepted but sets no
            // bit. A second FLAGS line replaces the first.
            uint8_t flags = 0;
            for (size_t i = 1; i < w.size(); ++i) {
                std::string f = Upper(w[i]);
                if (f == "PRE")
                    flags |= 0x01;
                else if (f == "DCP")
                    flags |= 0x02;
                else if (f == "4CH")
                    flags |= 0x08;
                else if (f != "SCMS")
                    return fail("unknown flag '" + w[i] + "' (DCP, 4CH, PRE, SCMS)");
            }
            track->flags = flags;
        } else if (key == "ISRC") {
            if (!track)
                return fail("ISRC before TRACK");
            // Country and registrant (five letters or digits), year and number (seven digits):
            // what the Q sub-channel can carry.
            if (w.size() != 2 || w[1].size() != 12 ||
                !std::all_of(w[1].begin(), w[1].begin() + 5,
                             [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }) ||
                !std::all_of(w[1].begin() + 5, w[1].end(),
                             [](char c) { return c >= '0' && c <= '9'; }))
                return fail("ISRC needs 12 characters: 5 letters or digits, then 7 digits");
            track->isrc = Upper(w[1]);
        } else if (key == "CATALOG") {
            if (w.size() != 2 || w[1].size() != 13 ||
                !std::all_of(w[1].begin(), w[1].end(), [](char c) { return c >= '0' && c <= '9'; }))
                return fail("CATALOG needs a 13-digit number");
            sheet.catalogue = w[1];
        } else if (key == "FILE") {
            if (w.size() != 3 || w[1].empty())
                return fail("FILE needs a file name and a type");
            // Only INDEX lines place a file on the disc, so a file without one would be opened and
            // then appear nowhere.
            if (!fileHasIndex)
                return fail("the FILE before holds no INDEX");
            CueFile file{w[1], CueFileType::Binary, lineNo};
            const std::string type = Upper(w[2]);
            if (type == "MOTOROLA")
                file.type = CueFileType::Motorola;
            else if (type == "WAVE")
                file.type = CueFileType::Wave;
            else if (type == "AIFF")
                file.type = CueFileType::Aiff;
            else if (type != "BINARY")
                return fail("FILE type " + w[2] +
                            " is not supported (BINARY, MOTOROLA, AIFF, or WAVE for WAVE and "
                            "FLAC files)");
            sheet.files.push_back(file);
            fileHasIndex = false;
            // Positions count from the start of each file, so the order check starts afresh.
            lastPosition = -1;
        } else if (key == "TRACK") {
            if (sheet.files.empty())
                return fail("TRACK before FILE");
            int number;
            if (w.size() != 3 || !ParseNumber(w[1], 2, number) || number < 1 || number > 99)
                return fail("TRACK needs a number from 1 to 99 and a mode");
            // The first track may have any number from 1 to 99; after it they must rise by one.
            // Track numbers can therefore index the layout's title lists, but need not start at 1.
            if (track && number != track->number + 1)
                return fail("TRACK " + w[1] + " does not follow track " +
                            std::to_string(track->number));
            if (!trackDone())
                return fail(TrackName(*track) + " has no INDEX 01");
            CueTrack t;
            if (!ParseMode(w[2], t.mode))
                return fail("track mode " + w[2] +
                            " is not supported (AUDIO, MODE1/2352, MODE1/2048, MODE2/2352, "
                            "MODE2/2336)");
            // Covers a track that starts under a sound file. One that starts under a BIN file and
            // goes on into a sound file is caught at its INDEX line.
            if (t.mode != CueTrackMode::Audio && IsSoundFile(sheet.files.back().type))
                return fail(DataInSoundFile(sheet.files.back().type));
            t.number = static_cast<uint8_t>(number);
            t.line = lineNo;
            t.session = session;
            sheet.tracks.push_back(std::move(t));
        } else if (key == "INDEX") {
            if (!track)
                return fail("INDEX before TRACK");
            int index;
            int32_t pos;
            if (w.size() != 3 || !ParseNumber(w[1], 2, index) || index > 99)
                return fail("INDEX needs an index number and a position");
            if (!ParseMsf(w[2], pos))
                return fail("bad position '" + w[2] + "' (mm:ss:ff)");
            // Equal positions pass here, so INDEX 00 and INDEX 01 of one track may coincide.
            if (pos < lastPosition)
                return fail("INDEX position " + w[2] + " goes backwards");
            // A track starts with INDEX 00 or 01 and then counts up by one. If INDEX 02 comes
            // first, 1 is expected and the message says that INDEX 01 is due. After 00 and 01,
            // only 02 is accepted.
            const int expected =
                track->indexes.empty() ? (index == 0 ? 0 : 1) : track->indexes.back().number + 1;
            if (index != expected)
                return fail(index == 0
                                ? "INDEX 00 after INDEX 01"
                                : "INDEX " + w[1] + " where INDEX " + (expected < 10 ? "0" : "") +
                                      std::to_string(expected) + " is due");
            // `fileHasIndex` is false only for the first INDEX after a FILE line, the point where
            // a data track could pass into a sound file.
            if (!fileHasIndex && IsSoundFile(sheet.files.back().type) &&
                track->mode != CueTrackMode::Audio)
                return fail(DataInSoundFile(sheet.files.back().type));
            // Compares INDEX 01 of this track with that of the track before, as far as both lie in
            // the same file. Positions in different files cannot be compared until the disc is
            // laid out.
            if (index == 1 && sheet.tracks.size() > 1) {
                const CueTrack& before = sheet.tracks[sheet.tracks.size() - 2];
                for (const CueIndex& i : before.indexes)
                    if (i.number == 1 && i.file == sheet.files.size() - 1 && pos <= i.position)
                        return fail(TrackName(*track) +
                                    " has no length: it starts where the track before it does");
            }
            track->indexes.push_back({index, sheet.files.size() - 1, pos, lineNo});
            lastPosition = pos;
            fileHasIndex = true;
        } else if (key == "PREGAP" || key == "POSTGAP") {
            if (!track)
                return fail(key + " before TRACK");
            int32_t length;
            if (w.size() != 2 || !ParseMsf(w[1], length))
                return fail(key + " needs a length (mm:ss:ff)");
            if (key == "PREGAP") {
                // PREGAP silence is laid before the track's first file audio, so the line has to
                // come before any INDEX.
                if (!track->indexes.empty())
                    return fail("PREGAP after INDEX");
                track->pregap = length;
            } else {
                if (!trackDone())
                    return fail("POSTGAP before INDEX 01");
                track->postgap = length;
            }
        } else {
            return fail("unknown command '" + w[0] + "'");
        }
    }
    lineNo = 0;
    if (sheet.files.empty()) {
        error = name + ": no FILE line";
        return false;
    }
    if (sheet.tracks.empty()) {
        error = name + ": no TRACK";
        return false;
    }
    if (!trackDone()) {
        error = name + ": " + TrackName(sheet.tracks.back()) + " has no INDEX 01";
        return false;
    }
    // The FILE line check looks at the file before it, so the last file needs this one of its own.
    if (!fileHasIndex) {
        error = name + " line " + std::to_string(sheet.files.back().line) + ": FILE " +
                sheet.files.back().name + " holds no INDEX";
        return false;
    }
    return true;
}

namespace {

// Finds the file with the name's separators taken as they are. It returns a path even when nothing
// matches, so that opening it reports the name; an empty result means an ambiguous name, with
// `error` set.
std::string FindAsWritten(const std::string& cuePath, const std::string& name, std::string& error) {
    namespace fs = std::filesystem;
    const fs::path given(name);
    if (given.is_absolute())
        return name;
    fs::path folder = fs::path(cuePath).parent_path();
    // A sheet given as a bare file name has an empty parent path, which stands for the current
    // folder.
    if (folder.empty())
        folder = ".";
    std::error_code ec;
    if (fs::exists(folder / given, ec))
        return (folder / given).string();
    // Names with `..` are tried only as written; the search below goes downwards, one folder entry
    // at a time.
    for (const fs::path& part : given)
        if (part == "..")
            return (folder / given).string();
    // Sheets written on systems that ignore case: each part of the name is matched without
    // regard to case, and must match one entry only.
    fs::path found = folder;
    for (const fs::path& part : given) {
        // An exact match of a part wins over entries that differ from it in case, so those cause
        // no ambiguity.
        if (fs::exists(found / part, ec)) {
            found /= part;
            continue;
        }
        std::vector<std::string> matches;
        // With `ec` given, a folder that cannot be listed yields no entries instead of throwing,
        // and so ends as no match.
        for (const fs::directory_entry& e : fs::directory_iterator(found, ec)) {
            const std::string entry = e.path().filename().string();
            if (Upper(entry) == Upper(part.string()))
                matches.push_back(entry);
        }
        if (matches.size() > 1) {
            // Folder listings come in no fixed order; sorting makes the message name the same two
            // files each time.
            std::sort(matches.begin(), matches.end());
            error = "the file " + name + " named in " + cuePath + " could be " + matches[0] +
                    " or " + matches[1] + " in " + found.string();
            return "";
        }
        if (matches.empty())
            return (folder / given).string();
        found /= matches[0];
    }
    return found.string();
}

}  // namespace

// Tries the name as written first, so a file that really has a backslash in its name is found
// before the backslashes are read as separators. Like FindAsWritten, it returns an empty path only
// for an ambiguous name.
std::string FindCueFile(const std::string& cuePath, const std::string& name, std::string& error) {
    std::string path = FindAsWritten(cuePath, name, error);
    std::error_code ec;
    if (path.empty() || name.find('\\') == std::string::npos || std::filesystem::exists(path, ec))
        return path;
    // Windows rippers separate folders with backslashes. A drive letter or a leading backslash
    // names a place outside the sheet's folder, which is used only as given.
    std::string slashed = name;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    // `C:\music\a.bin` and `\music\a.bin` both stop here and keep the path as written.
    if (slashed[0] == '/' ||
        (slashed.size() > 1 && std::isalpha(static_cast<unsigned char>(slashed[0])) &&
         slashed[1] == ':'))
        return path;
    std::string other = FindAsWritten(cuePath, slashed, error);
    if (other.empty())
        return other;
    // When neither form exists, the path with the sheet's own spelling is returned, so the open
    // error shows what the sheet says.
    return std::filesystem::exists(other, ec) ? other : path;
}

namespace {

// Opens the file a FILE line names. A WAVE file may be a FLAC file under the WAVE type.
std::unique_ptr<FileSource> OpenSheetFile(const std::string& cuePath, const CueFile& file,
                                          std::string& error) {
    std::string path = FindCueFile(cuePath, file.name, error);
    if (path.empty())
        return nullptr;
    const std::string where = " (" + cuePath + " line " + std::to_string(file.line) + ")";
    // Every type is first opened as a plain file, so a missing file, a folder or a FIFO gives the
    // same kind of message for all of them. For BINARY and MOTOROLA this source is also the
    // result.
    std::unique_ptr<FileSource> source =
        OpenBinarySource(path, error, TypeName(file.type) + " file ");
    if (!source) {
        error += where;
        return nullptr;
    }
    if (file.type == CueFileType::Aiff) {
        // The AIFF reader opens the path itself, so this handle is closed first.
        source.reset();
        source = OpenAiffSource(path, error);
        if (!source)
            error += where;
        return source;
    }
    if (file.type != CueFileType::Wave)
        return source;
    // Stays zero for a file shorter than four bytes, which then matches no signature and is
    // refused below.
    uint8_t magic[4] = {};
    if (source->Bytes() >= 4 && !source->Read(0, 4, magic, error))
        return nullptr;
    source.reset();
    // The file's content decides, not its extension. In the MP3 hint, 0xFF followed by a byte with
    // its top three bits set is an MPEG audio frame header, such as FF FB.
    if (std::memcmp(magic, "fLaC", 4) == 0)
        source = OpenFlacSource(path, error);
    else if (std::memcmp(magic, "RIFF", 4) == 0)
        source = OpenWaveSource(path, error);
    else
        error =
            path + " is neither a WAVE nor a FLAC file" +
            (std::memcmp(magic, "ID3", 3) == 0 || (magic[0] == 0xFF && (magic[1] & 0xE0) == 0xE0)
                 ? " (it looks like MP3, which is not read)"
                 : "");
    if (!source)
        error += where;
    return source;
}

}  // namespace

std::shared_ptr<Disc> OpenCueImage(const std::string& cuePath, std::string& error) {
    // The sheet is opened as the files it names are: a FIFO or a device is refused, not waited on.
    std::unique_ptr<FileSource> sheetFile = OpenBinarySource(cuePath, error, "CUE file ");
    if (!sheetFile)
        return nullptr;
    // The text is read into memory whole, so its size is limited to 1 MiB.
    if (sheetFile->Bytes() > (1 << 20)) {
        error = "CUE file " + cuePath + " is too large to be a CUE sheet";
        return nullptr;
    }
    std::string text(static_cast<size_t>(sheetFile->Bytes()), '\0');
    if (!text.empty() &&
        !sheetFile->Read(0, text.size(), reinterpret_cast<uint8_t*>(text.data()), error))
        return nullptr;
    sheetFile.reset();
    CueSheet sheet;
    if (!ParseCueSheet(text, cuePath, sheet, error))
        return nullptr;
    // Kept in step with `sheet.files`, so a CueIndex's `file` indexes both.
    std::vector<std::unique_ptr<FileSource>> files;
    for (const CueFile& file : sheet.files) {
        files.push_back(OpenSheetFile(cuePath, file, error));
        if (!files.back())
            return nullptr;
    }

    // Each file is cut where a track's first index lies in it; the piece before a file's first
    // such cut belongs to the track of the file's first INDEX line.
    struct Piece {
        size_t file, track;
        int32_t from;  // sector in the file
    };
    // For one BIN with track 1 at sector 0 and track 2 with INDEX 00 at 1000 and INDEX 01 at 1150,
    // the pieces begin at 0 and 1000. A track that runs over two files gets a piece in each. Since
    // tracks and positions only go forward, a track has at most one piece per file.
    std::vector<Piece> pieces;
    for (size_t t = 0; t < sheet.tracks.size(); ++t)
        for (const CueIndex& i : sheet.tracks[t].indexes)
            if (pieces.empty() || pieces.back().file != i.file)
                pieces.push_back({i.file, t, 0});
            else if (pieces.back().track != t)
                pieces.push_back({i.file, t, i.position});

    auto at = [&](const CueTrack& t) {
        return cuePath + " line " + std::to_string(t.line) + ": " + TrackName(t);
    };
    std::vector<Segment> segments;
    std::vector<int32_t> pieceStart(pieces.size());  // disc block of each piece's first sector
    std::vector<int32_t> pieceEnd(pieces.size());    // sector in the file after each piece
    std::vector<int32_t> trackBegin(sheet.tracks.size(), 0);  // disc block where each begins
    int32_t block = 0;
    // Stays -1 when the sheet has only one session.
    int32_t firstSessionEnd = -1;
    int64_t offset = 0;  // byte in the piece's file
    // Moves `block` on and records a segment without a source; a length of zero adds none.
    // ReadFrames skips such segments, so their mode does not affect the bytes read.
    auto addSilence = [&](int32_t blocks, CueTrackMode mode) {
        if (blocks > 0)
            segments.push_back({block, blocks, nullptr, 0, mode, false});
        block += blocks;
    };
    // Lays out the pieces in sheet order. `block` is the next free disc block and `offset` the
    // next byte in the current file; both must move together with each piece.
    for (size_t p = 0; p < pieces.size(); ++p) {
        const Piece& piece = pieces[p];
        const CueTrack& track = sheet.tracks[piece.track];
        const FileSource& source = *files[piece.file];
        const uint32_t size = CueSectorBytes(track.mode);
        if (p == 0 || pieces[p - 1].file != piece.file)
            offset = 0;
        // False for the second file of a track, which continues without any gap.
        const bool trackBegins = p == 0 || pieces[p - 1].track != piece.track;
        if (trackBegins) {
            if (p > 0) {
                const CueTrack& before = sheet.tracks[pieces[p - 1].track];
                // The silence after a track belongs to its own session, so it goes in before the
                // first session's end is noted.
                addSilence(before.postgap, before.mode);
                if (before.session == 1 && track.session == 2) {
                    // The first session's lead-out, the second one's lead-in and its first
                    // track's pregap lie between the sessions, in no file.
                    firstSessionEnd = block;
                    addSilence(kSessionGapBlocks, track.mode);
                }
            }
            // Taken after the gap between sessions but before PREGAP, so the track's pregap counts
            // the second and not the first.
            trackBegin[piece.track] = block;
            addSilence(track.pregap, track.mode);
        }
        // Counted in the file's sectors, as INDEX positions are, and not in disc blocks.
        int32_t end;
        if (p + 1 < pieces.size() && pieces[p + 1].file == piece.file) {
            end = pieces[p + 1].from;
        } else {
            const int64_t left = source.Bytes() - offset;
            // A BIN must end on a sector boundary, whereas decoded audio may stop inside its last
            // block, which is padded with silence on reading.
            if (!source.Decoded() && left % size != 0) {
                error = cuePath + " line " + std::to_string(sheet.files[piece.file].line) +
                        ": BIN file " + sheet.files[piece.file].name + " is " +
                        std::to_string(source.Bytes()) + " bytes, not a whole number of " +
                        std::to_string(size) + "-byte sectors after " + TrackName(track) +
                        " begins";
                return nullptr;
            }
            // Sectors after the piece's start, rounded up for decoded audio; negative when the
            // pieces before already run past the file's end.
            const int64_t sectors =
                left >= 0 ? (left + size - 1) / size : -((-left + size - 1) / size);
            // The limit keeps a huge file from overflowing the 32-bit count, and one block over
            // the maximum is still enough to trigger the length error below. For decoded audio,
            // 5000 bytes left count as 3 sectors, and 3000 bytes past the end as -2.
            end = static_cast<int32_t>(std::min<int64_t>(sectors, kMaxBlocks + 1)) + piece.from;
        }
        // After this check every index of the track in this file lies inside the piece, which the
        // conversion to disc blocks relies on. It also refuses a track whose INDEX 01 is where the
        // next track's INDEX 00 cuts the file, since that leaves the track empty.
        for (const CueIndex& i : track.indexes)
            if (i.file == piece.file && i.position >= end) {
                const std::string limit =
                    p + 1 < pieces.size() && pieces[p + 1].file == piece.file
                        ? "where " + TrackName(sheet.tracks[pieces[p + 1].track]) + " begins"
                        : "at or beyond the end of " + sheet.files[piece.file].name;
                error = at(track) +
                        (i.number == 1 ? " starts at " + Msf(i.position)
                                       : " has INDEX " + std::to_string(i.number) + " at " +
                                             Msf(i.position)) +
                        ", " + limit + " (" + Msf(end) + ")";
                return nullptr;
            }
        pieceStart[p] = block;
        pieceEnd[p] = end;
        const int32_t blocks = end - piece.from;
        // Samples are swapped only for audio; data sectors in a MOTOROLA file are taken byte for
        // byte.
        if (blocks > 0)
            segments.push_back({block, blocks, &source, offset, track.mode,
                                sheet.files[piece.file].type == CueFileType::Motorola &&
                                    track.mode == CueTrackMode::Audio});
        // Bytes are added up piece by piece because sector sizes can change within a file. After
        // 1000 sectors of MODE1/2048 the next track begins at byte 2048000, not at 1000 * 2352.
        offset += static_cast<int64_t>(blocks) * size;
        block += blocks;
        // Checked after every piece, so that `block` cannot grow without limit over a long sheet.
        if (block > kMaxBlocks) {
            error = cuePath + ": the image is longer than 100 minutes";
            return nullptr;
        }
    }
    // The other postgaps are added when the next track begins; the last track has none after it.
    addSilence(sheet.tracks.back().postgap, sheet.tracks.back().mode);

    DiscLayout layout;
    layout.catalogue = sheet.catalogue;
    // Entry 0 is the disc's text and entry n that of track n, as BuildCdTextPacks expects.
    layout.titles.push_back(sheet.title);
    layout.performers.push_back(sheet.performer);
    for (size_t t = 0; t < sheet.tracks.size(); ++t) {
        const CueTrack& track = sheet.tracks[t];
        DiscTrack d;
        d.number = track.number;
        d.data = track.mode != CueTrackMode::Audio;
        d.flags = track.flags;
        d.session = static_cast<uint8_t>(track.session);
        // If the first track is number 5, entries 1 to 4 become empty strings.
        layout.titles.resize(d.number + 1u);
        layout.performers.resize(d.number + 1u);
        layout.titles[d.number] = track.title;
        layout.performers[d.number] = track.performer;
        for (const CueIndex& i : track.indexes) {
            int32_t where = 0;
            // Exactly one piece matches. If track 1 has a PREGAP of 150 blocks and track 2's piece
            // starts at sector 1000, that piece begins at block 1150, so INDEX 01 at sector 1150
            // lands on block 1150 + (1150 - 1000) = 1300. Track 2's pregap then comes to 1300 -
            // 1150 = 150.
            for (size_t p = 0; p < pieces.size(); ++p)
                if (pieces[p].track == t && i.file == pieces[p].file &&
                    i.position >= pieces[p].from && i.position < pieceEnd[p])
                    where = pieceStart[p] + (i.position - pieces[p].from);
            // INDEX 00 is not stored, as it shows only in the pregap length worked out below.
            if (i.number == 1)
                d.start = where;
            else if (i.number >= 2)
                d.indexes.push_back(where);
        }
        if (!layout.tracks.empty() && d.start <= layout.tracks.back().start) {
            error = at(track) + " has no length: it starts where the track before it does";
            return nullptr;
        }
        // Everything from where the track begins (its PREGAP, its INDEX 00, or file audio before
        // its INDEX 01) up to INDEX 01 is its pregap, as the sub-channel numbers it.
        d.pregap = std::max(0, d.start - trackBegin[t]);
        d.isrc = track.isrc;
        layout.tracks.push_back(d);
    }
    layout.leadOut = block;
    // The last postgap was added after the loop's own length check.
    if (block > kMaxBlocks) {
        error = cuePath + ": the image is longer than 100 minutes";
        return nullptr;
    }
    if (firstSessionEnd >= 0)
        layout.sessionLeadOuts.push_back(firstSessionEnd);
    // Moving the vector of files moves the pointers and not the sources, so the segments still
    // point at the right objects.
    return std::make_shared<CueImage>(cuePath, std::move(layout), std::move(files),
                                      std::move(segments));
}

// Builds the sheet text first, then writes the BIN and last the sheet. A disc that cannot be
// described is thus refused before any file is created, and a failed BIN leaves an existing sheet
// untouched. An existing BIN is overwritten.
bool WriteCueImage(const Disc& disc, const std::string& cuePath, std::string& error) {
    std::filesystem::path cue(cuePath);
    std::filesystem::path bin = cue;
    bin.replace_extension(".bin");
    // Both files would have the same name, and the sheet would replace the image.
    if (bin == cue) {
        error = "the image name " + cuePath + " must not end in .bin";
        return false;
    }
    const DiscLayout& layout = disc.Layout();
    if (layout.LastSession() > 2) {
        error = "a disc of more than two sessions cannot be written as a CUE image";
        return false;
    }
    // The recorded blocks of each session; the gap between them is in no file, and a reader
    // puts it back from REM SESSION 02 (with a PREGAP for any blocks beyond the usual gap).
    struct Range {
        int32_t from, to;
    };
    std::vector<Range> ranges = {{0, layout.SessionLeadOut(1)}};
    int32_t secondPregap = 0;
    if (const DiscTrack* second = layout.LastSession() == 2 ? layout.FirstTrackOf(2) : nullptr) {
        // What is left after the usual gap becomes a PREGAP line. If the second session starts 150
        // blocks later than the usual gap asks for, that is PREGAP 00:02:00, and reading the sheet
        // puts the track back on the same block.
        secondPregap = second->start - ranges[0].to - kSessionGapBlocks;
        if (secondPregap < 0) {
            error = "the second session of " + disc.Name() + " begins less than " +
                    std::to_string(kSessionGapBlocks) +
                    " blocks after the first one ends, which a CUE sheet cannot say";
            return false;
        }
        ranges.push_back({second->start, layout.leadOut});
    }
    std::string text;
    if (!layout.catalogue.empty())
        text += "CATALOG " + layout.catalogue + "\n";
    // Only the file name is written, so the pair can be moved to another folder together.
    text += "FILE \"" + bin.filename().string() + "\" BINARY\n";
    for (size_t i = 0; i < layout.tracks.size(); ++i) {
        const DiscTrack& t = layout.tracks[i];
        const bool opensSession2 = t.session == 2 && (i == 0 || layout.tracks[i - 1].session == 1);
        if (opensSession2)
            text += "REM SESSION 02\n";
        char line[64];
        // Data is labelled as raw because the BIN receives the full sectors that ReadFrames
        // delivers.
        std::snprintf(line, sizeof line, "  TRACK %02d %s\n", t.number,
                      t.data ? "MODE1/2352" : "AUDIO");
        text += line;
        // The mask 0x0B is 0x01 + 0x02 + 0x08, the flags that have a word in a sheet; without it a
        // FLAGS line could come out with no words.
        if (t.flags & 0x0B)
            text += std::string("    FLAGS") + ((t.flags & 0x02) ? " DCP" : "") +
                    ((t.flags & 0x08) ? " 4CH" : "") + ((t.flags & 0x01) ? " PRE" : "") + "\n";
        if (t.isrc.size() == 12)
            text += "    ISRC " + t.isrc + "\n";
        if (opensSession2 && secondPregap > 0)
            text += "    PREGAP " + Msf(secondPregap) + "\n";
        // A block's place in the BIN, which holds the sessions' recorded blocks one after the
        // other.
        auto position = [&](int32_t b) {
            // With 10000 blocks in the first session and the second starting at block 22000, block
            // 22100 is at 10000 + 100 = 10100 in the BIN.
            return t.session == 2 ? ranges[0].to + (b - ranges[1].from) : b;
        };
        // The pregap as INDEX 00 (track 1's: the audio before its start, from the disc's start;
        // the second session's first track has its gap before it, in no file).
        const int32_t pregapStart =
            i == 0 ? 0 : std::max(t.start - t.pregap, layout.tracks[i - 1].start + 1);
        // INDEX 00 is kept at least one block after the previous track's start, or that track
        // would have no length when read back. With starts at 900 and 1000 and a pregap of 150, it
        // goes to 901 and not 850. Without a pregap the two places are equal and no line is
        // written.
        if (!opensSession2 && pregapStart < t.start)
            text += "    INDEX 00 " + Msf(position(pregapStart)) + "\n";
        text += "    INDEX 01 " + Msf(position(t.start)) + "\n";
        // These entries start at INDEX 02, and index numbers end at 99, which leaves room for 98.
        for (size_t k = 0; k < t.indexes.size() && k < 98; ++k) {
            char index[32];
            std::snprintf(index, sizeof index, "    INDEX %02zu ", k + 2);
            text += index + Msf(position(t.indexes[k])) + "\n";
        }
    }
    std::ofstream out(bin, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = "cannot create " + bin.string() + ": " + std::strerror(errno);
        return false;
    }
    constexpr uint32_t kChunk = 64;  // blocks per write
    std::vector<uint8_t> buf(kChunk * kRawBlockBytes);
    for (const Range& r : ranges)
        for (int32_t b = r.from; b < r.to; b += kChunk) {
            // The last write of a range may be shorter: 150 blocks go out as 64, 64 and 22.
            uint32_t n = static_cast<uint32_t>(std::min<int32_t>(kChunk, r.to - b));
            if (!disc.ReadFrames(static_cast<int64_t>(b) * kFramesPerBlock, n * kFramesPerBlock,
                                 buf.data(), error))
                return false;
            out.write(reinterpret_cast<const char*>(buf.data()),
                      static_cast<std::streamsize>(n) * kRawBlockBytes);
            if (!out) {
                error = "cannot write " + bin.string() + ": " + std::strerror(errno);
                return false;
            }
        }
    // Closing flushes what is still buffered, so an error such as a full disk may show only now.
    out.close();
    if (!out) {
        error = "cannot write " + bin.string() + ": " + std::strerror(errno);
        return false;
    }
    // Binary mode keeps the line ends as written. The stream is tested once after closing, which
    // covers the open, the write and the flush together.
    std::ofstream c(cue, std::ios::binary | std::ios::trunc);
    c << text;
    c.close();
    if (!c) {
        error = "cannot write " + cue.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace emu
