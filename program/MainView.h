// The main form: the program's one view, filling the fixed-size frame. It owns everything the user
// works on for the life of the program: the SCSI interface, the engine, the drive list and the
// current drive, the selection, the settings and the operation state. Its code is split by
// concern: start-up and settings, options, drives, selection, transport, polling, lists, files,
// clipboard and titles, each in its own MainView*.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/panel.h>
#include <wx/timer.h>

#include "drivers/common/ZylDrv.h"
#include "engine/core/Engine.h"
#include "engine/disc/CDTime.h"
#include "engine/disc/CDToc.h"
#include "engine/errors/ZylErr.h"

class CCDRom;
class CMainFrame;
class CSCSIInterface;
class wxButton;
class wxChoice;
class wxStaticText;
class wxTextCtrl;
class wxUpdateUIEvent;

// Bits of stateFlags. The low byte holds the running operation; the upper half is the "Flags"
// setting.
enum StateFlag : uint32_t {
    StatePreview = 0x01,
    StateSaving = 0x02,
    StatePlayingFile = 0x04,
    StateViewing = 0x08,
    StatePlayingClip = 0x10,
    StateCopyingClip = 0x20,
    StateOperationMask = 0xFF,
    StateEngineOperation = StateSaving | StateViewing | StateCopyingClip,
    StatePaused = 0x100,
    StateListOpen = 0x200,
    StateListEditing = 0x400,
    StateAlwaysPresync = 0x800,
    StateListChanged = 0x1000,
    StateExitPending = 0x2000,
    StateNoAudio = 0x4000,
    StateBusyMask = 0x40FF,
    StateShowRemaining = 0x10000,
    StateShowAbsolute = 0x20000,
    StateAutoView = 0x40000,
    StateOverlapReads = 0x80000,
};

// The settings of section "Defaults", each kept at its own width.
struct CSettings {
    uint32_t sampleRate = 44100;
    uint16_t sampleSize = 16;
    uint32_t mixType = 0;
    uint16_t amplification = 100;
    uint8_t unitId = 255;
    uint16_t volume = 240;
    uint16_t flags = 0;
    uint8_t trimSilence = 0;
    int32_t scrX = -1, scrY = -1;
    int32_t lastX = 0, lastY = 0;
    int32_t listX = 32767, listY = 32767;
};

class CMainView : public wxPanel {
  public:
    // Creates the interface and the engine (with Retry boxes on failure); the controls and the
    // rest of the start-up follow in InitialUpdate.
    explicit CMainView(CMainFrame* frame);
    ~CMainView() override;

    // Form initialisation: controls, settings, options, drive list, timer.
    void InitialUpdate();
    // What the program does when the form goes: stop, timer off, settings written.
    void Shutdown();

    // Shows the error as the program's message text; 0 no failure, 1 Retry chosen, 2 otherwise.
    int ReportError(const CZylErr& error, uint8_t offerRetry);

    void LoadSettings();
    void SaveSettings();
    // Where the settings file is: $XDG_CONFIG_HOME/zyl4w/zyl4w.ini (or ~/.config/...).
    static std::string SettingsPath();
    static std::string DeviceIniPath();

    void ApplyOptions();
    wxString OptionsText() const;

    void FillDriveList();
    void SelectDrive(int index);

    void BeginOperation(uint32_t bits);
    void EndOperation(uint32_t bits);
    void EnableControls(bool enable, bool keepSelectionControls);
    void EnablePauseStop(bool enable);

    void PollDisc(bool force);
    void UpdateStatusText();
    void UpdateSelectionSize();
    uint32_t SelectionBytes(const CCDTime& duration) const;
    static wxString FormatBytes(int32_t value);

    // The yield function handed to the engine: dispatches at most one waiting event.
    static void YieldCallback();

    // For the statistics dialog and the tests.
    CSCSIInterface* Interface() const { return m_interface; }
    CEngine* Engine() const { return m_engine; }
    CCDRom* CurrentDrive() const { return m_currentDrive; }
    uint8_t CurrentUnit() const { return m_currentUnit; }
    uint32_t StateFlags() const { return m_stateFlags; }
    uint32_t DiscStatus() const { return m_discStatus; }
    const CSettings& Settings() const { return m_settings; }
    const std::vector<CDriveInf>& DriveList() const { return m_driveList; }
    static constexpr size_t MaxDrives = 43;

  private:
    // Layout (MainViewLayout.cpp).
    void CreateControls();
    wxRect DialogRect(int x, int y, int w, int h) const;

    // Start-up (MainViewStartup.cpp).
    void CreateInterfaceAndEngine();
    void BindCommands();
    void OnExit(wxCommandEvent& event);

    // Options (MainViewOptions.cpp).
    void OnMixType(wxCommandEvent& event);
    void OnSampleRate(wxCommandEvent& event);
    void OnSampleSize(wxCommandEvent& event);
    void OnAmplify(wxCommandEvent& event);
    void OnTrim(wxCommandEvent& event);
    void OnToggleFlag(wxCommandEvent& event);
    void OnUpdateOptions(wxUpdateUIEvent& event);

    // Drives (MainViewDrives.cpp).
    void FirstTick();
    void OnDeviceCommand(wxCommandEvent& event);
    void OnUpdateDevice(wxUpdateUIEvent& event);

    // Transport (MainViewTransport.cpp).
    void StopOperation();
    void OnStop(wxCommandEvent& event);
    void OnPause(wxCommandEvent& event);
    void OnLaterCommand(wxCommandEvent& event);

    // Polling and command states (MainViewPolling.cpp).
    void OnTimer(wxTimerEvent& event);
    void Tick();
    void ClearDisc();
    void FillTrackLists();
    void OnUpdateCommand(wxUpdateUIEvent& event);

    // Dialogs.
    void OnAbout(wxCommandEvent& event);
    void OnEditCommand(wxCommandEvent& event);
    void OnUpdateEdit(wxUpdateUIEvent& event);
    void OnHelp(wxCommandEvent& event);

    CMainFrame* m_frame;
    CSCSIInterface* m_interface = nullptr;   // kept for the life of the program
    CEngine* m_engine = nullptr;             // likewise
    std::vector<KnownCDTypes> m_knownTypes;  // only while the engine is made
    std::string m_driverModule;              // the device INI's [Driver] Module, if any

    CSettings m_settings;
    uint32_t m_stateFlags = 0;

    std::vector<CDriveInf> m_driveList;
    uint8_t m_currentUnit = 255;
    CCDRom* m_currentDrive = nullptr;
    uint32_t m_discStatus = ZYL_STATUS_CHECK_CONDITION;

    CCDTime m_startTime, m_stopTime, m_playEnd;
    CCDToc m_toc;

    wxTimer m_timer;
    bool m_firstTick = false;
    int m_tickCounter = 5;  // 34 while the first tick's drive choice runs
    bool m_shutDown = false;
    int m_undoEdit = 0;  // the time edit the Edit menu changed last

    // Controls (found by ID elsewhere; these spare the look-ups).
    std::vector<wxWindow*> m_soundButtons;  // PREV ... ADDLST
    wxButton* m_pause = nullptr;
    wxButton* m_stop = nullptr;
    wxChoice* m_startTrack = nullptr;
    wxChoice* m_stopTrack = nullptr;
    wxTextCtrl* m_startEdit = nullptr;
    wxTextCtrl* m_stopEdit = nullptr;
    wxTextCtrl* m_lengthEdit = nullptr;
    wxStaticText* m_sizeText = nullptr;
    wxStaticText* m_optionsText = nullptr;
    wxStaticText* m_statusText = nullptr;
};
