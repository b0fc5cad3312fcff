// The files a CUE sheet names, as byte streams the image's blocks are read from: a BINARY or
// MOTOROLA file as it is, a WAVE, AIFF or FLAC file as its decoded audio (little-endian 16-bit
// stereo, 4 bytes a sample frame).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace emu {

class FileSource {
  public:
    virtual ~FileSource() = default;
    // The bytes the file offers.
    virtual int64_t Bytes() const = 0;
    // Copies `n` bytes from `offset` (offset + n <= Bytes()). False with `error` set when the
    // file cannot be read.
    virtual bool Read(int64_t offset, size_t n, uint8_t* out, std::string& error) const = 0;
    // Decoded audio, whose length need not be a whole number of sectors.
    virtual bool Decoded() const = 0;
};

// Opens `path` for reading when it is a regular file, without ever blocking (a FIFO, a directory
// or a device is refused): the descriptor, or -1 with `reason` saying why ("a FIFO, not a
// regular file", "No such file or directory").
int OpenRegularFile(const std::string& path, std::string& reason);

// A regular file read as it is. Errors read "cannot open " + what + path + ": " + the reason.
std::unique_ptr<FileSource> OpenBinarySource(const std::string& path, std::string& error,
                                             const std::string& what = "");
// The PCM of a WAVE file of 44100 Hz 16-bit stereo; other formats are refused, naming theirs.
std::unique_ptr<FileSource> OpenWaveSource(const std::string& path, std::string& error);
// The PCM of an AIFF or AIFF-C ("NONE" or "sowt") file of 44100 Hz 16-bit stereo.
std::unique_ptr<FileSource> OpenAiffSource(const std::string& path, std::string& error);
// The decoded audio of a FLAC file of 44100 Hz 16-bit stereo.
std::unique_ptr<FileSource> OpenFlacSource(const std::string& path, std::string& error);

}  // namespace emu
