// The device interface over a driver module: loads the module (unless a setting names another,
// zyldrv32, or zyldrvemu when emulated drives are asked for), binds its 25 functions in ordinal
// order, initialises SCSI access once and turns every record the module returns into a
// CZylOSAPIErr.
#pragma once

#include <string>

#include "engine/interface/Interface.h"

class CSCSIInterface : public CInterface {
  public:
    // Environment variable that names the driver module (a name such as "zyldrvtk", or a path);
    // it takes precedence over the module argument.
    static constexpr const char* MODULE_VARIABLE = "TRELL_DRIVER_MODULE";

    // Loads the module and initialises it; `result` receives the outcome, which is also the
    // stored error. `module` is the device INI's choice, null or empty for the default:
    // zyldrv::DefaultDriverModule(), zyldrv32, or zyldrvemu when the environment's emulation
    // setting (TRELL_EMULATE) is not empty. A module is looked for beside the engine library,
    // then by its plain file name.
    explicit CSCSIInterface(CZylOSAPIErr& result, const char* module = nullptr);
    ~CSCSIInterface() override;
    CSCSIInterface(const CSCSIInterface&) = delete;
    CSCSIInterface& operator=(const CSCSIInterface&) = delete;

    CZylOSAPIErr OpenDrive(uint32_t driveId) override;
    CZylOSAPIErr CloseDrive(uint32_t driveId) override;
    CZylOSAPIErr GetFirstDrive(CDriveInf& info) override;
    CZylOSAPIErr GetNextDrive(CDriveInf& info) override;
    CZylOSAPIErr GetTOC(uint32_t driveId, CCDToc& toc) override;
    CZylOSAPIErr GetDriveModel(uint32_t driveId, char* model) override;
    InterfaceType GetType() override;
    CZylOSAPIErr GetDriveStatus(uint32_t driveId, uint32_t& status) override;
    CZylOSAPIErr ModeSelect(uint32_t driveId, uint8_t cdbByte1, void* data,
                            uint32_t length) override;
    CZylOSAPIErr ModeSense(uint32_t driveId, uint8_t cdbByte1, uint8_t pageByte, void* data,
                           uint32_t length) override;
    CZylOSAPIErr GetDeviceBlockSize(uint32_t driveId, uint32_t& size) override;
    CZylOSAPIErr SetDeviceBlockSize(uint32_t driveId, uint32_t size) override;
    CZylOSAPIErr Ioctl(uint32_t driveId, uint32_t code, void* data) override;
    CZylOSAPIErr GetReadBufferLength(uint32_t driveId, uint16_t& blocks) override;
    CZylOSAPIErr ReadAudioData(uint32_t driveId, CCommand& command, CCDBuffer& buffer,
                               uint32_t startBlock, uint16_t count) override;
    CZylOSAPIErr ReleaseBuffer(CCDBuffer& buffer) override;
    CZylOSAPIErr CheckReadStatus(uint32_t driveId, uint32_t& status) override;
    CZylOSAPIErr PlayAudio(uint32_t driveId, uint32_t startBlock, uint32_t endBlock) override;
    CZylOSAPIErr Pause(uint32_t driveId) override;
    CZylOSAPIErr Resume(uint32_t driveId) override;
    CZylOSAPIErr Stop(uint32_t driveId) override;
    CZylOSAPIErr Eject(uint32_t driveId) override;
    CZylOSAPIErr GetPlaybackPosition(uint32_t driveId, uint32_t& block) override;
    CZylOSAPIErr GetCDVolume(uint32_t driveId, uint16_t& volume) override;
    CZylOSAPIErr SetCDVolume(uint32_t driveId, uint16_t volume) override;
    CZylOSAPIErr GetUPCId(uint32_t driveId, char* upc) override;

    // What the module (or the loading) said about the last failure: which device, what to do.
    // "" when there is nothing to add to the error's own text. Shown after the error message.
    const char* GetLastErrorText() const { return m_lastText.c_str(); }
    // The file of the loaded module, or "" when none could be loaded.
    const std::string& ModulePath() const { return m_modulePath; }

  private:
    struct Functions {
#define ZYLDRV_FUNCTION_FIELD(ordinal, name, params) ZylDrv_##name##_t name = nullptr;
        ZYLDRV_FUNCTIONS(ZYLDRV_FUNCTION_FIELD)
#undef ZYLDRV_FUNCTION_FIELD
    };

    void Load(const char* module);
    // True when initialisation failed: the stored failure is then every result.
    bool Failed();
    CZylOSAPIErr Result(const OSAPIErr* record);

    void* m_module = nullptr;
    Functions m_fn;
    bool m_bound = false;
    ZylDrv_LastMessage_t m_lastMessage = nullptr;
    std::string m_modulePath;
    std::string m_initText;
    std::string m_lastText;
};
