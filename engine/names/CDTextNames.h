// The names a disc carries itself: its CD-TEXT titles and performers, read from the drive
// through the interface's pass-through (READ TOC/PMA/ATIP format 5). Offered where no user gave
// names; a drive or disc without CD-TEXT simply has none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/names/CDNamesSource.h"

class CInterface;

class CCDTextNames : public CCDNamesSource {
  public:
    // Reads from `driveId` on `interface` (which must outlive this); null reads nothing.
    CCDTextNames(CInterface* interface, uint32_t driveId);

    bool LoadNames() override;
    bool SetDisc(const CCDToc& toc, uint32_t unused) override;
    bool Reserved(uint32_t) override { return false; }
    bool GetCDTitle(char* buffer, uint16_t size) override;
    bool GetTrackName(uint8_t track, char* buffer, uint16_t size) override;
    void Flush() override {}

    // Takes the reply of a READ TOC/PMA/ATIP format 5 (its 4-byte header, then 18-byte packs).
    // Packs whose CRC is wrong are refused, and so is a string a refused pack had a part of;
    // only block 0's TITLE and PERFORMER packs are used, their ISO-8859-1 text kept as UTF-8.
    // False when no text was found.
    bool Parse(const uint8_t* reply, size_t length);

    // Index 0 is the disc, 1 to 99 the tracks; empty: none. UTF-8.
    const std::string& Title(uint8_t track) const { return m_titles[track]; }
    const std::string& Performer(uint8_t track) const { return m_performers[track]; }

  private:
    CInterface* m_interface;
    uint32_t m_driveId;
    std::vector<std::string> m_titles, m_performers;  // 100 each
};
