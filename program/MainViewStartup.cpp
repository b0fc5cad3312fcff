// Start-up and exit of the form: the device INI, the interface and the engine with their Retry
// boxes, the settings file, the yield function, and the Exit command.
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <wx/app.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/stdpaths.h>

#include "engine/interface/SCSIInterface.h"
#include "engine/names/CDTextNames.h"
#include "engine/names/FallbackNames.h"
#include "engine/names/TitleStore.h"
#include "engine/profile/DeviceIni.h"
#include "engine/profile/ProfileFile.h"
#include "program/MainFrame.h"
#include "program/MainView.h"
#include "program/ReportError.h"
#include "program/Resource.h"
#include "program/controls/VolumeSlider.h"

namespace {

constexpr const char* kDefaults = "Defaults";
constexpr const char* kDeviceIni = "ZYL4WDEV.INI";
// The engine's general error for "There are no recognized drives" (of the driver class).
constexpr uint32_t kNoRecognizedDrives = 5;

// The interface and the engine are never destroyed: a late event may still reach them, and the
// driver module they hold stays loaded. They are kept here, reachable, for the life of the
// process.
void KeepForLife(void* object) {
    static auto* kept = new std::vector<void*>;
    kept->push_back(object);
}

}  // namespace

CMainView::CMainView(CMainFrame* frame)
    : wxPanel(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "form"),
      m_frame(frame),
      m_timer(this, res::TIMER_FORM) {
    SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));

    std::string error;
    const std::string ini = DeviceIniPath();
    if (!ini.empty() && !trell::ReadDeviceIni(ini, m_knownTypes, error, &m_driverModule)) {
        m_knownTypes.clear();
        m_driverModule.clear();
    }
    CreateInterfaceAndEngine();
    m_knownTypes.clear();
    m_knownTypes.shrink_to_fit();
}

CMainView::~CMainView() {
    Shutdown();
    // The interface and the engine live as long as the program: nothing may reach a destroyed
    // one from a late event, and the module they hold stays loaded.
}

std::string CMainView::SettingsPath() {
    return ZylConfigFolder() + "/zyl4w.ini";
}

std::string CMainView::DeviceIniPath() {
    // The user's own file first, then the one installed beside the program.
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path user = fs::path(ZylConfigFolder()) / kDeviceIni;
    if (fs::exists(user, ec)) {
        return user.string();
    }
    const fs::path program =
        fs::path(wxStandardPaths::Get().GetExecutablePath().utf8_string()).parent_path() /
        kDeviceIni;
    return fs::exists(program, ec) ? program.string() : std::string();
}

int CMainView::ReportError(const CZylErr& error, uint8_t offerRetry) {
    if (!error) {
        return 0;
    }
    ModalBox box(*this);
    const wxString detail =
        m_interface ? wxString::FromUTF8(m_interface->GetLastErrorText()) : wxString();
    return ShowErrorBox(wxGetTopLevelParent(this), error, offerRetry != 0, detail);
}

void CMainView::CreateInterfaceAndEngine() {
    CZylOSAPIErr interfaceResult;
    for (;;) {
        auto* scsi = new CSCSIInterface(interfaceResult,
                                        m_driverModule.empty() ? nullptr : m_driverModule.c_str());
        if (!interfaceResult) {
            m_interface = scsi;
            KeepForLife(scsi);
            break;
        }
        const wxString detail = wxString::FromUTF8(scsi->GetLastErrorText());
        delete scsi;
        if (ShowErrorBox(wxGetTopLevelParent(this), interfaceResult, true, detail) != 1) {
            break;
        }
    }
    for (;;) {
        CZylErr result = interfaceResult;
        auto* engine = new CEngine(result, &CMainView::YieldCallback, m_interface,
                                   m_knownTypes.empty() ? nullptr : m_knownTypes.data(),
                                   static_cast<uint32_t>(m_knownTypes.size()));
        if (!result || interfaceResult) {
            // A failed interface was reported already; that engine simply has no drives.
            m_engine = engine;
            KeepForLife(engine);
            return;
        }
        if (result.GetGeneralErrorClass() == ZYL_ERRCLASS_OSAPI &&
            result.GetGeneralError() == kNoRecognizedDrives) {
            ReportError(result, 0);
            m_engine = engine;
            KeepForLife(engine);
            return;
        }
        const int answer = ReportError(result, 1);
        delete engine;
        if (answer != 1) {
            // The program runs on without an engine: no drives, every drive command greyed.
            return;
        }
    }
}

void CMainView::InitialUpdate() {
    CreateControls();
    m_startTime.SetTime(0, 2, 0);
    m_stopTime.SetTime(0, 2, 0);
    m_stateFlags &= 0xFFFF0000u;
    BindCommands();
    LoadSettings();
    m_volume->SetPos(m_settings.volume);  // a saved volume beyond the slider's range is kept
    ApplyOptions();
    m_titleStore = std::make_unique<CTitleStore>(SettingsPath());
    FillDriveList();
    EnableControls(false, false);
    EnablePauseStop(false);
    m_firstTick = true;
    m_timer.Start(110);
}

void CMainView::LoadSettings() {
    CProfileFile profile;
    profile.Load(SettingsPath());
    const auto get = [&](const char* key, int32_t fallback) {
        return profile.GetInt(kDefaults, key, fallback);
    };
    CSettings& s = m_settings;
    s.sampleRate = static_cast<uint32_t>(get("SampleRate", 44100));
    s.sampleSize = static_cast<uint16_t>(get("SampleSize", 16));
    s.mixType = static_cast<uint32_t>(get("MixType", 0));
    s.amplification = static_cast<uint16_t>(get("Amplification", 100));
    s.unitId = static_cast<uint8_t>(get("Unit ID", 255));
    s.volume = static_cast<uint16_t>(get("Volume", 240));
    s.flags = static_cast<uint16_t>(get("Flags", 0));
    s.trimSilence = static_cast<uint8_t>(get("TrimSilence", 0));
    s.scrX = get("ScrX", -1);
    s.scrY = get("ScrY", -1);
    s.listX = get("ListX", 32767);
    s.listY = get("ListY", 32767);
    m_stateFlags = (m_stateFlags & 0xFFFF) | (static_cast<uint32_t>(s.flags) << 16);
    m_currentUnit = s.unitId;

    if (s.scrX == -1) {
        // The first run: centred, and the file holds every key from now on.
        m_frame->SetClientSize(GetSize());
        m_frame->Centre();
        SaveSettings();
        return;
    }
    const wxSize screen = wxGetDisplaySize();
    if (screen.x == s.scrX && screen.y == s.scrY) {
        s.lastX = get("LastX", 0);
        s.lastY = get("LastY", 0);
        m_frame->Move(s.lastX, s.lastY);
    }
}

void CMainView::SaveSettings() {
    CProfileFile profile;
    profile.Load(SettingsPath());  // other sections (the disc titles) stay
    const auto set = [&](const char* key, int64_t value) { profile.SetInt(kDefaults, key, value); };
    CSettings& s = m_settings;
    s.flags = static_cast<uint16_t>(m_stateFlags >> 16);
    s.unitId = m_currentUnit;
    const wxSize screen = wxGetDisplaySize();
    // The restored position, also while the window is minimised.
    const wxPoint position = m_frame->GetPosition();
    set("SampleRate", s.sampleRate);
    set("SampleSize", s.sampleSize);
    set("MixType", s.mixType);
    set("Amplification", s.amplification);
    set("Unit ID", s.unitId);
    set("Volume", s.volume);
    set("Flags", s.flags);
    set("TrimSilence", s.trimSilence);
    set("ScrX", screen.x);
    set("ScrY", screen.y);
    set("LastX", position.x);
    set("LastY", position.y);
    set("ListX", s.listX);
    set("ListY", s.listY);
    std::string error;
    profile.Save(SettingsPath(), error);  // a settings file that cannot be written is not reported
}

void CMainView::YieldCallback() {
    // One waiting window-system event at most, so that a long operation gives the user interface
    // its turn without being held up by it; when none waits, the events the program posted to
    // itself (a deferred command, a timer's follow-up) are handled. Re-entry (a handler run from
    // here that yields itself) is fine.
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop && loop->Pending()) {
        loop->Dispatch();
    } else if (wxTheApp && wxTheApp->HasPendingEvents()) {
        wxTheApp->ProcessPendingEvents();
    }
}

void CMainView::OnExit(wxCommandEvent&) {
    if (m_stateFlags & StateOperationMask) {
        // The running operation ends first; the timer repeats the command once it has.
        StopOperation();
        m_stateFlags |= StateExitPending;
        return;
    }
    Shutdown();
    m_frame->Destroy();
}

void CMainView::Shutdown() {
    if (m_shutDown) {
        return;
    }
    if (m_stateFlags & StateOperationMask) {
        const bool previewing = (m_stateFlags & StatePreview) != 0;
        StopOperation();
        if (previewing) {
            EndPreview();  // the drive gets its own volume back before the program goes
        }
    }
    m_shutDown = true;
    m_timer.Stop();
    SaveSettings();
}
