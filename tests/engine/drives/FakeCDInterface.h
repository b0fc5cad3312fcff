// A device interface over one simulated drive, for tests of the drive objects and the engine that
// need exact control of what a drive answers: every command is recorded, the positioning of each
// read is set by the test, and errors are injected per read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/disc/CDToc.h"
#include "engine/interface/CDBuffer.h"
#include "engine/interface/Interface.h"

namespace fake {

// Deterministic audio without repeated blocks: each sample frame comes from a hash of its index.
inline std::vector<uint8_t> MakeDisc(uint32_t blocks, uint32_t seed = 1) {
    std::vector<uint8_t> audio(static_cast<size_t>(blocks) * CD_BLOCK_BYTES);
    uint32_t x = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < audio.size(); i += 4) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        std::memcpy(&audio[i], &x, 4);
    }
    return audio;
}

struct Command {
    std::vector<uint8_t> cdb;
    std::vector<uint8_t> data;  // the data sent (out) or, for reads, empty
    uint32_t dataLength = 0;
    uint32_t start = 0;
    uint16_t count = 0;
    int64_t origin = 0;  // for reads: the disc byte the delivered data began at
};

class FakeCDInterface : public CInterface {
  public:
    struct Drive {
        std::string name;
        uint32_t id;
    };

    FakeCDInterface(std::vector<uint8_t> disc, uint16_t readLength)
        : disc(std::move(disc)),
          readLength(readLength),
          buffer(readLength * size_t{CD_BLOCK_BYTES}) {
        record.data = buffer.data();
        record.capacity = readLength;
        drives.push_back({"SONY    CD-ROM CDU-561 1.8k", 0});
    }

    uint32_t Blocks() const { return static_cast<uint32_t>(disc.size() / CD_BLOCK_BYTES); }

    // Where a read of start delivers from, in sample frames relative to start's first frame.
    std::function<int64_t(uint32_t start, uint16_t count)> positioning = [](uint32_t, uint16_t) {
        return int64_t{0};
    };
    // Errors for the next reads, one a read: 0 = success, else a driver code.
    std::deque<uint16_t> readErrors;
    // Blocks the next successful reads deliver, one a read (fewer than asked: a short
    // transfer); reads beyond the list deliver all they were asked for.
    std::deque<uint16_t> deliveries;
    // Reads of more blocks than this fail with code 15.
    uint16_t maxTransfer = 0xFFFF;
    // Polls of the read status that report busy after each read.
    int busyPolls = 0;
    bool hasDisc = true;
    // Lead-out reported by the table of contents; 0: the end of the disc's audio.
    uint32_t leadOut = 0;
    bool failPosition = false;
    uint32_t blockSize = 2048;
    uint8_t necMode = 0x00;
    // The capabilities page reply of the probe by drive ID (none: the command fails).
    std::map<uint32_t, std::vector<uint8_t>> capabilities;

    std::vector<uint8_t> disc;
    uint16_t readLength;
    std::vector<Command> reads;
    std::vector<Command> passthrough;
    std::vector<Command> modeSelects;
    std::vector<std::pair<uint32_t, uint16_t>> ioctls;  // code, 16-bit value for code 3
    std::vector<std::pair<uint32_t, uint32_t>> plays;
    std::vector<uint32_t> opened;
    std::vector<uint32_t> closed;
    std::vector<Drive> drives;
    int pollsLeft = 0;

    CZylOSAPIErr OpenDrive(uint32_t id) override {
        opened.push_back(id);
        return CZylOSAPIErr();
    }
    CZylOSAPIErr CloseDrive(uint32_t id) override {
        closed.push_back(id);
        return CZylOSAPIErr();
    }
    CZylOSAPIErr GetFirstDrive(CDriveInf& info) override {
        enumeration = 0;
        return GetNextDrive(info);
    }
    CZylOSAPIErr GetNextDrive(CDriveInf& info) override {
        if (enumeration >= drives.size()) {
            return CZylOSAPIErr(0, ZYLDRV_NO_DRIVES);
        }
        info = CDriveInf{};
        std::strncpy(info.name, drives[enumeration].name.c_str(), sizeof(info.name) - 1);
        info.driveId = drives[enumeration].id;
        info.present = 1;
        enumeration++;
        return CZylOSAPIErr();
    }
    CZylOSAPIErr GetTOC(uint32_t, CCDToc& toc) override {
        CDToc raw{};
        if (hasDisc) {
            raw.firstTrack = 1;
            raw.lastTrack = 1;
            raw.entries[0] = {0, 0x10, 1, 0, 0};
            raw.entries[1] = {0, 0x10, 0xAA, 0, leadOut ? leadOut : Blocks()};
        }
        toc.FillTOC(&raw, "");
        return CZylOSAPIErr();
    }
    CZylOSAPIErr GetDriveModel(uint32_t, char*) override { return CZylOSAPIErr(); }
    InterfaceType GetType() override { return SCSI; }
    CZylOSAPIErr GetDriveStatus(uint32_t, uint32_t& status) override {
        status = 0;
        return CZylOSAPIErr();
    }
    CZylOSAPIErr ModeSelect(uint32_t, uint8_t byte1, void* data, uint32_t length) override {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        modeSelects.push_back({{0x15, byte1, 0, 0, static_cast<uint8_t>(length), 0},
                               {bytes, bytes + length},
                               length,
                               0,
                               0,
                               0});
        return CZylOSAPIErr();
    }
    CZylOSAPIErr ModeSense(uint32_t, uint8_t, uint8_t, void*, uint32_t) override {
        return CZylOSAPIErr(0, ZYLDRV_CHECK_CONDITION);
    }
    CZylOSAPIErr GetDeviceBlockSize(uint32_t, uint32_t& size) override {
        size = blockSize;
        return CZylOSAPIErr();
    }
    CZylOSAPIErr SetDeviceBlockSize(uint32_t, uint32_t size) override {
        blockSize = size;
        return CZylOSAPIErr();
    }
    CZylOSAPIErr Ioctl(uint32_t id, uint32_t code, void* data) override {
        if (code == ZYL_IOCTL_SETREADLENGTH) {
            ioctls.push_back({code, *static_cast<uint16_t*>(data)});
            return CZylOSAPIErr(0, ZYLDRV_BAD_IOCTL);
        }
        ioctls.push_back({code, 0});
        if (code != ZYL_IOCTL_PASSTHROUGH) {
            return CZylOSAPIErr(0, ZYLDRV_BAD_IOCTL);
        }
        GenericScsi& scsi = *static_cast<GenericScsi*>(data);
        uint8_t* bytes = static_cast<uint8_t*>(scsi.data);
        Command command{{scsi.cdb, scsi.cdb + scsi.cdbLength}, {}, scsi.dataLength, 0, 0, 0};
        const uint8_t opcode = scsi.cdb[0];
        if (opcode == 0xC5) {
            command.data.assign(bytes, bytes + scsi.dataLength);
            necMode = bytes[6];
        }
        passthrough.push_back(command);
        if (opcode == 0xCA) {
            std::memset(bytes, 0, scsi.dataLength);
            bytes[6] = necMode;
            return CZylOSAPIErr();
        }
        if (opcode == 0x5A && capabilities.count(id)) {
            const std::vector<uint8_t>& page = capabilities[id];
            std::memcpy(bytes, page.data(), std::min<size_t>(page.size(), scsi.dataLength));
            return CZylOSAPIErr();
        }
        return opcode == 0xC5 ? CZylOSAPIErr() : CZylOSAPIErr(0, ZYLDRV_CHECK_CONDITION);
    }
    CZylOSAPIErr GetReadBufferLength(uint32_t, uint16_t& blocks) override {
        blocks = readLength;
        return CZylOSAPIErr();
    }
    CZylOSAPIErr ReadAudioData(uint32_t, CCommand& command, CCDBuffer& out, uint32_t start,
                               uint16_t count) override {
        const GenericScsi& scsi = *static_cast<GenericScsi*>(command.GetCommandBuffer());
        reads.push_back(
            {{scsi.cdb, scsi.cdb + scsi.cdbLength}, {}, scsi.dataLength, start, count, 0});
        out.SetBuffer(&record);
        if (count > maxTransfer) {
            return CZylOSAPIErr(0, ZYLDRV_TRANSFER_TOO_LARGE);
        }
        if (!readErrors.empty()) {
            const uint16_t code = readErrors.front();
            readErrors.pop_front();
            if (code) {
                return CZylOSAPIErr(0, code);
            }
        }
        const int64_t from = int64_t{start} * CD_BLOCK_BYTES + positioning(start, count) * 4;
        reads.back().origin = from;
        for (size_t i = 0; i < size_t{count} * CD_BLOCK_BYTES; ++i) {
            const int64_t at = from + static_cast<int64_t>(i);
            buffer[i] = (at >= 0 && at < static_cast<int64_t>(disc.size())) ? disc[at] : 0;
        }
        record.delivered = count;
        if (!deliveries.empty()) {
            record.delivered = std::min(deliveries.front(), count);
            deliveries.pop_front();
        }
        pollsLeft = busyPolls;
        return CZylOSAPIErr();
    }
    CZylOSAPIErr ReleaseBuffer(CCDBuffer&) override { return CZylOSAPIErr(); }
    CZylOSAPIErr CheckReadStatus(uint32_t, uint32_t& status) override {
        if (pollsLeft > 0) {
            pollsLeft--;
            status = 1;
        }
        return CZylOSAPIErr();
    }
    CZylOSAPIErr PlayAudio(uint32_t, uint32_t first, uint32_t last) override {
        plays.push_back({first, last});
        return CZylOSAPIErr();
    }
    CZylOSAPIErr Pause(uint32_t) override { return CZylOSAPIErr(); }
    CZylOSAPIErr Resume(uint32_t) override { return CZylOSAPIErr(); }
    CZylOSAPIErr Stop(uint32_t) override { return CZylOSAPIErr(); }
    CZylOSAPIErr Eject(uint32_t) override { return CZylOSAPIErr(); }
    CZylOSAPIErr GetPlaybackPosition(uint32_t, uint32_t& block) override {
        if (failPosition) {
            return CZylOSAPIErr(0, ZYLDRV_CHECK_CONDITION);
        }
        block = 4500;
        return CZylOSAPIErr();
    }
    CZylOSAPIErr GetCDVolume(uint32_t, uint16_t& volume) override {
        volume = 0xFFFF;
        return CZylOSAPIErr();
    }
    CZylOSAPIErr SetCDVolume(uint32_t, uint16_t) override { return CZylOSAPIErr(); }
    CZylOSAPIErr GetUPCId(uint32_t, char* upc) override {
        upc[0] = '\0';
        return CZylOSAPIErr();
    }

  private:
    std::vector<uint8_t> buffer;
    CDBuffer record{};
    size_t enumeration = 0;
};

}  // namespace fake
