// The main form: the program's one view, filling the fixed-size frame. It owns everything the user
// works on for the life of the program: the SCSI interface, the engine, the drive list and the
// current drive, the selection, the settings and the operation state. Its code is split by
// concern: start-up and settings, options, drives, selection, transport, polling, lists, files,
// clipboard and titles, each in its own MainView*.cpp.
#pragma once

#include <chrono>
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
#include "program/controls/DisplayOwner.h"

class CCDRom;
class CCDTextNames;
class CFallbackNames;
class CTitleStore;
class CDiscMap;
class CMainFrame;
class CSCSIInterface;
class CSpinButton;
class CVolumeSlider;
class CWaveView;
class wxBitmapButton;
class wxChoice;
class wxFocusEvent;
class wxKeyEvent;
class wxDialog;
class wxScrollEvent;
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

class CMainView : public wxPanel, public CDisplayOwner {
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
    // The start (1) or stop (2) time as its edit shows it: absolute, or relative to its track.
    wxString FormatSelectionTime(int which) const;

    // The display owner's side: the disc, the selection and the only way to change it.
    const CCDToc& GetToc() const override { return m_toc; }
    void GetSelection(const CCDTime*& start, const CCDTime*& stop) const override;
    void SetSelection(const CCDTime* start, const CCDTime* stop, uint32_t flags,
                      bool notifyDisplays, bool absolute) override;
    void Preview(bool wholeSelection) override;
    CCDNamesSource* GetNamesSource() override;

    // Plays from ... to (null: the selection's start or stop) through the drive and waits,
    // yielding, until the preview ends. Without force, nothing happens while a preview runs.
    void Preview(const CCDTime* from, const CCDTime* to, bool force);
    // Reads the selection's waveform into the waveform view.
    void View();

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
    CDiscMap* DiscMap() const { return m_discMap; }
    CWaveView* WaveView() const { return m_waveView; }
    CVolumeSlider* VolumeSlider() const { return m_volume; }
    const CCDTime& PlayEnd() const { return m_playEnd; }
    // Ticks of the form's timer so far (the tests' clock: "the timer has run since").
    uint64_t TickCount() const { return m_tickCount; }
    static constexpr size_t MaxDrives = 43;

  private:
    // The form takes the keyboard from a control that was disabled.
    void TakeFocusFromDisabled();

    // Layout (MainViewLayout.cpp).
    void CreateControls();
    void CreateDisplayControls();
    void SetTabOrderAndNames();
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
    // Makes the drive object the engine just gave the current one, at that index.
    void AdoptDrive(int index);
    // After a failed switch fell back to the drive that was current: its object is new, so the
    // disc is read again, and the selection kept when it is the same disc.
    void RestoreAfterFallback();

    // Selection (MainViewSelection.cpp): the time of the track chosen in a track list, and the
    // stretch a Ctrl change auditions (two seconds after a new start or before a new stop).
    CCDTime ListedTrackTime(const wxChoice* list) const;
    static CCDTime AuditionLength();

    // Editing the selection (MainViewEditing.cpp): the time edits, the track lists, the spin
    // buttons and the Edit menu.
    void OnTimeEditFocus(wxFocusEvent& event);
    void OnTimeEditKey(wxKeyEvent& event);
    void OnTimeEditEnter(wxCommandEvent& event);
    void CommitTimeEdit(int id, bool enterPressed);
    void OnTrackChosen(wxCommandEvent& event);
    void OnSpin(wxScrollEvent& event);
    void OnEditCommand(wxCommandEvent& event);
    void OnUpdateEdit(wxUpdateUIEvent& event);

    // Transport (MainViewTransport.cpp).
    void StopOperation();
    void OnStop(wxCommandEvent& event);
    void OnPause(wxCommandEvent& event);
    void OnPreviewCommand(wxCommandEvent& event);
    void OnViewCommand(wxCommandEvent& event);
    void OnEject(wxCommandEvent& event);
    void OnSetStart(wxCommandEvent& event);
    void OnSetStop(wxCommandEvent& event);
    void OnZoom(wxCommandEvent& event);
    void OnVolume(wxCommandEvent& event);
    void SetPauseBitmaps(bool resume);
    // Ends the preview the poll found over: the operation, and the drive's volume put back.
    void EndPreview();
    // The drive's volume as it was before the preview, once more if the last try failed.
    void RestoreCDVolume();
    // Refuses a range the drive cannot play or read, saying why; true when it may be used.
    bool CheckRange(const CCDTime& start, const CCDTime& end, const wxString& what);
    // Waits for the next event, at most until the deadline.
    void WaitForEvents(std::chrono::steady_clock::time_point deadline);

    // Polling and command states (MainViewPolling.cpp).
    // The tick counter's value while the first tick's drive choice runs: the timer does nothing.
    static constexpr int kFirstTickGuard = 34;
    // Has the next tick poll the drive.
    void PollSoon();
    void OnTimer(wxTimerEvent& event);
    void Tick();
    void ClearDisc();
    void FillTrackLists(bool reset);
    void OnUpdateCommand(wxUpdateUIEvent& event);
    void UpdateProgress(const CCDTime* position, const CCDTime& end);

    // Dialogs.
    void OnAbout(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);

  public:
    // Every modal box the form shows runs inside one of these. The box's own loop would run the
    // timer, whose ticks would act on a state that is half changed (during a failed drive switch
    // no drive is current while the box is up): the timer holds off while a box is up, and the
    // disc is polled at the first tick after the last one closed.
    class ModalBox {
      public:
        explicit ModalBox(CMainView& view);
        ~ModalBox();
        ModalBox(const ModalBox&) = delete;
        ModalBox& operator=(const ModalBox&) = delete;

      private:
        CMainView& m_view;
    };
    // Whether a command or button is built yet: those of later work stay greyed, listed in one
    // place (MainViewCommands.cpp).
    static bool CommandBuilt(int id);

  private:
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
    // The names of the disc in the current drive: those the user gave (the title store), and
    // where there is none the disc's own (CD-TEXT), name by name.
    std::unique_ptr<CTitleStore> m_titleStore;
    std::unique_ptr<CCDTextNames> m_discNames;
    std::unique_ptr<CFallbackNames> m_names;

    CCDTime m_startTime, m_stopTime, m_playEnd;
    CCDToc m_toc;
    uint16_t m_savedCDVolume = 0;
    bool m_volumeToRestore = false;  // a preview changed the drive's volume and it is not back
    CCDTime m_spinStep;
    uint32_t m_spinCount = 0;
    wxString m_lengthText;  // what the length edit showed last

    // The running operation's range and clock, for the progress gauge and the time left.
    CCDTime m_operationStart;
    std::chrono::steady_clock::time_point m_operationClock;
    bool m_ejectPending = false;   // Eject waits for the engine's operation to end
    bool m_stopRequested = false;  // Stop came before the engine's call began

    wxTimer m_timer;
    int m_modalDepth = 0;  // modal boxes up (ModalBox)
    bool m_firstTick = false;
    int m_tickCounter = 5;  // 34 while the first tick's drive choice runs
    uint64_t m_tickCount = 0;
    bool m_shutDown = false;
    int m_focusedEdit = 0;         // the time edit that has the focus (0 none)
    int m_undoEdit = 0;            // the time edit the Edit menu changed last
    wxString m_undoText;           // its text before that change (GTK entries keep no undo)
    bool m_checkingEdit = false;   // a time edit is being read (its box may take the focus)
    bool m_enterWithCtrl = false;  // the Enter being handled came with Ctrl
    wxWindow* m_focusBeforeOperation = nullptr;
    bool m_focusToStartTrack = true;  // the keyboard goes to the start-track list when it can

    // Controls (found by ID elsewhere; these spare the look-ups).
    std::vector<wxWindow*> m_soundButtons;  // PREV ... ADDLST
    wxBitmapButton* m_pause = nullptr;
    wxBitmapButton* m_stop = nullptr;
    wxChoice* m_startTrack = nullptr;
    wxChoice* m_stopTrack = nullptr;
    wxTextCtrl* m_startEdit = nullptr;
    wxTextCtrl* m_stopEdit = nullptr;
    wxTextCtrl* m_lengthEdit = nullptr;
    wxStaticText* m_sizeText = nullptr;
    wxStaticText* m_optionsText = nullptr;
    wxStaticText* m_statusText = nullptr;
    CDiscMap* m_discMap = nullptr;
    CWaveView* m_waveView = nullptr;
    CVolumeSlider* m_volume = nullptr;
    CSpinButton* m_startSpin = nullptr;
    CSpinButton* m_stopSpin = nullptr;
};
