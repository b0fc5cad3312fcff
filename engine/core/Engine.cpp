// The engine's drive list and selection, translation settings and status.
#include "engine/core/Engine.h"

#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "engine/drives/KnownCDTypes.h"
#include "engine/drives/MMCCDRom.h"
#include "engine/drives/NEC3XCDRom.h"
#include "engine/drives/Sony561CDRom.h"
#include "engine/drives/Toshiba3401CDRom.h"
#include "engine/interface/Interface.h"

namespace {

constexpr uint32_t kBadDriveId = 1;
constexpr uint32_t kUnknownType = 2;

}  // namespace

// Types and keeps each drive the interface reports, up to MaxDrives. The early returns all come
// before the first record is stored and leave m_initialised 0 and the table empty, which the
// destructor relies on.
CEngine::CEngine(CZylErr& result, YieldCallback yield, CInterface* interface,
                 const KnownCDTypes* knownTypes, uint32_t knownTypeCount)
    : m_interface(interface) {
    if (result || !interface) {
        return;
    }
    if (!knownTypes) {
        knownTypes = g_builtinCDTypes;
        knownTypeCount = g_builtinCDTypeCount;
    }

    CDriveInf* record = new (std::nothrow) CDriveInf{};
    if (!record) {
        result = CZylEngineErr(0, 3);
        return;
    }
    result = m_interface->GetFirstDrive(*record);
    if (result) {
        delete record;
        return;
    }
    int count = 0;
    while (record) {
        // The name is used as a C string from here on, so it must end inside its array however the
        // driver filled it.
        record->name[sizeof(record->name) - 1] = '\0';
        record->modelType = FindCDType(record->name, knownTypes, knownTypeCount);
        // The table has precedence: only a drive it does not know is probed. One that fails the
        // probe stays listed as unknown, and SetCurrentDrive refuses it.
        if (record->modelType == CDRomTypeUnknown &&
            CMMCCDRom::ProbeCDDA(m_interface, record->driveId)) {
            record->modelType = CDRomTypeMMC;
        }
        m_driveTable[count++] = record;
        // Stopping here leaves the extra last entry null, the end mark that the drive list is read
        // up to.
        if (count == MaxDrives) {
            break;
        }
        record = new (std::nothrow) CDriveInf{};
        // A nonzero answer is taken as the end of the list, not as a failure: the drives found so
        // far stay and result remains clear. A failed allocation ends the loop in the same way.
        if (record && m_interface->GetNextDrive(*record)) {
            delete record;
            record = nullptr;
        }
    }

    m_mixType = MixStereo;
    m_amplification = 100;
    m_sampleRate = 44100;
    m_sampleSize = 16;
    m_trimSilence = 0;
    m_engineStatus = 0;
    m_yield = yield;
    m_initialised = 1;
}

CEngine::~CEngine() {
    if (!m_initialised) {
        return;
    }
    delete m_currentDrive;
    m_currentDrive = nullptr;
    for (CDriveInf*& record : m_driveTable) {
        delete record;
        record = nullptr;
    }
}

int CEngine::GetFirstDrive(CDriveInf& info, uint8_t) {
    if (!m_driveTable[0]) {
        return 0;
    }
    info = *m_driveTable[0];
    m_enumPosition = 1;
    return 1;
}

// Continues after the record GetFirstDrive copied, which sets the position to 1. At the null entry
// the position stays where it is, so further calls keep returning 0.
int CEngine::GetNextDrive(CDriveInf& info) {
    if (m_enumPosition > MaxDrives || !m_driveTable[m_enumPosition]) {
        return 0;
    }
    info = *m_driveTable[m_enumPosition++];
    return 1;
}

CZylErr CEngine::SetCurrentDrive(uint32_t driveId, CCDRom*& drive) {
    // The pointer is tested as well as the ID, because a failed selection can leave an old ID
    // without a drive object; asking for that ID again then builds a new one.
    if (m_currentDrive && m_currentDriveId == driveId) {
        return CZylEngineErr();
    }
    const CDriveInf* record = nullptr;
    for (int i = 0; i < MaxDrives && m_driveTable[i]; ++i) {
        if (m_driveTable[i]->driveId == driveId) {
            record = m_driveTable[i];
            break;
        }
    }
    if (!record) {
        return CZylEngineErr(0, kBadDriveId);
    }

    // An ID not in the table has returned by now with the current drive intact. From here the old
    // object is gone even if the new one fails, so pointers handed out for it are no longer valid.
    delete m_currentDrive;
    m_currentDrive = nullptr;

    CZylErr result = CZylEngineErr();
    switch (record->modelType) {
        case CDRomTypeSony561:
            m_currentDrive =
                new (std::nothrow) CSony561CDRom(driveId, m_interface, result, m_yield);
            break;
        case CDRomTypeToshiba3401:
            m_currentDrive =
                new (std::nothrow) CToshiba3401CDRom(driveId, m_interface, result, m_yield);
            break;
        case CDRomTypeNEC3X:
            m_currentDrive = new (std::nothrow) CNEC3XCDRom(driveId, m_interface, result, m_yield);
            break;
        case CDRomTypeMMC:
            m_currentDrive = new (std::nothrow) CMMCCDRom(driveId, m_interface, result, m_yield);
            break;
        default:
            drive = nullptr;
            return CZylEngineErr(0, kUnknownType);
    }

    m_currentDriveId = driveId;
    // The constructor reports failure through result. Such an object is destroyed, so the caller
    // gets the error and a null drive.
    if (result) {
        delete m_currentDrive;
        m_currentDrive = nullptr;
    } else if (m_currentDrive && NeedsLastBlockSyn(record->name)) {
        m_currentDrive->SetLastBlockSynFlag(1);
    }
    // Hands on the sink set earlier, so that it survives a change of drive.
    if (m_currentDrive) {
        m_currentDrive->SetEventSink(m_eventSink, m_eventContext);
    }
    drive = m_currentDrive;
    return result;
}

CZylErr CEngine::SetCDDataTranslationParams(MixType mix, uint16_t amplification,
                                            uint32_t sampleRate, uint16_t sampleSize,
                                            uint8_t trimSilence) {
    // The values are stored unchecked and take effect where the translation reads them.
    m_mixType = mix;
    m_amplification = amplification;
    m_sampleRate = sampleRate;
    m_sampleSize = sampleSize;
    m_trimSilence = trimSilence;
    return CZylEngineErr();
}

void CEngine::GetCDDataTranslationParams(MixType& mix, uint16_t& amplification,
                                         uint32_t& sampleRate, uint16_t& sampleSize,
                                         uint8_t& trimSilence) const {
    mix = m_mixType;
    amplification = m_amplification;
    sampleRate = m_sampleRate;
    sampleSize = m_sampleSize;
    trimSilence = m_trimSilence;
}

uint8_t CEngine::IsStereo() const {
    return (m_mixType == MixMono || m_mixType == MixMonoLeft || m_mixType == MixMonoRight) ? 0 : 1;
}

void CEngine::SetEventSink(ZylEventSink sink, void* context) {
    m_eventSink = sink;
    m_eventContext = context;
    if (m_currentDrive) {
        m_currentDrive->SetEventSink(sink, context);
    }
}

// Yields first because the program may call Resume or Stop from inside the callback: after a
// Resume there the pause bit is clear and the sleep is skipped. This is a single turn, so the
// caller has to loop.
void CEngine::_WaitWhilePaused() const {
    CallYield();
    if (m_engineStatus & EngineStatusPause) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

CZylErr CEngine::Pause() {
    m_engineStatus |= EngineStatusPause;
    return CZylEngineErr();
}

CZylErr CEngine::Resume() {
    // Clears only the pause bit: a status of 3, paused and stopped, becomes 2, so a pending stop
    // survives.
    m_engineStatus &= static_cast<uint16_t>(~EngineStatusPause);
    return CZylEngineErr();
}

CZylErr CEngine::Stop() {
    // The pause bit stays as it is, so a paused status of 1 becomes 3 and a loop that waits out a
    // pause has to test for the stop as well.
    m_engineStatus |= EngineStatusStop;
    return CZylEngineErr();
}
