/*
 * Gives each verdict its wording and ranks verdicts by the numeric order of the enum.
 */
#include "engine/rip/RipVerdict.h"

const char* ZylRipVerdictText(ZylRipVerdict verdict) {
    switch (verdict) {
        case ZylRipVerdict::Accurate:
            return "accurate";
        case ZylRipVerdict::NotVerified:
            return "not verified";
        case ZylRipVerdict::Unconfirmed:
            return "copied with unconfirmed pieces";
        case ZylRipVerdict::CopiesDiffer:
            return "copies differ";
        case ZylRipVerdict::Incomplete:
            return "incomplete";
    }
    // Reached only by a value outside the enum, which so reads as the worst verdict.
    return "incomplete";
}

ZylRipVerdict ZylWorseVerdict(ZylRipVerdict a, ZylRipVerdict b) {
    // Unconfirmed (2) beats NotVerified (1), so the enumerators' order decides.
    return static_cast<uint8_t>(a) > static_cast<uint8_t>(b) ? a : b;
}

bool ZylVerdictIsGood(ZylRipVerdict verdict) {
    return verdict == ZylRipVerdict::Accurate || verdict == ZylRipVerdict::NotVerified;
}
