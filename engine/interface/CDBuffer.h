// One delivered read: the driver module's buffer record, the byte offset at which the usable
// audio begins and the number of whole blocks delivered from there.
#pragma once

#include <cstdint>

#include "drivers/common/ZylDrv.h"

class CCDBuffer {
  public:
    CCDBuffer() = default;
    explicit CCDBuffer(CDBuffer* record) : m_record(record) {}

    void SetBuffer(CDBuffer* record) { m_record = record; }
    CDBuffer* GetRecord() const { return m_record; }

    uint8_t* ReadBuffer() const { return m_record ? m_record->data : nullptr; }
    // The module's delivered block count.
    uint32_t TransferLen() const { return m_record ? m_record->delivered : 0; }
    void SetTransferLength(uint32_t blocks) {
        if (m_record) {
            m_record->delivered = blocks;
        }
    }

    uint32_t SyncOffset() const { return m_syncOffset; }
    void SetSyncOffset(uint32_t offset) { m_syncOffset = offset; }
    // Blocks delivered from the sync offset on; 0 stands for the module's delivered count.
    uint32_t SyncTransferLength() const {
        return m_syncTransferLength != 0 ? m_syncTransferLength : TransferLen();
    }
    void SetSyncTransferLength(uint32_t blocks) { m_syncTransferLength = blocks; }

    // The delivered audio: SyncTransferLength() blocks from here.
    const uint8_t* Data() const { return ReadBuffer() ? ReadBuffer() + m_syncOffset : nullptr; }

  private:
    CDBuffer* m_record = nullptr;
    uint32_t m_syncOffset = 0;
    uint32_t m_syncTransferLength = 0;
};
