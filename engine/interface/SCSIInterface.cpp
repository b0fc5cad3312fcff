/*
 * Loads a driver module at run time, binds its functions into a table and passes drive requests on
 * to them. The constructor runs Load and then the module's SCSI initialisation; the outcome stays
 * in m_error for the object's lifetime, and most requests check it through Failed before they
 * touch the table. Result turns the record a module function returns into an error value and
 * stores the module's message in m_lastText, so that text belongs to the latest call. The block
 * size methods build on ModeSense and ModeSelect, and GetTOC joins two module calls.
 */
#include "engine/interface/SCSIInterface.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drivers/common/ModuleChoice.h"
#include "engine/disc/CDToc.h"
#include "engine/interface/CDBuffer.h"

namespace {

// An address inside the engine library, to find the folder it was loaded from.
void EngineAnchor() {}

// Returns an empty string when the lookup fails or the reported path has no slash; Load then tries
// the plain file name only.
std::string EngineFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&EngineAnchor), &info) == 0 || !info.dli_fname) {
        return {};
    }
    const std::string file = info.dli_fname;
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    // The length test has to come first: std::equal walks the whole suffix backwards and would run
    // past the start of a shorter text.
    return text.size() >= suffix.size() &&
           std::equal(suffix.rbegin(), suffix.rend(), text.rbegin(), [](char a, char b) {
               // The casts are needed because tolower is undefined for negative char values other
               // than EOF.
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// The file name of a module named without a path: "zyldrv32" (or "ZYLDRV32.DLL") is
// "libzyldrv32.so"; a name with ".so" is taken as it is.
std::string ModuleFile(std::string name) {
    if (EndsWith(name, ".dll")) {
        // "ZYLDRV32.DLL" loses its last four characters and is lowered to "zyldrv32". A name
        // without the suffix keeps its case, so "ZYLDRV32" gives "libZYLDRV32.so".
        name.resize(name.size() - 4);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    // The match may be anywhere in the name, so a versioned "libzyldrv32.so.1" also passes
    // unchanged.
    if (name.find(".so") != std::string::npos) {
        return name;
    }
    return (name.rfind("lib", 0) == 0 ? name : "lib" + name) + ".so";
}

}  // namespace

CSCSIInterface::CSCSIInterface(CZylOSAPIErr& result, const char* module) {
    m_error = CZylOSAPIErr();
    Load(module);
    if (m_bound) {
        m_error = Result(m_fn.ScsiInit());
        // Later calls overwrite m_lastText; this copy lets Failed bring back the text that belongs
        // to the stored error.
        m_initText = m_lastText;
    } else {
        m_lastText = m_initText;
    }
    result = m_error;
}

CSCSIInterface::~CSCSIInterface() {
    // The module stays loaded: records it handed out may still be referenced.
    if (m_bound && !m_error) {
        // Deinitialisation is paired with a successful ScsiInit. As m_error holds only the outcome
        // of construction, a failed drive command does not prevent it.
        m_fn.ScsiDeinit();
    }
}

void CSCSIInterface::Load(const char* module) {
    const char* fromEnvironment = std::getenv(MODULE_VARIABLE);
    std::string choice = zyldrv::DefaultDriverModule();
    // A variable that is set but empty counts as not set, so the argument or the default still
    // applies.
    if (fromEnvironment && *fromEnvironment) {
        choice = fromEnvironment;
    } else if (module && *module) {
        choice = module;
    }

    std::vector<std::string> candidates;
    if (choice.find('/') != std::string::npos) {
        candidates.push_back(choice);
    } else {
        const std::string file = ModuleFile(choice);
        const std::string folder = EngineFolder();
        if (!folder.empty()) {
            candidates.push_back(folder + "/" + file);
        }
        candidates.push_back(file);
    }

    std::string loadError;
    for (const std::string& candidate : candidates) {
        // RTLD_NOW makes a module with unresolved functions fail here, where the next candidate
        // can be tried, and not in the middle of a later call. RTLD_LOCAL keeps its symbols out of
        // the lookup for libraries loaded afterwards.
        m_module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_module) {
            m_modulePath = candidate;
            break;
        }
        // The text must be fetched before the next dlopen, which may replace it.
        const char* error = dlerror();
        // Report the first failure that is more than a missing file, else the last one.
        if (loadError.empty() || loadError.find("No such file") != std::string::npos) {
            loadError = error ? error : candidate;
        }
    }
    if (!m_module) {
        m_error = CZylOSAPIErr(ELIBACC, ZYLDRV_OS_ERROR);
        m_initText = "Cannot load the driver module '" + choice + "': " + loadError;
        return;
    }

    // The functions in ordinal order; the first one missing makes the module unusable.
    void* symbols[ZYLDRV_FUNCTION_COUNT] = {};
    // On a missing function the early return leaves m_bound false although m_module is set, so
    // m_bound, not m_module, tells whether m_fn may be called.
    for (int i = 0; i < ZYLDRV_FUNCTION_COUNT; ++i) {
        symbols[i] = dlsym(m_module, ZYLDRV_FUNCTION_NAMES[i]);
        if (!symbols[i]) {
            m_error = CZylOSAPIErr(ENOSYS, ZYLDRV_OS_ERROR);
            m_initText = "The driver module " + m_modulePath + " lacks the function " +
                         ZYLDRV_FUNCTION_NAMES[i] + ".";
            return;
        }
    }
    // The macro list expands to one assignment per function and takes the symbols by position, so
    // it must keep the same order as ZYLDRV_FUNCTION_NAMES; otherwise a pointer would be bound
    // under the wrong type.
    int index = 0;
#define ZYLDRV_BIND(ordinal, name, params) \
    m_fn.name = reinterpret_cast<ZylDrv_##name##_t>(symbols[index++]);
    ZYLDRV_FUNCTIONS(ZYLDRV_BIND)
#undef ZYLDRV_BIND
    m_lastMessage =
        reinterpret_cast<ZylDrv_LastMessage_t>(dlsym(m_module, ZYLDRV_LAST_MESSAGE_NAME));
    // Set last, once the table is complete. The message function is optional: without it
    // m_lastMessage is null and Result leaves the text empty.
    m_bound = true;
}

// Restores the text along with the answer, because a volume call may have replaced m_lastText even
// though initialisation failed.
bool CSCSIInterface::Failed() {
    if (m_error) {
        m_lastText = m_initText;
        return true;
    }
    return false;
}

// Converts the record before calling into the module again for its message. A null record clears
// the text, so no message from an earlier failure lingers.
CZylOSAPIErr CSCSIInterface::Result(const OSAPIErr* record) {
    const CZylOSAPIErr result(record);
    if (record && m_lastMessage) {
        const char* text = m_lastMessage();
        m_lastText = text ? text : "";
    } else {
        m_lastText.clear();
    }
    return result;
}

// Forwards a call to the module function of the same name unless initialisation failed.
#define FORWARD(name, ...) (Failed() ? CZylOSAPIErr(m_error) : Result(m_fn.name(__VA_ARGS__)))

CZylOSAPIErr CSCSIInterface::OpenDrive(uint32_t driveId) {
    // After a failed load the pointers in m_fn are null; the macro's conditional evaluates the
    // module call only when Failed() is false.
    return FORWARD(OpenDrive, driveId);
}

CZylOSAPIErr CSCSIInterface::CloseDrive(uint32_t driveId) {
    return FORWARD(CloseDrive, driveId);
}

CZylOSAPIErr CSCSIInterface::GetFirstDrive(CDriveInf& info) {
    return FORWARD(GetFirstDrive, &info);
}

CZylOSAPIErr CSCSIInterface::GetNextDrive(CDriveInf& info) {
    return FORWARD(GetNextDrive, &info);
}

CZylOSAPIErr CSCSIInterface::GetTOC(uint32_t driveId, CCDToc& toc) {
    if (Failed()) {
        return m_error;
    }
    // A failed read leaves first track 0, which the table of contents shows as invalid.
    CDToc raw;
    std::memset(&raw, 0, sizeof raw);
    raw.firstTrack = 0;
    // The returned error is dropped on purpose: failure has to show in the contents of raw. The
    // text from this call is also replaced by that of the next one.
    Result(m_fn.GetTOC(driveId, &raw));
    char upc[16] = {};
    Result(m_fn.GetUPCId(driveId, upc));
    // Guarantees termination, leaving room for at most 15 characters.
    upc[15] = '\0';
    toc.FillTOC(&raw, upc);
    return CZylOSAPIErr();
}

CZylOSAPIErr CSCSIInterface::GetDriveModel(uint32_t, char*) {
    return CZylOSAPIErr();
}

CInterface::InterfaceType CSCSIInterface::GetType() {
    return SCSI;
}

CZylOSAPIErr CSCSIInterface::GetDriveStatus(uint32_t driveId, uint32_t& status) {
    return FORWARD(GetDriveStatus, driveId, &status);
}

CZylOSAPIErr CSCSIInterface::ModeSelect(uint32_t driveId, uint8_t cdbByte1, void* data,
                                        uint32_t length) {
    return FORWARD(ModeSelect, driveId, cdbByte1, data, length);
}

CZylOSAPIErr CSCSIInterface::ModeSense(uint32_t driveId, uint8_t cdbByte1, uint8_t pageByte,
                                       void* data, uint32_t length) {
    return FORWARD(ModeSense, driveId, cdbByte1, pageByte, data, length);
}

CZylOSAPIErr CSCSIInterface::GetDeviceBlockSize(uint32_t driveId, uint32_t& size) {
    // The block length of the block descriptor that follows the 4-byte mode header.
    uint8_t reply[12] = {};
    // Twelve bytes hold the 4-byte header and one 8-byte descriptor. Byte 3 is the descriptor
    // length and bytes 9 to 11 the block length, high byte first: 00 09 30 gives 0x930, or 2352.
    CZylOSAPIErr error = ModeSense(driveId, 0, 0, reply, sizeof reply);
    if (error) {
        size = 0;
        return error;
    }
    // A drive that reports no block descriptor has no block length to give.
    size = reply[3] >= 8 ? (uint32_t{reply[9]} << 16) | (uint32_t{reply[10]} << 8) | reply[11] : 0;
    return error;
}

CZylOSAPIErr CSCSIInterface::SetDeviceBlockSize(uint32_t driveId, uint32_t size) {
    uint8_t sensed[12] = {};
    ModeSense(driveId, 0, 0, sensed, sizeof sensed);
    // Header with the medium's device-specific bits kept, one block descriptor of density 0 and
    // block count 0 (all blocks), and the new block length.
    uint8_t list[12] = {};
    list[2] = sensed[2] & 0x70;
    list[3] = 8;
    list[8] = static_cast<uint8_t>(size >> 24);
    list[9] = static_cast<uint8_t>(size >> 16);
    // For a size of 2352 (0x930) this byte becomes 0x09 and the next 0x30, the same order in which
    // GetDeviceBlockSize reads them.
    list[10] = static_cast<uint8_t>(size >> 8);
    list[11] = static_cast<uint8_t>(size);
    return ModeSelect(driveId, 0, list, sizeof list);
}

CZylOSAPIErr CSCSIInterface::Ioctl(uint32_t driveId, uint32_t code, void* data) {
    return FORWARD(Ioctl, driveId, code, data);
}

CZylOSAPIErr CSCSIInterface::GetReadBufferLength(uint32_t driveId, uint16_t& blocks) {
    return FORWARD(GetReadBufferLength, driveId, &blocks);
}

CZylOSAPIErr CSCSIInterface::ReadAudioData(uint32_t driveId, CCommand& command, CCDBuffer& buffer,
                                           uint32_t startBlock, uint16_t count) {
    if (Failed()) {
        return m_error;
    }
    // Stays null if the module supplies no record, and buffer.Data() is then null too.
    CDBuffer* record = nullptr;
    CZylOSAPIErr error =
        Result(m_fn.ReadAudioData(driveId, static_cast<GenericScsi*>(command.GetCommandBuffer()),
                                  &record, startBlock, count));
    // Done on failure as well, so the buffer does not keep the record of an earlier read. Its sync
    // offset and sync length are not reset here.
    buffer.SetBuffer(record);
    return error;
}

// Makes no module call and leaves the record pointer in the buffer as it is.
CZylOSAPIErr CSCSIInterface::ReleaseBuffer(CCDBuffer&) {
    return Failed() ? m_error : CZylOSAPIErr();
}

CZylOSAPIErr CSCSIInterface::CheckReadStatus(uint32_t driveId, uint32_t& status) {
    return FORWARD(CheckReadStatus, driveId, &status);
}

CZylOSAPIErr CSCSIInterface::PlayAudio(uint32_t driveId, uint32_t startBlock, uint32_t endBlock) {
    return FORWARD(PlayAudio, driveId, startBlock, endBlock);
}

CZylOSAPIErr CSCSIInterface::Pause(uint32_t driveId) {
    return FORWARD(Pause, driveId);
}

CZylOSAPIErr CSCSIInterface::Resume(uint32_t driveId) {
    return FORWARD(Resume, driveId);
}

CZylOSAPIErr CSCSIInterface::Stop(uint32_t driveId) {
    return FORWARD(Stop, driveId);
}

CZylOSAPIErr CSCSIInterface::Eject(uint32_t driveId) {
    return FORWARD(Eject, driveId);
}

CZylOSAPIErr CSCSIInterface::GetPlaybackPosition(uint32_t driveId, uint32_t& block) {
    return FORWARD(GetPlaybackPosition, driveId, &block);
}

// The volume goes to the module whatever the stored error says, as long as there is a module.
CZylOSAPIErr CSCSIInterface::GetCDVolume(uint32_t driveId, uint16_t& volume) {
    return m_bound ? Result(m_fn.GetCDVolume(driveId, &volume)) : CZylOSAPIErr(m_error);
}

// Without a bound module Load has already set m_error, so the fallback is a real failure. When the
// call does go through, its message replaces m_lastText.
CZylOSAPIErr CSCSIInterface::SetCDVolume(uint32_t driveId, uint16_t volume) {
    return m_bound ? Result(m_fn.SetCDVolume(driveId, volume)) : CZylOSAPIErr(m_error);
}

// No buffer size is passed on, so the caller must provide enough room; GetTOC uses 16 bytes.
CZylOSAPIErr CSCSIInterface::GetUPCId(uint32_t driveId, char* upc) {
    return FORWARD(GetUPCId, driveId, upc);
}
