/*
 * Range lists are turned into file bytes and back here. ReadListFile gathers the file in memory
 * and hands it to ParseListFile, which looks at the leading bytes and passes them to ParseBinary
 * or ParseText; both append ranges to the caller's list and note in a ListFileReading where they
 * stopped. Writing runs the other way, from FormatListFile to WriteListFile. ParseListFile empties
 * the list before parsing, so ReadListFile must have dealt with open and read errors before
 * calling it.
 */
#include "engine/lists/ListFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr char kBinaryMagic[] = "VURFILE";
// Leaves out the NUL of kBinaryMagic, which the file does not contain.
constexpr size_t kMagicLength = 7;
constexpr size_t kBinaryItemBytes = 16;
// Longest line the text form reads at once.
constexpr size_t kMaxLine = 64;
// More than the longest list either form can hold; a larger file is not a list file.
constexpr size_t kMaxFileBytes = 8u << 20;
// These codes go into CZylFileErr beside errno and tell which step failed.
constexpr uint16_t kOpenError = 2;
constexpr uint16_t kReadError = 6;
constexpr uint16_t kWriteError = 7;

// unique_ptr does not call this for a null pointer, so a failed fopen needs no special care. The
// result of fclose is dropped here, which is why WriteListFile closes its file itself.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void ParseBinary(const uint8_t* data, size_t size, CCDTimeList& list, ListFileReading& reading) {
    reading.binary = true;
    if (size < kMagicLength + 2) {
        reading.stoppedAt = 1;
        return;
    }
    // The low byte comes first: bytes 0x02 0x01 announce 2 + 256 = 258 ranges.
    const unsigned count = data[kMagicLength] | (data[kMagicLength + 1] << 8);
    reading.announced = count;
    const uint8_t* item = data + kMagicLength + 2;
    const uint8_t* end = data + size;
    for (unsigned i = 0; i < count; ++i) {
        // The ninth, zeroed byte of each text ends the eight characters copied from the file,
        // which have no NUL of their own.
        char text[2][9] = {};
        CCDTime start, stop;
        // Compares the bytes left instead of advancing item first, so the pointer never passes the
        // end of the data when the announced count is too high.
        if (end - item < static_cast<long>(kBinaryItemBytes)) {
            reading.stoppedAt = i + 1;
            return;
        }
        std::memcpy(text[0], item, 8);
        std::memcpy(text[1], item + 8, 8);
        // Both texts must convert before AddToList runs, so a range with one bad time is not added
        // in part.
        if (start.SetTime(text[0]) != 0 || stop.SetTime(text[1]) != 0) {
            reading.stoppedAt = i + 1;
            return;
        }
        list.AddToList(&start, &stop);
        item += kBinaryItemBytes;
    }
}

// Reads one line of the text form: up to a line feed or a NUL, at most kMaxLine bytes. False at
// the end of the data.
bool NextLine(const uint8_t*& p, const uint8_t* end, std::string& line) {
    line.clear();
    if (p == end) {
        return false;
    }
    while (p != end && line.size() < kMaxLine) {
        const char c = static_cast<char>(*p++);
        if (c == '\n' || c == '\0') {
            break;
        }
        line += c;
    }
    return true;
}

// Reads a decimal number at *cursor and moves past it; false if there is none.
bool Number(const char*& cursor, long& value) {
    char* after = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number. It also skips leading white space, which is how the tab
    // between start and stop is passed.
    errno = 0;
    value = std::strtol(cursor, &after, 10);
    if (after == cursor || errno == ERANGE) {
        return false;
    }
    cursor = after;
    return true;
}

void ParseText(const uint8_t* data, size_t size, CCDTimeList& list, ListFileReading& reading) {
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    std::string line;
    if (!NextLine(p, end, line)) {
        reading.stoppedAt = 1;
        return;
    }
    const char* cursor = line.c_str();
    long count = 0;
    if (!Number(cursor, count) || count < 0) {
        // A count of 0 keeps the loop below from running, so stoppedAt stays 1 and the list stays
        // empty.
        count = 0;
        reading.stoppedAt = 1;
    }
    reading.announced = static_cast<uint32_t>(std::min<long>(count, UINT32_MAX));
    for (long i = 0; i < count; ++i) {
        const auto lineNumber = static_cast<uint32_t>(i + 2);
        // The index is tested first, so a huge announced count ends before a range would get
        // INVALID_INDEX as its position. An empty line ends the list even if more lines follow.
        if (i >= CCDTimeList::INVALID_INDEX || !NextLine(p, end, line) || line.empty()) {
            reading.stoppedAt = lineNumber;
            return;
        }
        cursor = line.c_str();
        long frames[2];
        if (!Number(cursor, frames[0]) || !Number(cursor, frames[1])) {
            reading.stoppedAt = lineNumber;
            return;
        }
        // From minutes, seconds and frames, so that every time a list can hold reads back,
        // including those past 250:00:00 that the binary form's texts give.
        CCDTime times[2];
        // At 75 frames a second, 4650 splits into 4650 / 4500 = 1 minute, 62 % 60 = 2 seconds and
        // 0 frames. The minutes are checked before the cast to uint8_t, since 256 would otherwise
        // wrap to 0 and pass as a valid time.
        for (int k = 0; k < 2; ++k) {
            const long f = frames[k];
            if (f < 0 || f / long{CCDTime::FRAMES_PER_MINUTE} > CCDTime::MAX_MINUTES ||
                times[k].SetTime(static_cast<uint8_t>(f / CCDTime::FRAMES_PER_MINUTE),
                                 static_cast<uint8_t>(f / CCDTime::FRAMES_PER_SECOND % 60),
                                 static_cast<uint8_t>(f % CCDTime::FRAMES_PER_SECOND)) != 0) {
                reading.stoppedAt = lineNumber;
                return;
            }
        }
        list.AddToList(&times[0], &times[1]);
    }
}

}  // namespace

void ParseListFile(const uint8_t* data, size_t size, CCDTimeList& list, ListFileReading* reading) {
    list = CCDTimeList();
    ListFileReading seen;
    // The size test guards memcmp against shorter data. Data with the magic but no full count
    // still goes to ParseBinary, which reports it as binary and stopped at 1.
    if (size >= kMagicLength && std::memcmp(data, kBinaryMagic, kMagicLength) == 0) {
        ParseBinary(data, size, list, seen);
    } else {
        ParseText(data, size, list, seen);
    }
    if (reading != nullptr) {
        *reading = seen;
    }
}

std::string FormatListFile(const CCDTimeList& list) {
    std::string text = std::to_string(list.GetListSize()) + "\n";
    for (uint16_t i = 0; i < list.GetListSize(); ++i) {
        const CCDTime* start = nullptr;
        const CCDTime* stop = nullptr;
        list.GetAt(i, start, stop);
        // A time that GetAt leaves null keeps this value and is written as 0, because BLOCK_OFFSET
        // is added again below to turn blocks into frames from 00:00:00.
        int32_t blocks[2] = {-CCDTime::BLOCK_OFFSET, -CCDTime::BLOCK_OFFSET};
        if (start != nullptr) {
            start->GetTime(blocks[0]);
        }
        if (stop != nullptr) {
            stop->GetTime(blocks[1]);
        }
        text += std::to_string(blocks[0] + CCDTime::BLOCK_OFFSET) + "\t" +
                std::to_string(blocks[1] + CCDTime::BLOCK_OFFSET) + "\n";
    }
    return text;
}

CZylFileErr ReadListFile(const char* path, CCDTimeList& list, ListFileReading* reading) {
    File file(std::fopen(path, "rb"));
    if (!file) {
        return CZylFileErr(static_cast<uint32_t>(errno), kOpenError);
    }
    std::vector<uint8_t> data;
    uint8_t chunk[4096];
    size_t n;
    // The limit ends the reading without an error, and the bytes gathered so far are still parsed.
    while (data.size() < kMaxFileBytes &&
           (n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        data.insert(data.end(), chunk, chunk + n);
    }
    // fread returns 0 both at the end of the file and on failure; ferror tells them apart before
    // the list is touched.
    if (std::ferror(file.get())) {
        return CZylFileErr(static_cast<uint32_t>(errno), kReadError);
    }
    ParseListFile(data.data(), data.size(), list, reading);
    return CZylFileErr();
}

CZylFileErr WriteListFile(const char* path, const CCDTimeList& list) {
    File file(std::fopen(path, "wb"));
    if (!file) {
        return CZylFileErr(static_cast<uint32_t>(errno), kOpenError);
    }
    const std::string text = FormatListFile(list);
    // Buffered bytes may reach the disk only in fclose, so its result counts as part of the write.
    // release() gives up ownership first, or FileCloser would close the file a second time. After
    // a short fwrite the fclose is skipped and FileCloser does the closing.
    if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() ||
        std::fclose(file.release()) != 0) {
        return CZylFileErr(static_cast<uint32_t>(errno), kWriteError);
    }
    return CZylFileErr();
}
