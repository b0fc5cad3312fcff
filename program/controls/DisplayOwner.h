// What the disc map and the waveform view need of the window that owns the selection (the main
// view): the current table of contents, the selection and the only way to change it, the preview
// and the source of track names. The displays keep no selection of their own.
#pragma once

#include <cstdint>

class CCDNamesSource;
class CCDTime;
class CCDToc;

// Bits of the change flags of SetSelection.
enum SelectionFlags : uint32_t {
    SelStartGiven = 0x01,  // a start time is given
    SelStopGiven = 0x02,   // a stop time is given
    SelCtrl = 0x04,        // the Ctrl key was held
    SelLive = 0x08,        // an intermediate position during a drag
};

class CDisplayOwner {
  public:
    virtual ~CDisplayOwner() = default;

    // The table of the disc in the drive; read for every drawing and conversion.
    virtual const CCDToc& GetToc() const = 0;
    // The selection's start and stop.
    virtual void GetSelection(const CCDTime*& start, const CCDTime*& stop) const = 0;
    // Changes the selection; a null time leaves that end as it is. The owner clamps the times
    // and, when notifyDisplays is set, calls SelectionChanged on both displays.
    virtual void SetSelection(const CCDTime* start, const CCDTime* stop, uint32_t flags,
                              bool notifyDisplays, bool absolute) = 0;
    // Starts playing the selection through the drive.
    virtual void Preview(bool wholeSelection) = 0;
    // Titles and track names of the current disc; may be null.
    virtual CCDNamesSource* GetNamesSource() = 0;
};
