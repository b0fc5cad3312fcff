// An AIFF or AIFF-C file of a CUE image (`trell rip --type aiff` writes them): the samples of its
// SSND chunk, which must be 44100 Hz 16-bit stereo PCM. AIFF and AIFF-C "NONE" hold big-endian
// samples, AIFF-C "sowt" little-endian ones; they are offered little-endian like every decoded
// source. The emulator sits below the engine, so it reads the IFF chunks itself.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "emulator/disc/FileSource.h"

namespace emu {

namespace {

uint32_t Be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
uint16_t Be16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// The 80-bit IEEE extended sample rate of a COMM chunk, as a whole number of hertz (0 when it
// is not one a file could sensibly hold).
uint32_t ExtendedRate(const uint8_t* p) {
    const int exponent = (p[0] & 0x7F) << 8 | p[1];
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = mantissa << 8 | p[2 + i];
    const int shift = exponent - 16383 - 63;
    if ((p[0] & 0x80) || mantissa == 0 || shift > 0 || shift < -63)
        return 0;
    const double rate = std::ldexp(static_cast<double>(mantissa), shift);
    return rate > 1e6 ? 0 : static_cast<uint32_t>(rate);
}

class AiffSource : public FileSource {
  public:
    AiffSource(std::unique_ptr<FileSource> file, int64_t offset, int64_t bytes, bool bigEndian)
        : file_(std::move(file)), offset_(offset), bytes_(bytes), bigEndian_(bigEndian) {}

    int64_t Bytes() const override { return bytes_; }
    bool Decoded() const override { return true; }
    bool Read(int64_t offset, size_t n, uint8_t* out, std::string& error) const override {
        if (!bigEndian_)
            return file_->Read(offset_ + offset, n, out, error);
        // A read may start or end inside a sample: read the whole samples around it.
        const int64_t first = offset & ~int64_t{1};
        const int64_t last =
            std::min<int64_t>(bytes_, (offset + static_cast<int64_t>(n) + 1) & ~int64_t{1});
        std::vector<uint8_t> buf(static_cast<size_t>(last - first));
        if (!file_->Read(offset_ + first, buf.size(), buf.data(), error))
            return false;
        for (size_t i = 0; i + 1 < buf.size(); i += 2)
            std::swap(buf[i], buf[i + 1]);
        std::memcpy(out, buf.data() + (offset - first), n);
        return true;
    }

  private:
    std::unique_ptr<FileSource> file_;
    int64_t offset_, bytes_;
    bool bigEndian_;
};

}  // namespace

std::unique_ptr<FileSource> OpenAiffSource(const std::string& path, std::string& error) {
    std::unique_ptr<FileSource> file = OpenBinarySource(path, error);
    if (!file)
        return nullptr;
    const int64_t size = file->Bytes();
    uint8_t head[12];
    if (size < 12 || !file->Read(0, 12, head, error) || std::memcmp(head, "FORM", 4) != 0 ||
        (std::memcmp(head + 8, "AIFF", 4) != 0 && std::memcmp(head + 8, "AIFC", 4) != 0)) {
        error = path + " is not an AIFF file (no FORM AIFF or AIFC header)";
        return nullptr;
    }
    const bool compressedForm = std::memcmp(head + 8, "AIFC", 4) == 0;
    bool haveFormat = false, bigEndian = true;
    int64_t pos = 12;
    while (pos + 8 <= size) {
        uint8_t chunk[8];
        if (!file->Read(pos, 8, chunk, error))
            return nullptr;
        const int64_t length = Be32(chunk + 4);
        const int64_t body = pos + 8;
        if (std::memcmp(chunk, "COMM", 4) == 0) {
            uint8_t c[22] = {};
            const int64_t need = compressedForm ? 22 : 18;
            if (length < need || body + need > size ||
                !file->Read(body, static_cast<size_t>(need), c, error)) {
                error = path + ": its COMM chunk is cut short";
                return nullptr;
            }
            const uint16_t channels = Be16(c), bits = Be16(c + 6);
            const uint32_t rate = ExtendedRate(c + 8);
            std::string compression = compressedForm ? std::string(c + 18, c + 22) : "NONE";
            if (compression == "sowt")
                bigEndian = false;
            else if (compression != "NONE") {
                for (char& ch : compression)
                    if (static_cast<unsigned char>(ch) < 0x20 ||
                        static_cast<unsigned char>(ch) > 0x7E)
                        ch = '?';
                error = path + " is compressed as '" + compression +
                        "', not the uncompressed PCM of a CD";
                return nullptr;
            }
            if (channels != 2 || rate != 44100 || bits != 16) {
                error = path + " holds " + std::to_string(rate) + " Hz " + std::to_string(bits) +
                        "-bit " + (channels == 1 ? "mono" : std::to_string(channels) + "-channel") +
                        " PCM, not the 44100 Hz 16-bit stereo PCM of a CD";
                return nullptr;
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "SSND", 4) == 0) {
            if (!haveFormat) {
                error = path + ": the SSND chunk comes before the COMM chunk";
                return nullptr;
            }
            uint8_t s[8];
            if (length < 8 || body + 8 > size || !file->Read(body, 8, s, error)) {
                error = path + ": its SSND chunk is cut short";
                return nullptr;
            }
            const int64_t start = body + 8 + Be32(s);
            // A writer that could not seek back leaves the length too large: the file's end
            // ends the samples then.
            const int64_t bytes = std::max<int64_t>(0, std::min(body + length, size) - start);
            return std::make_unique<AiffSource>(std::move(file), start, bytes - bytes % 4,
                                                bigEndian);
        }
        pos = body + length + (length & 1);
    }
    error = path + (haveFormat ? " has no SSND chunk" : " has no COMM chunk");
    return nullptr;
}

}  // namespace emu
