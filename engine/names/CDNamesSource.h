// A source of the current disc's title and track names. The engine only declares it; the program
// supplies the store that keeps the names (recognising a disc again by its table of contents) and
// asks it directly wherever a title or a name is shown.
#pragma once

#include <cstdint>

class CCDToc;

class CCDNamesSource {
  public:
    virtual ~CCDNamesSource() = default;

    // (Re)loads the names of the current disc into the source's cache.
    virtual bool LoadNames() = 0;
    // Makes the disc of this table the current one and loads its names; the value is not used.
    virtual bool SetDisc(const CCDToc& toc, uint32_t unused) = 0;
    // Kept for the layout of the interface; no caller uses it.
    virtual bool Reserved(uint32_t value) = 0;
    // Copies at most size - 1 characters of the title and a NUL; false (buffer untouched) if the
    // disc has no title.
    virtual bool GetCDTitle(char* buffer, uint16_t size) = 0;
    // The same for the name of a track of the current disc; false if the track has no name.
    virtual bool GetTrackName(uint8_t track, char* buffer, uint16_t size) = 0;
    // Kept for the layout of the interface; no caller uses it.
    virtual void Flush() = 0;
};
