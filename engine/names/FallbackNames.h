// Names from one source, and from another where the first has none: the names users gave a disc
// in front of the CD-TEXT the disc carries, so that a disc nobody named still shows the titles
// it brings, and a name a user gave always wins. Each name falls back on its own.
#pragma once

#include "engine/names/CDNamesSource.h"

class CFallbackNames : public CCDNamesSource {
  public:
    // Both sources must outlive this.
    CFallbackNames(CCDNamesSource& first, CCDNamesSource& second)
        : m_first(first), m_second(second) {}

    bool LoadNames() override;
    bool SetDisc(const CCDToc& toc, uint32_t unused) override;
    bool Reserved(uint32_t) override { return false; }
    bool GetCDTitle(char* buffer, uint16_t size) override;
    bool GetTrackName(uint8_t track, char* buffer, uint16_t size) override;
    void Flush() override {}

  private:
    CCDNamesSource& m_first;
    CCDNamesSource& m_second;
};
