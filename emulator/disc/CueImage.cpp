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

namespace emu {

namespace {

std::string Upper(std::string s) {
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

bool ParseMsf(const std::string& s, int32_t& blocks) {
    int m, sec, f;
    size_t a = s.find(':'), b = s.find(':', a == std::string::npos ? a : a + 1);
    if (a == std::string::npos || b == std::string::npos)
        return false;
    if (!ParseNumber(s.substr(0, a), 3, m) || !ParseNumber(s.substr(a + 1, b - a - 1), 2, sec) ||
        !ParseNumber(s.substr(b + 1), 2, f) || sec > 59 || f > 74)
        return false;
    blocks = (m * 60 + sec) * 75 + f;
    return true;
}

std::string Msf(int32_t blocks) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", blocks / 4500, (blocks / 75) % 60,
                  blocks % 75);
    return buf;
}

class CueImage : public Disc {
  public:
    CueImage(std::string cuePath, DiscLayout layout, int fd)
        : cuePath_(std::move(cuePath)), layout_(std::move(layout)), fd_(fd) {}
    ~CueImage() override { ::close(fd_); }

    const DiscLayout& Layout() const override { return layout_; }
    std::string Name() const override { return cuePath_; }

    bool ReadFrames(int64_t frame, uint32_t frames, uint8_t* out,
                    std::string& error) const override {
        const int64_t end = static_cast<int64_t>(layout_.leadOut) * kFramesPerBlock;
        int64_t first = std::clamp<int64_t>(frame, 0, end);
        int64_t last = std::clamp<int64_t>(frame + frames, 0, end);
        // Zeros before the disc's start and from the lead-out on (all of it when the whole
        // request lies past the lead-out, as a drive misplacing a read near it may ask).
        size_t before = static_cast<size_t>(std::clamp<int64_t>(first - frame, 0, frames)) * 4;
        size_t inside = static_cast<size_t>(last - first) * 4;
        std::memset(out, 0, before);
        std::memset(out + before + inside, 0, static_cast<size_t>(frames) * 4 - before - inside);
        size_t done = 0;
        while (done < inside) {
            ssize_t n = ::pread(fd_, out + before + done, inside - done,
                                static_cast<off_t>(first * 4 + static_cast<int64_t>(done)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error = "cannot read the BIN file of " + cuePath_ + ": " +
                        (n < 0 ? std::strerror(errno) : "it became shorter");
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return true;
    }

  private:
    std::string cuePath_;
    DiscLayout layout_;
    int fd_;
};

}  // namespace

bool ParseCueSheet(const std::string& text, const std::string& name, CueSheet& sheet,
                   std::string& error) {
    sheet = CueSheet{};
    std::istringstream in(text);
    std::string line;
    std::vector<std::string> w;
    int lineNo = 0;
    bool haveFile = false, haveIndex1 = true;
    int32_t lastPosition = -1;
    auto fail = [&](const std::string& what) {
        error = name + " line " + std::to_string(lineNo) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (lineNo == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line.erase(0, 3);
        if (line.find('\0') != std::string::npos)
            return fail("not a text line");
        if (!SplitWords(line, w))
            return fail("unterminated quoted text");
        if (w.empty())
            continue;
        std::string key = Upper(w[0]);
        if (key == "REM" || key == "TITLE" || key == "PERFORMER" || key == "SONGWRITER" ||
            key == "ISRC" || key == "CDTEXTFILE")
            continue;
        if (key == "FLAGS") {
            if (sheet.layout.tracks.empty())
                return fail("FLAGS before TRACK");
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
            sheet.layout.tracks.back().flags = flags;
            continue;
        }
        if (key == "CATALOG") {
            if (w.size() != 2 || w[1].size() != 13 ||
                !std::all_of(w[1].begin(), w[1].end(), [](char c) { return c >= '0' && c <= '9'; }))
                return fail("CATALOG needs a 13-digit number");
            sheet.layout.catalogue = w[1];
        } else if (key == "FILE") {
            if (haveFile)
                return fail("a second FILE: only images with one BIN file are supported");
            if (w.size() != 3 || w[1].empty())
                return fail("FILE needs a file name and a type");
            if (Upper(w[2]) != "BINARY")
                return fail("FILE type " + w[2] + " is not supported (only BINARY)");
            sheet.binFile = w[1];
            haveFile = true;
        } else if (key == "TRACK") {
            if (!haveFile)
                return fail("TRACK before FILE");
            int number;
            if (w.size() != 3 || !ParseNumber(w[1], 2, number) || number < 1 || number > 99)
                return fail("TRACK needs a number from 1 to 99 and a mode");
            if (!sheet.layout.tracks.empty() && number != sheet.layout.tracks.back().number + 1)
                return fail("TRACK " + w[1] + " does not follow track " +
                            std::to_string(sheet.layout.tracks.back().number));
            if (!haveIndex1)
                return fail("track " + std::to_string(sheet.layout.tracks.back().number) +
                            " has no INDEX 01");
            std::string mode = Upper(w[2]);
            if (mode != "AUDIO" && mode != "MODE1/2352")
                return fail("track mode " + w[2] + " is not supported (AUDIO or MODE1/2352)");
            sheet.layout.tracks.push_back({static_cast<uint8_t>(number), -1, mode != "AUDIO"});
            haveIndex1 = false;
        } else if (key == "INDEX") {
            if (sheet.layout.tracks.empty())
                return fail("INDEX before TRACK");
            int index;
            int32_t pos;
            if (w.size() != 3 || !ParseNumber(w[1], 2, index) || index > 99)
                return fail("INDEX needs an index number and a position");
            if (!ParseMsf(w[2], pos))
                return fail("bad position '" + w[2] + "' (mm:ss:ff)");
            if (pos < lastPosition)
                return fail("INDEX position " + w[2] + " goes backwards");
            lastPosition = pos;
            if (index == 1) {
                if (haveIndex1)
                    return fail("a second INDEX 01 in one track");
                size_t count = sheet.layout.tracks.size();
                if (count > 1 && pos <= sheet.layout.tracks[count - 2].start)
                    return fail("track " + std::to_string(sheet.layout.tracks.back().number) +
                                " has no length: it starts where the track before it does");
                sheet.layout.tracks.back().start = pos;
                haveIndex1 = true;
            } else if (index == 0 && haveIndex1) {
                return fail("INDEX 00 after INDEX 01");
            }
        } else if (key == "PREGAP" || key == "POSTGAP") {
            return fail(key + " is not supported: the gap must be recorded in the BIN file");
        } else {
            return fail("unknown command '" + w[0] + "'");
        }
    }
    lineNo = 0;
    if (!haveFile) {
        error = name + ": no FILE line";
        return false;
    }
    if (sheet.layout.tracks.empty()) {
        error = name + ": no TRACK";
        return false;
    }
    if (!haveIndex1) {
        error = name + ": track " + std::to_string(sheet.layout.tracks.back().number) +
                " has no INDEX 01";
        return false;
    }
    return true;
}

std::shared_ptr<Disc> OpenCueImage(const std::string& cuePath, std::string& error) {
    std::ifstream f(cuePath, std::ios::binary);
    if (!f) {
        error = "cannot open CUE file " + cuePath + ": " + std::strerror(errno);
        return nullptr;
    }
    std::string text;
    char buf[4096];
    while (f.read(buf, sizeof buf) || f.gcount() > 0) {
        text.append(buf, static_cast<size_t>(f.gcount()));
        if (text.size() > (1u << 20)) {
            error = "CUE file " + cuePath + " is too large to be a CUE sheet";
            return nullptr;
        }
    }
    CueSheet sheet;
    if (!ParseCueSheet(text, cuePath, sheet, error))
        return nullptr;
    std::filesystem::path bin(sheet.binFile);
    if (bin.is_relative())
        bin = std::filesystem::path(cuePath).parent_path() / bin;
    int fd = ::open(bin.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open BIN file " + bin.string() + " named in " + cuePath + ": " +
                std::strerror(errno);
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "BIN file " + bin.string() + " named in " + cuePath + " is not a regular file";
        return nullptr;
    }
    if (st.st_size % kRawBlockBytes != 0) {
        ::close(fd);
        error = "BIN file " + bin.string() + " is " + std::to_string(st.st_size) +
                " bytes, not a whole number of 2352-byte sectors";
        return nullptr;
    }
    int64_t blocks = st.st_size / kRawBlockBytes;
    if (blocks > 100 * 60 * 75) {
        ::close(fd);
        error = "BIN file " + bin.string() + " is longer than 100 minutes";
        return nullptr;
    }
    sheet.layout.leadOut = static_cast<int32_t>(blocks);
    const DiscTrack& lastTrack = sheet.layout.tracks.back();
    if (lastTrack.start >= sheet.layout.leadOut) {
        ::close(fd);
        error = cuePath + ": track " + std::to_string(lastTrack.number) + " starts at " +
                Msf(lastTrack.start) + ", at or beyond the end of " + bin.string() + " (" +
                Msf(sheet.layout.leadOut) + ")";
        return nullptr;
    }
    return std::make_shared<CueImage>(cuePath, std::move(sheet.layout), fd);
}

bool WriteCueImage(const Disc& disc, const std::string& cuePath, std::string& error) {
    std::filesystem::path cue(cuePath);
    std::filesystem::path bin = cue;
    bin.replace_extension(".bin");
    if (bin == cue) {
        error = "the image name " + cuePath + " must not end in .bin";
        return false;
    }
    const DiscLayout& layout = disc.Layout();
    std::string text;
    if (!layout.catalogue.empty())
        text += "CATALOG " + layout.catalogue + "\n";
    text += "FILE \"" + bin.filename().string() + "\" BINARY\n";
    for (size_t i = 0; i < layout.tracks.size(); ++i) {
        const DiscTrack& t = layout.tracks[i];
        char line[64];
        std::snprintf(line, sizeof line, "  TRACK %02d %s\n", t.number,
                      t.data ? "MODE1/2352" : "AUDIO");
        text += line;
        if (t.flags & 0x0B)
            text += std::string("    FLAGS") + ((t.flags & 0x02) ? " DCP" : "") +
                    ((t.flags & 0x08) ? " 4CH" : "") + ((t.flags & 0x01) ? " PRE" : "") + "\n";
        text += "    INDEX 01 " + Msf(t.start) + "\n";
    }
    std::ofstream out(bin, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = "cannot create " + bin.string() + ": " + std::strerror(errno);
        return false;
    }
    constexpr uint32_t kChunk = 64;  // blocks per write
    std::vector<uint8_t> buf(kChunk * kRawBlockBytes);
    for (int32_t b = 0; b < layout.leadOut; b += kChunk) {
        uint32_t n = static_cast<uint32_t>(std::min<int32_t>(kChunk, layout.leadOut - b));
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
    out.close();
    if (!out) {
        error = "cannot write " + bin.string() + ": " + std::strerror(errno);
        return false;
    }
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
