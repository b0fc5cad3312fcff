/*
 * Builds the text of a CUE sheet in memory and leaves writing it to the caller. Lines for the
 * whole disc come first, then one block per entry of the track list, in the order given. Names,
 * titles and modes come from that list, while flags and the pregap are looked up in the table of
 * contents by track number, so the numbers must be the disc's own.
 */
#include "engine/rip/CueSheet.h"

#include <cstdio>

#include "engine/disc/CDToc.h"
#include "engine/files/SoundFileFactory.h"

namespace {

// Control characters become blanks, since a line break would end the sheet's line inside the
// string. The size test in the loop protects the opening quote when the name is nothing but
// backslashes.
std::string Quoted(const std::string& text) {
    std::string q = "\"";
    for (char c : text) {
        q += c == '"' ? '\'' : (static_cast<unsigned char>(c) < 0x20 ? ' ' : c);
    }
    while (q.size() > 1 && q.back() == '\\') {
        q.pop_back();
    }
    return q + "\"";
}

// A type without a row in the table, or whose row gives no word, is called WAVE.
const char* FileWord(ZylFileType type) {
    const ZylSoundFileType* row = ZylFindSoundFileType(type);
    return row != nullptr && row->sheetType != nullptr ? row->sheetType : "WAVE";
}

// There are 75 blocks to a second and 4500 to a minute: block 10000 is 02:13:25, from 10000 / 4500
// = 2, 133 % 60 = 13 and 10000 % 75 = 25.
std::string Msf(uint32_t blocks) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", blocks / 4500, blocks / 75 % 60,
                  blocks % 75);
    return text;
}

uint8_t Control(const CCDToc& toc, uint8_t track) {
    const CDToc& raw = toc.RawToc();
    // A track below the first one gives a negative difference, which becomes a huge size_t, so the
    // single test against 100 rejects both ends. The low four bits of the byte are the control
    // field.
    const size_t index = static_cast<size_t>(track - raw.firstTrack);
    return index < 100 ? raw.entries[index].adrControl & 0x0F : 0;
}

}  // namespace

std::string ZylCueSheet(const CCDToc& toc, ZylFileType type, const std::string& discTitle,
                        const std::vector<ZylCueTrack>& tracks, const std::string& discPerformer,
                        const std::vector<std::string>& remarks) {
    std::string cue;
    for (const std::string& remark : remarks) {
        std::string line;
        for (char c : remark) {
            line += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
        cue += "REM " + line + "\n";
    }
    const std::string upc = toc.GetUpcId() != nullptr ? toc.GetUpcId() : "";
    // The sheet takes a catalogue number of exactly 13 digits; thirteen zeros are treated as no
    // number.
    if (upc.size() == 13 && upc.find_first_not_of("0123456789") == std::string::npos &&
        upc != "0000000000000") {
        cue += "CATALOG " + upc + "\n";
    }
    if (!discTitle.empty()) {
        cue += "TITLE " + Quoted(discTitle) + "\n";
    }
    if (!discPerformer.empty()) {
        cue += "PERFORMER " + Quoted(discPerformer) + "\n";
    }
    for (const ZylCueTrack& t : tracks) {
        char number[8];
        std::snprintf(number, sizeof number, "%02u", t.number);
        cue += "FILE " + Quoted(t.file) + " " + (t.mode.empty() ? FileWord(type) : "BINARY") + "\n";
        cue += std::string("  TRACK ") + number + " " + (t.mode.empty() ? "AUDIO" : t.mode) + "\n";
        if (!t.title.empty()) {
            cue += "    TITLE " + Quoted(t.title) + "\n";
        }
        if (!t.performer.empty()) {
            cue += "    PERFORMER " + Quoted(t.performer) + "\n";
        }
        // Several flags can share the line: a control value of 0x03 gives "FLAGS DCP PRE".
        const uint8_t control = Control(toc, t.number);
        std::string flags;
        if (control & 0x02)
            flags += " DCP";
        if (control & 0x08)
            flags += " 4CH";
        if (control & 0x01)
            flags += " PRE";
        if (!flags.empty()) {
            cue += "    FLAGS" + flags + "\n";
        }
        const uint32_t start = toc.TrackBlock(t.number);
        if (t.number == toc.FirstTrack() && start > 0) {
            cue += "    PREGAP " + Msf(start) + "\n";
        }
        cue += "    INDEX 01 00:00:00\n";
    }
    return cue;
}
