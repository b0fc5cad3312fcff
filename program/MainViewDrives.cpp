// The drive list, the "Device ID" menu and the choice of the current drive.
#include <cstring>

#include <wx/menu.h>
#include <wx/utils.h>

#include "engine/drives/CDRom.h"
#include "engine/interface/SCSIInterface.h"
#include "engine/names/CDTextNames.h"
#include "engine/names/FallbackNames.h"
#include "engine/names/TitleStore.h"
#include "program/MainFrame.h"
#include "program/MainView.h"
#include "program/Menus.h"
#include "program/Resource.h"

using namespace res;

namespace {

// The inquiry vendor and product fields; the revision is dropped.
constexpr size_t kNameLength = 24;
constexpr uint8_t kUnknownModel = 0xFF;

}  // namespace

void CMainView::FillDriveList() {
    m_driveList.clear();
    m_currentDrive = nullptr;
    if (!m_engine) {
        return;
    }
    CDriveInf info{};
    for (int more = m_engine->GetFirstDrive(info); more && m_driveList.size() < MaxDrives;
         more = m_engine->GetNextDrive(info)) {
        info.name[kNameLength] = '\0';
        m_driveList.push_back(info);
        info = CDriveInf{};
    }
}

void CMainView::FirstTick() {
    wxBusyCursor wait;
    m_toc.InvalidateToc();
    wxMenu* devices = FindDeviceMenu(m_frame->GetMenuBar());
    int firstListed = -1;
    bool currentListed = false;
    for (size_t i = 0; i < m_driveList.size(); ++i) {
        const CDriveInf& d = m_driveList[i];
        if (d.modelType == kUnknownModel) {
            continue;  // the command IDs keep the drive's index, so they need not be consecutive
        }
        if (devices) {
            const wxString text =
                wxString::Format("%d:%d ", d.adapter, d.target) + wxString::FromUTF8(d.name);
            const int pos = devices->GetMenuItemCount() - 1;  // in front of the placeholder
            devices->Insert(
                pos, ID_DEVICE_FIRST + static_cast<int>(i), text,
                i < 7 ? wxString::Format("SCSI Device %d", static_cast<int>(i) + 1) : wxString(),
                wxITEM_CHECK);
        }
        firstListed = firstListed < 0 ? static_cast<int>(i) : firstListed;
        currentListed = currentListed || i == m_currentUnit;
    }
    if (devices) {
        devices->Destroy(ID_DEVICE_PLACEHOLDER);
        if (firstListed < 0) {
            // An empty pop-up is drawn as a blank box: it says why there is nothing to choose.
            devices->Append(ID_DEVICE_NONE, "No supported drives")->Enable(false);
        }
    }
    if (currentListed) {
        SelectDrive(m_currentUnit);
    } else if (firstListed >= 0) {
        m_currentUnit = static_cast<uint8_t>(firstListed);
        SelectDrive(firstListed);
    }
}

void CMainView::SelectDrive(int index) {
    if (!m_engine || index < 0 || static_cast<size_t>(index) >= m_driveList.size()) {
        return;
    }
    if (index == m_currentUnit && m_currentDrive) {
        return;
    }
    RestoreCDVolume();  // the drive that goes gets its own volume back first
    m_volumeToRestore = false;
    const bool hadDrive = m_currentDrive != nullptr;
    const uint32_t previousId = m_engine->GetCurrentDriveID();
    CZylErr result = m_engine->SetCurrentDrive(m_driveList[index].driveId, m_currentDrive);
    if (!result && m_currentDrive) {
        EnablePauseStop(false);
        EnableControls(true, false);
        AdoptDrive(index);
        PollDisc(true);
        return;
    }
    // (The timer holds off while the box is up: there is no drive until the fall-back.)
    ReportError(result, 0);
    bool working = false;
    if (hadDrive) {
        // Back to the drive that was current; if that fails too, there is none.
        CZylErr again = m_engine->SetCurrentDrive(previousId, m_currentDrive);
        working = !again && m_currentDrive;
        if (working) {
            RestoreAfterFallback();
        } else {
            ReportError(again, 1);
        }
    }
    if (!working) {
        EnableControls(false, false);
        EnablePauseStop(false);
        m_currentDrive = nullptr;
        m_names.reset();
        m_discNames.reset();
        PollDisc(true);
    }
}

void CMainView::AdoptDrive(int index) {
    if (m_currentDrive->AlwaysPresync()) {
        m_stateFlags |= StateAlwaysPresync;
    } else {
        m_stateFlags &= ~StateAlwaysPresync;
    }
    m_currentUnit = static_cast<uint8_t>(index);
    m_names.reset();
    m_discNames = std::make_unique<CCDTextNames>(m_interface, m_currentDrive->GetID());
    m_names = std::make_unique<CFallbackNames>(*m_titleStore, *m_discNames);
}

void CMainView::RestoreAfterFallback() {
    // The engine made a new object for the old drive: it has read no table of contents yet (and
    // reads nothing past the end it learns from one), so the disc is read again. The user's
    // selection stays when the disc is the same.
    const CDToc before = m_toc.RawToc();
    const bool hadDisc = m_toc.TocValid();
    const CCDTime start = m_startTime;
    const CCDTime stop = m_stopTime;
    const int unit = m_currentUnit;
    EnablePauseStop(false);
    AdoptDrive(unit);
    PollDisc(true);
    if (hadDisc && m_toc.TocValid() && std::memcmp(&before, &m_toc.RawToc(), sizeof before) == 0) {
        SetSelection(&start, &stop, SelStartGiven, true, true);
    }
}

void CMainView::OnDeviceCommand(wxCommandEvent& event) {
    SelectDrive(event.GetId() - ID_DEVICE_FIRST);
}

void CMainView::OnUpdateDevice(wxUpdateUIEvent& event) {
    event.Enable(event.GetId() != ID_DEVICE_NONE && (m_stateFlags & StateOperationMask) == 0);
    event.Check(event.GetId() - ID_DEVICE_FIRST == m_currentUnit);
}
