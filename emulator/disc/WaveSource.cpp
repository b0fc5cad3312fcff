// A WAVE file of a CUE image: the samples of its data chunk, which must be 44100 Hz 16-bit
// stereo PCM (the only audio a CD holds). The emulator sits below the engine, so it reads the
// RIFF chunks itself instead of through the engine's sound files.
#include <cstring>

#include "emulator/disc/FileSource.h"

namespace emu {

namespace {

uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

class WaveSource : public FileSource {
  public:
    WaveSource(std::unique_ptr<FileSource> file, int64_t offset, int64_t bytes)
        : file_(std::move(file)), offset_(offset), bytes_(bytes) {}

    int64_t Bytes() const override { return bytes_; }
    bool Decoded() const override { return true; }
    bool Read(int64_t offset, size_t n, uint8_t* out, std::string& error) const override {
        return file_->Read(offset_ + offset, n, out, error);
    }

  private:
    std::unique_ptr<FileSource> file_;
    int64_t offset_, bytes_;
};

}  // namespace

std::unique_ptr<FileSource> OpenWaveSource(const std::string& path, std::string& error) {
    std::unique_ptr<FileSource> file = OpenBinarySource(path, error);
    if (!file)
        return nullptr;
    const int64_t size = file->Bytes();
    uint8_t head[12];
    if (size < 12 || !file->Read(0, 12, head, error) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0) {
        error = path + " is not a WAVE file (no RIFF WAVE header)";
        return nullptr;
    }
    bool haveFormat = false;
    int64_t pos = 12;
    while (pos + 8 <= size) {
        uint8_t chunk[8];
        if (!file->Read(pos, 8, chunk, error))
            return nullptr;
        const int64_t length = Le32(chunk + 4);
        const int64_t body = pos + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            uint8_t f[40] = {};
            if (length < 16 || body + 16 > size ||
                !file->Read(body, static_cast<size_t>(std::min<int64_t>(length, 40)), f, error)) {
                error = path + ": its format chunk is cut short";
                return nullptr;
            }
            uint16_t tag = Le16(f);
            // WAVE_FORMAT_EXTENSIBLE names the real format in the first two bytes of its GUID.
            if (tag == 0xFFFE && length >= 40)
                tag = Le16(f + 24);
            const uint16_t channels = Le16(f + 2), bits = Le16(f + 14);
            const uint32_t rate = Le32(f + 4);
            if (tag != 1 || channels != 2 || rate != 44100 || bits != 16) {
                error = path + " holds " +
                        (tag == 1 ? std::to_string(rate) + " Hz " + std::to_string(bits) + "-bit " +
                                        (channels == 1 ? "mono"
                                                       : std::to_string(channels) + "-channel") +
                                        " PCM"
                                  : "format " + std::to_string(tag) + " (not PCM)") +
                        ", not the 44100 Hz 16-bit stereo PCM of a CD";
                return nullptr;
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                error = path + ": the data chunk comes before the format chunk";
                return nullptr;
            }
            // A writer that could not seek back leaves the length too large: the file's end
            // ends the data then.
            int64_t bytes = std::min(length, size - body);
            return std::make_unique<WaveSource>(std::move(file), body, bytes - bytes % 4);
        }
        pos = body + length + (length & 1);
    }
    error = path + (haveFormat ? " has no data chunk" : " has no format chunk");
    return nullptr;
}

}  // namespace emu
