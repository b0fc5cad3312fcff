// The drive list, the "Device ID" menu and the choice of the current drive.
#include <cstring>

#include <wx/menu.h>
#include <wx/utils.h>

#include "engine/drives/CDRom.h"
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
    const bool hadDrive = m_currentDrive != nullptr;
    const uint32_t previousId = m_engine->GetCurrentDriveID();
    CZylErr result = m_engine->SetCurrentDrive(m_driveList[index].driveId, m_currentDrive);
    if (!result && m_currentDrive) {
        EnablePauseStop(false);
        EnableControls(true, false);
        if (m_currentDrive->AlwaysPresync()) {
            m_stateFlags |= StateAlwaysPresync;
        } else {
            m_stateFlags &= ~StateAlwaysPresync;
        }
        m_currentUnit = static_cast<uint8_t>(index);
        PollDisc(true);
        return;
    }
    ReportError(result, 0);
    bool working = false;
    if (hadDrive) {
        // Back to the drive that was current; if that fails too, there is none.
        CZylErr again = m_engine->SetCurrentDrive(previousId, m_currentDrive);
        working = !again && m_currentDrive;
        if (!working) {
            ReportError(again, 1);
        }
    }
    if (!working) {
        EnableControls(false, false);
        EnablePauseStop(false);
        m_currentDrive = nullptr;
        PollDisc(true);
    }
}

void CMainView::OnDeviceCommand(wxCommandEvent& event) {
    SelectDrive(event.GetId() - ID_DEVICE_FIRST);
}

void CMainView::OnUpdateDevice(wxUpdateUIEvent& event) {
    event.Enable((m_stateFlags & StateOperationMask) == 0);
    event.Check(event.GetId() - ID_DEVICE_FIRST == m_currentUnit);
}
