// The about box (also the splash at start-up, when it closes itself after two seconds and hides
// its "Statistics..." button) and the statistics dialog it opens, which reports the driver
// module's read buffer and how its SCSI access was set up.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include "drivers/common/ZylDrv.h"

class CSCSIInterface;

// What the driver module last reported through its buffer-information call; zero until then.
struct CStatistics {
    ZylBufferInfo info{};
    wxString module;                // the driver module's file name
    ZylModuleStatus ntStatus{};     // the pass-through record
    ZylModuleStatus otherStatus{};  // the record of the forwarding set-up
};
CStatistics& ProcessStatistics();

// The texts of the statistics dialog: the read-buffer line and the interface report. nt picks
// the pass-through report, which Linux always gives, naming the driver module in use (its file
// name; empty when none is loaded).
wxString BufferSizeText(const ZylBufferInfo& info);
wxString InterfaceReport(const ZylModuleStatus& status, bool nt, const wxString& module = "");

class CAboutDialog : public wxDialog {
  public:
    // splash: close after 2000 ms, without the statistics button and without asking the module.
    CAboutDialog(wxWindow* parent, CSCSIInterface* scsi, bool splash);

  private:
    void OnStatistics(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);

    wxTimer m_timer;
};

class CStatisticsDialog : public wxDialog {
  public:
    explicit CStatisticsDialog(wxWindow* parent);
};
