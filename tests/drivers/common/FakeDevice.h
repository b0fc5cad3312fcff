// A scripted drive for the module's logic: it records every command and answers through a
// handler the test sets.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "drivers/common/DriverModule.h"

struct SentCommand {
    std::vector<uint8_t> cdb;
    zyldrv::Direction direction;
    std::vector<uint8_t> dataOut;  // the data of an out transfer
    uint32_t length;
    void* data;
};

// Fixed-format sense data with a key and an additional sense code.
inline zyldrv::ScsiOutcome CheckCondition(uint8_t key, uint8_t asc = 0, uint8_t ascq = 0) {
    zyldrv::ScsiOutcome outcome;
    outcome.status = 0x02;
    outcome.sense[0] = 0x70;
    outcome.sense[2] = key;
    outcome.sense[7] = 10;
    outcome.sense[12] = asc;
    outcome.sense[13] = ascq;
    return outcome;
}

class FakeDevice : public zyldrv::CScsiDevice {
  public:
    using Handler = std::function<zyldrv::ScsiOutcome(const GenericScsi&, uint8_t* data)>;

    explicit FakeDevice(std::vector<SentCommand>& log, uint32_t maxTransfer = 65536)
        : m_log(log), m_maxTransfer(maxTransfer) {}

    Handler handler;  // null: every command succeeds without data
    uint32_t openError = 0;
    int* closes = nullptr;  // counts the closes of an open device

    uint32_t Open(std::string& message) override {
        if (openError != 0) {
            message = "cannot open fake";
            return openError;
        }
        m_open = true;
        return 0;
    }
    void Close() override {
        if (m_open && closes) {
            ++*closes;
        }
        m_open = false;
    }
    bool IsOpen() const override { return m_open; }
    zyldrv::ScsiOutcome Execute(const GenericScsi& command, zyldrv::Direction direction) override {
        SentCommand sent{{command.cdb, command.cdb + command.cdbLength},
                         direction,
                         {},
                         command.dataLength,
                         command.data};
        if (direction == zyldrv::Direction::Out) {
            const auto* data = static_cast<const uint8_t*>(command.data);
            sent.dataOut.assign(data, data + command.dataLength);
        }
        m_log.push_back(sent);
        return handler ? handler(command, static_cast<uint8_t*>(command.data))
                       : zyldrv::ScsiOutcome{};
    }
    uint32_t MaxTransferBytes() const override { return m_maxTransfer; }
    std::string Describe() const override { return "fake"; }

  private:
    std::vector<SentCommand>& m_log;
    uint32_t m_maxTransfer;
    bool m_open = false;
};
