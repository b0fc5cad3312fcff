// The engine's byte-stream file: a disk file through a buffered stream, or a memory file over a
// relocatable memory block (engine/files/MemBlock.h) that grows when a write or a seek goes past
// its end. The sound-file classes derive from it; the program also uses it for its list files.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/errors/ZylErr.h"

// The sound-file formats, by the value that crosses the library boundary.
enum ZylFileType : uint32_t {
    FileTypeNone = 0,
    FileTypeWave = 1,
    FileTypeAiff = 2,
    FileTypeVoc = 3,
    FileTypeQTMovie = 4,
    FileTypeRaw = 5,
    FileTypeFlac = 6,  // beyond the 1995 types: FLAC through libFLAC
};

// The name that makes a memory file; it can never be a disk path.
constexpr const char ZYL_MEMFILE_NAME[] = "***MEMFILE***\\:\\";  // 16 characters

// Seek origins.
enum ZylSeekOrigin : uint16_t {
    ZYL_SEEK_SET = 0,
    ZYL_SEEK_END = 1,
    ZYL_SEEK_CUR = 2,
};

// File error codes (CZylFileErr general errors).
enum ZylFileErrCode : uint32_t {
    ZYL_FILE_NOMEM = 1,
    ZYL_FILE_OPEN = 2,
    ZYL_FILE_NOTOPEN = 3,
    ZYL_FILE_SEEK = 4,
    ZYL_FILE_EOF = 5,
    ZYL_FILE_READ = 6,
    ZYL_FILE_WRITE = 7,
    ZYL_FILE_FLUSH = 8,
    ZYL_FILE_BADPARAM = 9,
    ZYL_FILE_UNRECOGNIZED = 10,
    ZYL_FILE_UNSUPPORTED = 11,
};

class CZylFile {
  public:
    // Copies name; opens nothing. With mustExist non-zero, Open does not create a missing disk
    // file.
    CZylFile(const char* name, uint8_t mustExist);
    CZylFile(const CZylFile&) = delete;
    CZylFile& operator=(const CZylFile&) = delete;

    // Closes a disk file that is still open. A memory file's block stays with its owner.
    virtual ~CZylFile();
    virtual ZylFileType GetFileType();
    // A memory file takes block (the address of a block from ZylMemAlloc) and its size; a disk
    // file ignores both and opens its path for reading and writing.
    virtual CZylFileErr Open(void* block, uint32_t size);
    virtual CZylFileErr Open();
    virtual CZylFileErr Seek(int32_t offset, uint16_t origin);
    virtual CZylFileErr Read(void* dst, uint32_t count);
    virtual CZylFileErr Write(const void* src, uint32_t count);
    virtual CZylFileErr GetFileSize(uint32_t& size);
    virtual CZylFileErr GetFilePos(uint32_t& pos);
    // Empties the file: a disk file is truncated to length 0, a memory file rewound.
    virtual CZylFileErr ClearData();
    virtual CZylFileErr Flush();
    virtual CZylFileErr Close();

    void GetFilename(char*& name) { name = m_name; }

  protected:
    // Makes sure a memory file holds at least bytes bytes (code 1 when it cannot grow).
    CZylFileErr GrowMemFile(uint64_t bytes);
    // The error of a failed stream call: code with the OS error number of that call.
    CZylFileErr FileOSError(uint16_t code);
    bool IsMemory() const { return (m_flags & kIsMemory) != 0; }
    bool IsOpen() const { return IsMemory() || m_stream != nullptr; }

  private:
    static constexpr uint16_t kIsMemory = 0x8000;
    enum : uint8_t { kNone, kReading, kWriting };

    void SwitchDirection(uint8_t direction);

    CZylFileErr SeekMemory(int32_t offset, uint16_t origin);

    char* m_name = nullptr;
    FILE* m_stream = nullptr;
    uint8_t* m_block = nullptr;
    uint32_t m_blockSize = 0;
    uint32_t m_position = 0;
    uint16_t m_flags = 0;
    uint8_t m_mustExist = 0;
    uint8_t m_direction = kNone;  // last transfer on the stream, for the switch between the two
};
