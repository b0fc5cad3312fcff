// Fuzzes trell-drvd's request decoder and request server: whatever a client sends, every request
// is either refused with an error or reaches the module with buffers of exactly the sizes its
// arguments give. The module behind the server is a stand-in that writes every byte of every
// buffer it is handed (so an undersized buffer is an out-of-bounds write the sanitizer reports).
//
// Input: messages, each a 16-bit little-endian length and that many bytes, answered in order.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "drivers/forward/Server.h"

namespace {

OSAPIErr g_error{nullptr, 0, ZYLDRV_CHECK_CONDITION};
uint8_t g_sense[ZYLDRV_SENSE_LENGTH] = {0x70, 0, 5};
uint8_t g_audio[55 * CD_BLOCK_BYTES];
CDBuffer g_buffer{g_audio, 55, 0};
unsigned g_calls = 0;

// Every other call fails with sense data, so that both kinds of reply are built.
const OSAPIErr* Answer() {
    g_error.senseData = g_sense;
    return (++g_calls & 1) ? nullptr : &g_error;
}

void Touch(void* data, size_t bytes) {
    if (data) {
        std::memset(data, 0xA5, bytes);
    }
}

zyltk::ModuleFunctions StandIn() {
    zyltk::ModuleFunctions f;
    f.ScsiInit = [] { return Answer(); };
    f.ScsiDeinit = [] { return Answer(); };
    f.OpenDrive = [](uint32_t) { return Answer(); };
    f.CloseDrive = [](uint32_t) { return Answer(); };
    f.GetFirstDrive = [](CDriveInf* p) { return Touch(p, sizeof *p), Answer(); };
    f.GetNextDrive = [](CDriveInf* p) { return Touch(p, sizeof *p), Answer(); };
    f.GetTOC = [](uint32_t, CDToc* p) { return Touch(p, sizeof *p), Answer(); };
    f.ModeSelect = [](uint32_t, uint8_t, void* p, uint32_t n) { return Touch(p, n), Answer(); };
    f.ModeSense = [](uint32_t, uint8_t, uint8_t, void* p, uint32_t n) {
        return Touch(p, n), Answer();
    };
    f.GetDriveModel = [](uint32_t, char*) { return Answer(); };
    f.GetDriveStatus = [](uint32_t, uint32_t* p) { return Touch(p, 4), Answer(); };
    f.Ioctl = [](uint32_t, uint32_t code, void* p) {
        if (p && code == ZYL_IOCTL_PASSTHROUGH) {
            auto* command = static_cast<GenericScsi*>(p);
            Touch(command->data, command->dataLength);
            Touch(command->sense, std::min<size_t>(command->senseLength, ZYLDRV_SENSE_LENGTH));
        } else if (p && code == ZYL_IOCTL_BUFFERINFO) {
            auto* info = static_cast<ZylBufferInfo*>(p);
            info->blocks = 55;
            Touch(info->status, sizeof *info->status);
        } else if (p) {
            Touch(p, 4);
        }
        return Answer();
    };
    f.GetReadBufferLength = [](uint32_t, uint16_t* p) { return Touch(p, 2), Answer(); };
    f.ReadAudioData = [](uint32_t, GenericScsi* command, CDBuffer** buffer, uint32_t,
                         uint16_t count) {
        if (!command || !buffer) {
            return Answer();
        }
        Touch(command->sense, std::min<size_t>(command->senseLength, ZYLDRV_SENSE_LENGTH));
        g_buffer.delivered = count;  // may claim more than the buffer holds
        *buffer = &g_buffer;
        return Answer();
    };
    f.ReleaseBuffer = [] { return Answer(); };
    f.CheckReadStatus = [](uint32_t, uint32_t* p) { return Touch(p, 4), Answer(); };
    f.PlayAudio = [](uint32_t, uint32_t, uint32_t) { return Answer(); };
    f.Pause = [](uint32_t) { return Answer(); };
    f.Resume = [](uint32_t) { return Answer(); };
    f.Stop = [](uint32_t) { return Answer(); };
    f.Eject = [](uint32_t) { return Answer(); };
    f.GetCDVolume = [](uint32_t, uint16_t* p) { return Touch(p, 2), Answer(); };
    f.SetCDVolume = [](uint32_t, uint16_t) { return Answer(); };
    f.GetPlaybackPosition = [](uint32_t, uint32_t* p) { return Touch(p, 4), Answer(); };
    f.GetUPCId = [](uint32_t, char* p) { return Touch(p, 16), Answer(); };
    f.LastMessage = [] { return "stand-in"; };
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zyltk::CRequestServer server(StandIn());
    std::vector<uint8_t> reply;
    size_t pos = 0;
    while (pos + 2 <= size) {
        const size_t length = std::min<size_t>(data[pos] | data[pos + 1] << 8, size - pos - 2);
        // A copy of exactly the message's bytes: reading past it is then a sanitizer report.
        const std::vector<uint8_t> message(data + pos + 2, data + pos + 2 + length);
        pos += 2 + length;
        server.Answer(message.data(), message.size(), reply);
        zyltk::ReplyHeader header;
        if (reply.size() < sizeof header) {
            __builtin_trap();
        }
        std::memcpy(&header, reply.data(), sizeof header);
        const size_t expected = sizeof header + ((header.flags & zyltk::kReplySense) ? 32 : 0) +
                                header.messageBytes + header.dataBytes;
        if (header.magic != zyltk::kReplyMagic || expected != reply.size() ||
            reply.size() > zyltk::kMaxMessage) {
            __builtin_trap();
        }
    }
    server.EndSession();
    return 0;
}
