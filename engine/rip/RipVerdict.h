// What a rip proved, as a value: the verdict of each track and of the whole disc. The log, the
// front ends' closing lines and the exit status all print it, each in the one wording below; no
// one searches a text for it afterwards.
#pragma once

#include <cstdint>

// From best to worst; a disc's verdict is the worst of its tracks'.
enum class ZylRipVerdict : uint8_t {
    Accurate,      // every track copied, and AccurateRip holds each one's checksum
    NotVerified,   // every track copied; nothing proved a track right or wrong
    Unconfirmed,   // every track copied, but some pieces' places no three reads confirmed
    CopiesDiffer,  // two readings of a track differ, or AccurateRip holds other audio for it
    Incomplete,    // a track was not copied
};

// "accurate", "not verified", "copied with unconfirmed pieces", "copies differ", "incomplete".
const char* ZylRipVerdictText(ZylRipVerdict verdict);

// The worse of two verdicts.
ZylRipVerdict ZylWorseVerdict(ZylRipVerdict a, ZylRipVerdict b);

// True for the verdicts that end a rip well: its files are whole copies and nothing shows them
// wrong (accurate, not verified).
bool ZylVerdictIsGood(ZylRipVerdict verdict);
