/*
 * Holds error values that own a private copy of their extended info. Constructors set the class
 * and heading, while copying takes both from the source, so a plain CZylErr copied from a derived
 * error keeps its class, codes and bytes. Only CZylOSAPIErr reports those bytes through the
 * accessors; the base answers that there are none.
 */
#include "engine/errors/ZylErr.h"

#include <cstring>
#include <new>

#include "drivers/common/ZylDrv.h"

CZylErr::CZylErr() {
    _SetErrorClassInfo();
}

CZylErr::CZylErr(uint32_t osError, uint32_t generalError)
    : m_osError(osError), m_generalError(generalError) {
    _SetErrorClassInfo();
}

CZylErr::CZylErr(const CZylErr& other) {
    CopyFrom(other);
}

CZylErr& CZylErr::operator=(const CZylErr& other) {
    // Self-assignment would otherwise free the bytes before they are copied.
    if (this != &other) {
        FreeExtendedInfo();
        CopyFrom(other);
    }
    return *this;
}

CZylErr::~CZylErr() = default;

void CZylErr::_SetErrorClassInfo() {
    SetClassInfo(ZYL_ERRCLASS_NONE, ZYL_HEADING_NONE);
}

void CZylErr::SetExtendedInfo(uint8_t, const uint8_t*, uint16_t) {}
uint8_t CZylErr::HasExtendedInfo() const {
    return 0;
}
uint32_t CZylErr::GetExtendedInfoType() const {
    return 0;
}
const uint8_t* CZylErr::GetExtendedInfo() const {
    return nullptr;
}

void CZylErr::CopyFrom(const CZylErr& other) {
    m_osError = other.m_osError;
    m_generalError = other.m_generalError;
    m_errorClass = other.m_errorClass;
    m_baseDescId = other.m_baseDescId;
    // Makes a second allocation, so neither value depends on the other's lifetime.
    StoreExtendedInfo(other.m_extInfoType, other.m_extInfo.get(), other.m_extInfoLength);
}

void CZylErr::FreeExtendedInfo() {
    m_extInfo.reset();
    m_extInfoLength = 0;
}

void CZylErr::StoreExtendedInfo(uint8_t type, const uint8_t* data, uint16_t length) {
    // Freeing first leaves length 0 on each early return. The data must therefore not point into
    // this object's own stored bytes.
    FreeExtendedInfo();
    m_extInfoType = type;
    if (length == 0 || data == nullptr) {
        return;
    }
    // When the copy cannot be allocated the value keeps its codes and carries no extended info:
    // the sense data is a detail of the message, the error itself must not be lost.
    m_extInfo.reset(new (std::nothrow) uint8_t[length]);
    if (!m_extInfo) {
        return;
    }
    std::memcpy(m_extInfo.get(), data, length);
    // Set only after the copy succeeds, so a nonzero length means the bytes are there.
    m_extInfoLength = length;
}

void CZylFileErr::_SetErrorClassInfo() {
    SetClassInfo(ZYL_ERRCLASS_FILE, ZYL_HEADING_FILE);
}
void CZylEngineErr::_SetErrorClassInfo() {
    SetClassInfo(ZYL_ERRCLASS_ENGINE, ZYL_HEADING_ENGINE);
}
void CZylSoundOutErr::_SetErrorClassInfo() {
    SetClassInfo(ZYL_ERRCLASS_SOUNDOUT, ZYL_HEADING_SOUNDOUT);
}
void CZylCDRomErr::_SetErrorClassInfo() {
    SetClassInfo(ZYL_ERRCLASS_CDROM, ZYL_HEADING_CDROM);
}

void CZylOSAPIErr::_SetErrorClassInfo() {
    SetClassInfo(ZYL_ERRCLASS_OSAPI, ZYL_HEADING_OSAPI);
}

CZylOSAPIErr::CZylOSAPIErr(const OSAPIErr* record) {
    // The base constructor has already set the neutral class, because a derived override is not
    // reached during base construction.
    _SetErrorClassInfo();
    *this = record;
}

CZylOSAPIErr& CZylOSAPIErr::operator=(const OSAPIErr* record) {
    // A null record leaves the value as it was.
    if (record == nullptr) {
        return *this;
    }
    FreeExtendedInfo();
    SetOSError(record->osError);
    SetGeneralError(record->generalError);
    if (record->senseData != nullptr) {
        // Copies a fixed length, so senseData must point to at least ZYLDRV_SENSE_LENGTH readable
        // bytes.
        StoreExtendedInfo(ZYL_EXTINFO_SENSE, record->senseData, ZYLDRV_SENSE_LENGTH);
    }
    return *this;
}

void CZylOSAPIErr::SetExtendedInfo(uint8_t type, const uint8_t* data, uint16_t length) {
    StoreExtendedInfo(type, data, length);
}

uint8_t CZylOSAPIErr::HasExtendedInfo() const {
    // Judged by length, so a failed allocation counts as no info.
    return ExtendedInfoLength() != 0 ? 1 : 0;
}
uint32_t CZylOSAPIErr::GetExtendedInfoType() const {
    return StoredExtendedInfoType();
}
const uint8_t* CZylOSAPIErr::GetExtendedInfo() const {
    return StoredExtendedInfo();
}
