// Error values returned by every engine operation. No exceptions are used anywhere: an operation
// returns one of these by value, a caller tests it with operator int (non-zero = failure) and
// passes it on by copying it. The error class travels with the value, so a CZylErr copied from a
// drive error still names the driver heading.
#pragma once

#include <cstdint>
#include <memory>

struct OSAPIErr;

// Error class values, one per class of the family.
enum ZylErrorClass : uint32_t {
    ZYL_ERRCLASS_NONE = 0,
    ZYL_ERRCLASS_OSAPI = 0x10000,
    ZYL_ERRCLASS_FILE = 0x20000,
    ZYL_ERRCLASS_ENGINE = 0x40000,
    ZYL_ERRCLASS_SOUNDOUT = 0x100000,
    ZYL_ERRCLASS_CDROM = 0x200000,
};

// Message ID of each class heading; the specific text of code c is heading + c.
enum ZylErrorHeading : uint16_t {
    ZYL_HEADING_NONE = 0,
    ZYL_HEADING_OSAPI = 8192,
    ZYL_HEADING_FILE = 8704,
    ZYL_HEADING_ENGINE = 9216,
    ZYL_HEADING_SOUNDOUT = 10240,
    ZYL_HEADING_CDROM = 10752,
};

// Extended info types.
constexpr uint8_t ZYL_EXTINFO_SENSE = 1;

class CZylErr {
  public:
    CZylErr();
    CZylErr(uint32_t osError, uint32_t generalError);
    CZylErr(const CZylErr& other);
    CZylErr& operator=(const CZylErr& other);

  protected:
    // Stores the class value and heading ID of the constructing class.
    virtual void _SetErrorClassInfo();

  public:
    virtual ~CZylErr();
    virtual void SetExtendedInfo(uint8_t type, const uint8_t* data, uint16_t length);
    virtual uint8_t HasExtendedInfo() const;
    virtual uint32_t GetExtendedInfoType() const;
    virtual const uint8_t* GetExtendedInfo() const;

    void SetGeneralError(uint32_t code) { m_generalError = code; }
    uint32_t GetGeneralError() const { return m_generalError; }
    void SetOSError(uint32_t code) { m_osError = code; }
    uint32_t GetOSError() const { return m_osError; }
    uint32_t GetGeneralErrorClass() const { return m_errorClass; }
    uint16_t GetGenErrorBaseDescID() const { return m_baseDescId; }
    uint32_t GetGenErrorDescID() const { return m_baseDescId + m_generalError; }
    // Makes the value a success; class, heading and extended info stay.
    void ClearError() { m_osError = m_generalError = 0; }
    operator int() const { return (m_generalError != 0 || m_osError != 0) ? 1 : 0; }

    // The stored extended info, whatever the class: what every value carries and copies.
    uint16_t ExtendedInfoLength() const { return m_extInfoLength; }

  protected:
    void SetClassInfo(uint32_t errorClass, uint16_t baseDescId) {
        m_errorClass = errorClass;
        m_baseDescId = baseDescId;
    }
    void StoreExtendedInfo(uint8_t type, const uint8_t* data, uint16_t length);
    void FreeExtendedInfo();
    void CopyFrom(const CZylErr& other);

    const uint8_t* StoredExtendedInfo() const { return m_extInfo.get(); }
    uint8_t StoredExtendedInfoType() const { return m_extInfoType; }

  private:
    uint32_t m_osError = 0;
    uint32_t m_generalError = 0;
    uint32_t m_errorClass = 0;
    std::unique_ptr<uint8_t[]> m_extInfo;
    uint16_t m_baseDescId = 0;
    uint16_t m_extInfoLength = 0;
    uint8_t m_extInfoType = 0;
};

// Declares a class of the family: the constructors of every class (default, OS error and general
// error, copy of any error value keeping its class) and its own class information.
#define ZYL_DECLARE_ERROR_CLASS(Name)                                                    \
    class Name : public CZylErr {                                                        \
      public:                                                                            \
        Name() { _SetErrorClassInfo(); }                                                 \
        Name(uint32_t osError, uint32_t generalError) : CZylErr(osError, generalError) { \
            _SetErrorClassInfo();                                                        \
        }                                                                                \
        Name(const CZylErr& other) : CZylErr(other) {}                                   \
        Name(const Name& other) : CZylErr(other) {}                                      \
        Name& operator=(const CZylErr& other) {                                          \
            CZylErr::operator=(other);                                                   \
            return *this;                                                                \
        }                                                                                \
        Name& operator=(const Name& other) {                                             \
            CZylErr::operator=(other);                                                   \
            return *this;                                                                \
        }                                                                                \
        ~Name() override = default;                                                      \
                                                                                         \
      protected:                                                                         \
        void _SetErrorClassInfo() override;                                              \
    }

ZYL_DECLARE_ERROR_CLASS(CZylFileErr);
ZYL_DECLARE_ERROR_CLASS(CZylEngineErr);
ZYL_DECLARE_ERROR_CLASS(CZylSoundOutErr);
ZYL_DECLARE_ERROR_CLASS(CZylCDRomErr);

// Driver errors: the only class that exposes its extended info (the SCSI sense data), and the one
// that converts the driver modules' OSAPIErr records.
class CZylOSAPIErr : public CZylErr {
  public:
    CZylOSAPIErr() { _SetErrorClassInfo(); }
    CZylOSAPIErr(uint32_t osError, uint32_t generalError) : CZylErr(osError, generalError) {
        _SetErrorClassInfo();
    }
    explicit CZylOSAPIErr(const OSAPIErr* record);
    CZylOSAPIErr(const CZylErr& other) : CZylErr(other) {}
    CZylOSAPIErr(const CZylOSAPIErr& other) : CZylErr(other) {}
    CZylOSAPIErr& operator=(const CZylErr& other) {
        CZylErr::operator=(other);
        return *this;
    }
    CZylOSAPIErr& operator=(const CZylOSAPIErr& other) {
        CZylErr::operator=(other);
        return *this;
    }
    // A null record (success) leaves the value unchanged.
    CZylOSAPIErr& operator=(const OSAPIErr* record);

  protected:
    void _SetErrorClassInfo() override;

  public:
    ~CZylOSAPIErr() override = default;
    void SetExtendedInfo(uint8_t type, const uint8_t* data, uint16_t length) override;
    uint8_t HasExtendedInfo() const override;
    uint32_t GetExtendedInfoType() const override;
    const uint8_t* GetExtendedInfo() const override;
};
