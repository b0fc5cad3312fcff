/*
 * Loads go to both sources, while a lookup asks m_second only when m_first returns false.
 */
#include "engine/names/FallbackNames.h"

bool CFallbackNames::LoadNames() {
    // Both results are taken before the ||, which would otherwise skip loading the second source
    // whenever the first succeeds.
    const bool first = m_first.LoadNames();
    const bool second = m_second.LoadNames();
    return first || second;
}

bool CFallbackNames::SetDisc(const CCDToc& toc, uint32_t unused) {
    const bool first = m_first.SetDisc(toc, unused);
    const bool second = m_second.SetDisc(toc, unused);
    return first || second;
}

bool CFallbackNames::GetCDTitle(char* buffer, uint16_t size) {
    return m_first.GetCDTitle(buffer, size) || m_second.GetCDTitle(buffer, size);
}

bool CFallbackNames::GetTrackName(uint8_t track, char* buffer, uint16_t size) {
    return m_first.GetTrackName(track, buffer, size) || m_second.GetTrackName(track, buffer, size);
}
