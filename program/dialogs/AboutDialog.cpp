/*
 * Builds the about box and the statistics dialog, linked by one process-wide CStatistics record.
 * Opened normally with an interface, the about box asks the driver module for its buffer
 * information and keeps the reply there; its button opens the statistics dialog, which just
 * formats what the record holds. Opened as a splash, it skips the request and closes itself by
 * timer.
 */
#include "program/dialogs/AboutDialog.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/settings.h>
#include <wx/stattext.h>

#include "engine/interface/SCSIInterface.h"
#include "program/Bitmaps.h"
#include "program/Resource.h"

namespace {

constexpr int kOkId = 1;  // the dialogs' OK buttons keep the ID of their templates
constexpr int kSplashMilliseconds = 2000;

wxRect Units(wxWindow* w, int x, int y, int width, int height) {
    return wxRect(w->ConvertDialogToPixels(wxPoint(x, y)),
                  w->ConvertDialogToPixels(wxSize(width, height)));
}

}  // namespace

// Created on the first call and kept until the program ends, so the figures outlive the about box
// that fetched them.
CStatistics& ProcessStatistics() {
    static CStatistics statistics;
    return statistics;
}

// A block counts as 2352 bytes, so 27 blocks read as 63504 bytes. The number of buffers decides
// the plural, not the size.
wxString BufferSizeText(const ZylBufferInfo& info) {
    return wxString::Format(
        info.buffers > 1 ? "Read Buffers size: %ld bytes" : "Read Buffer size: %ld bytes",
        static_cast<long>(info.blocks) * 2352L);
}

wxString InterfaceReport(const ZylModuleStatus& s, bool nt, const wxString& module) {
    if (nt) {
        if (module.empty()) {
            return "No driver module loaded";
        }
        return "Driver module " + module + (s.initialised ? " initialized" : " not initialized");
    }
    wxString text;
    if (!s.aspiFound) {
        text = "WINASPI.DLL not found\n";
    } else if (s.aspiInit) {
        text = "Using Windows ASPI\n";
    } else {
        // With failure code 227 and initialised set, "No DOS aspi manager loaded" completes this
        // line and "DOS Aspi manager being used" follows on the next.
        text = "Could not initialize Windows aspi: ";
        switch (s.aspiFailure) {
            case 225:
                text += "DOS Aspi manager does not support Win Aspi\n";
                break;
            case 226:
                text += "Windows operating mode not supported\n";
                break;
            case 227:
                text += "No DOS aspi manager loaded\n";
                break;
            case 228:
                text += "Initialize failed, reason unknown\n";
                break;
            default:
                text += wxString::Format("unknown code %d\n", s.aspiFailure);
                break;
        }
    }
    if (!s.aspiInit) {
        text +=
            s.initialised ? "DOS Aspi manager being used" : "DOS Aspi not loaded - NO ASPI PRESENT";
    }
    return text;
}

CAboutDialog::CAboutDialog(wxWindow* parent, CSCSIInterface* scsi, bool splash)
    : wxDialog(parent, res::IDD_ABOUT, "About Trell"), m_timer(this, res::TIMER_FORM) {
    // The font comes before any size, since dialog units are converted to pixels by the dialog's
    // current font.
    SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    SetBackgroundColour(DialogGrey());
    SetClientSize(ConvertDialogToPixels(wxSize(177, 138)));

    const wxBitmapBundle picture = AboutPicture();
    const wxSize pictureSize = picture.GetPreferredBitmapSizeFor(this);
    const wxSize client = GetClientSize();
    // The picture button is as large as its picture.
    auto* button =
        new wxBitmapButton(this, res::IDC_ABOUTPICTURE, picture,
                           wxPoint((client.x - pictureSize.x) / 2, Units(this, 0, 8, 0, 0).y),
                           wxDefaultSize, wxBORDER_NONE);
    button->SetSize(button->GetBestSize());
    const int below = button->GetRect().GetBottom() + Units(this, 0, 6, 0, 0).y;
    auto* version =
        new wxStaticText(this, wxID_ANY, "ZYL4W  Version 1.11   3/1/95", wxPoint(0, below),
                         wxSize(client.x, -1), wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    version->SetLabel(version->GetLabel());
    const wxRect ok = Units(this, 30, 114, 50, 14);
    const wxRect stats = Units(this, 97, 114, 50, 14);
    auto* okButton = new wxButton(this, kOkId, "OK", ok.GetPosition(), ok.GetSize());
    okButton->SetDefault();
    // The button's ID is 1 and not wxID_OK, so the dialog must be told which button accepts it;
    // giving Escape the same ID lets the key and the window's close box act as OK too.
    SetAffirmativeId(kOkId);
    SetEscapeId(kOkId);
    auto* statistics = new wxButton(this, res::IDC_STATISTICS, "Statistics...", stats.GetPosition(),
                                    stats.GetSize());
    Bind(wxEVT_BUTTON, &CAboutDialog::OnStatistics, this, res::IDC_STATISTICS);
    Bind(wxEVT_TIMER, &CAboutDialog::OnTimer, this, res::TIMER_FORM);
    Centre();

    if (splash) {
        statistics->Hide();
        m_timer.StartOnce(kSplashMilliseconds);
    } else if (scsi) {
        // Linux takes the pass-through record; a failed request leaves the last values.
        CStatistics& s = ProcessStatistics();
        // Set before the call so that the request carries the address of the pass-through record.
        // Both belong to the static record, so the pointer stays valid after the dialog is gone.
        s.info.status = &s.ntStatus;
        scsi->Ioctl(0, ZYL_IOCTL_BUFFERINFO, &s.info);
        // An empty path leaves an empty name, which InterfaceReport words as no driver module
        // loaded.
        s.module = wxFileName(wxString::FromUTF8(scsi->ModulePath())).GetFullName();
    }
}

void CAboutDialog::OnStatistics(wxCommandEvent&) {
    CStatisticsDialog dialog(nullptr);
    dialog.ShowModal();
}

void CAboutDialog::OnTimer(wxTimerEvent&) {
    m_timer.Stop();
    // EndModal needs a dialog run by ShowModal, so the splash has to be shown that way as well.
    EndModal(0);
}

CStatisticsDialog::CStatisticsDialog(wxWindow* parent)
    : wxDialog(parent, res::IDD_STATISTICS, "Statistics") {
    SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    SetBackgroundColour(DialogGrey());
    SetClientSize(ConvertDialogToPixels(wxSize(185, 95)));
    // Until an about box has asked the module, the record is still zero and the dialog shows a
    // size of 0 bytes and "No driver module loaded".
    const CStatistics& s = ProcessStatistics();
    const auto text = [this](int id, const wxString& label, wxRect r) {
        new wxStaticText(this, id, label, r.GetPosition(), r.GetSize(), wxST_NO_AUTORESIZE);
    };
    text(res::IDC_BUFFERSIZE, BufferSizeText(s.info), Units(this, 6, 6, 174, 9));
    text(res::IDC_BUFFERCOUNT, "", Units(this, 6, 16, 174, 9));
    text(res::IDC_INTERFACEINFO, InterfaceReport(s.ntStatus, true, s.module),
         Units(this, 6, 26, 174, 49));
    const wxRect ok = Units(this, 67, 77, 50, 14);
    auto* okButton = new wxButton(this, kOkId, "OK", ok.GetPosition(), ok.GetSize());
    okButton->SetDefault();
    SetAffirmativeId(kOkId);
    SetEscapeId(kOkId);
    Centre();
}
