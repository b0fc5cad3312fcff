/*
 * Offers one set of file operations over two kinds of storage: a stdio stream opened by name, or a
 * memory block that grows through the MemBlock functions. Open chooses by comparing the name with
 * ZYL_MEMFILE_NAME, and the other operations branch on the flag it sets. Both kinds track the
 * offset in m_position, 32 bits wide, which has to stay in step with the stream. Stream operations
 * fail with ZYL_FILE_NOTOPEN while no stream is open. Errors carry errno where a system call
 * supplied it.
 */
#include "engine/files/ZylFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "engine/files/MemBlock.h"

// A failed copy of the name leaves m_name null and is not reported here; Open turns it into
// ZYL_FILE_NOMEM.
CZylFile::CZylFile(const char* name, uint8_t mustExist) : m_mustExist(mustExist) {
    if (name != nullptr) {
        size_t length = std::strlen(name);
        m_name = new (std::nothrow) char[length + 1];
        if (m_name != nullptr) {
            std::memcpy(m_name, name, length + 1);
        }
    }
}

// A memory block is left alone, since it belongs to whoever passed it to Open. The result of
// fclose is dropped here, so call Close first to learn whether buffered data was lost.
CZylFile::~CZylFile() {
    if (!IsMemory() && m_stream != nullptr) {
        std::fclose(m_stream);
    }
    delete[] m_name;
}

ZylFileType CZylFile::GetFileType() {
    return FileTypeNone;
}

CZylFileErr CZylFile::FileOSError(uint16_t code) {
    // Read errno before anything else runs, as later library calls may change it.
    int os = errno;
    return CZylFileErr(static_cast<uint32_t>(os), code);
}

// Seeking by 0 from the current place moves nothing but satisfies that stdio rule. With kNone the
// stream has just been opened or positioned, so no extra seek is needed.
void CZylFile::SwitchDirection(uint8_t direction) {
    // A stream opened for update needs a positioning call between reading and writing.
    if (m_direction != direction && m_direction != kNone) {
        fseeko(m_stream, 0, SEEK_CUR);
    }
    m_direction = direction;
}

CZylFileErr CZylFile::Open(void* block, uint32_t size) {
    if (m_name == nullptr) {
        return CZylFileErr(0, ZYL_FILE_NOMEM);
    }
    if (std::strcmp(m_name, ZYL_MEMFILE_NAME) == 0) {
        m_flags |= kIsMemory;
    } else {
        m_flags &= static_cast<uint16_t>(~kIsMemory);
    }
    if (IsMemory()) {
        if (block == nullptr || size == 0) {
            return CZylFileErr(0, ZYL_FILE_NOMEM);
        }
        // The block is borrowed, not copied, and size becomes the file's length. Growing beyond it
        // works only if the address is the start of a live ZylMemAlloc block.
        m_block = static_cast<uint8_t*>(block);
        m_blockSize = size;
    } else {
        if (m_stream != nullptr) {
            std::fclose(m_stream);
            m_stream = nullptr;
        }
        m_direction = kNone;
        // Always read and write: the same object reads a header and rewrites it.
        m_stream = std::fopen(m_name, "r+be");
        if (m_stream == nullptr) {
            // Only a missing file is created, and only when m_mustExist is 0. Other failures must
            // not reach the "w+" open below, which would empty an existing file.
            if (errno != ENOENT || m_mustExist != 0) {
                return FileOSError(ZYL_FILE_OPEN);
            }
            m_stream = std::fopen(m_name, "w+be");
            if (m_stream == nullptr) {
                return FileOSError(ZYL_FILE_OPEN);
            }
        }
    }
    m_position = 0;
    return CZylFileErr();
}

CZylFileErr CZylFile::Open() {
    return Open(nullptr, 0);
}

CZylFileErr CZylFile::SeekMemory(int32_t offset, uint16_t origin) {
    switch (origin) {
        case ZYL_SEEK_SET: {
            uint32_t target = offset < 0 ? 0 : static_cast<uint32_t>(offset);
            // Seeking past the end enlarges the file at once; m_position changes only after that
            // has succeeded.
            CZylFileErr err = GrowMemFile(target);
            if (err) {
                return err;
            }
            m_position = target;
            break;
        }
        case ZYL_SEEK_END: {
            // The offset counts back from the end: in a 100-byte file, 30 gives position 70 and
            // 200 gives 0.
            uint32_t back = offset < 0 ? 0 : static_cast<uint32_t>(offset);
            m_position = m_blockSize - (back > m_blockSize ? m_blockSize : back);
            break;
        }
        case ZYL_SEEK_CUR:
            if (offset > 0) {
                // The sum is made in 64 bits so that it cannot wrap; GrowMemFile refuses totals
                // above UINT32_MAX.
                CZylFileErr err = GrowMemFile(uint64_t{m_position} + static_cast<uint32_t>(offset));
                if (err) {
                    return err;
                }
                m_position += static_cast<uint32_t>(offset);
            } else {
                // Before the start is as much an error as on a disk file.
                uint32_t back = static_cast<uint32_t>(-static_cast<int64_t>(offset));
                // Widening before the negation lets INT32_MIN become 2147483648 without overflow.
                // An offset of 0 also comes this way and moves nothing.
                if (back > m_position) {
                    return CZylFileErr(EINVAL, ZYL_FILE_SEEK);
                }
                m_position -= back;
            }
            break;
        default:
            return CZylFileErr(0, ZYL_FILE_BADPARAM);
    }
    return CZylFileErr();
}

CZylFileErr CZylFile::Seek(int32_t offset, uint16_t origin) {
    if (IsMemory()) {
        return SeekMemory(offset, origin);
    }
    if (m_stream == nullptr) {
        return CZylFileErr(0, ZYL_FILE_NOTOPEN);
    }
    int whence;
    switch (origin) {
        case ZYL_SEEK_SET:
            whence = SEEK_SET;
            break;
        case ZYL_SEEK_END:
            whence = SEEK_END;
            break;
        case ZYL_SEEK_CUR:
            whence = SEEK_CUR;
            break;
        default:
            return CZylFileErr(0, ZYL_FILE_BADPARAM);
    }
    // The fseeko below is itself the positioning call that stdio asks for, so the next Read or
    // Write may go in either direction.
    m_direction = kNone;
    if (fseeko(m_stream, offset, whence) != 0) {
        return FileOSError(ZYL_FILE_SEEK);
    }
    // The stream is asked for its position, because the result of a seek from the end or the
    // current place is not known beforehand.
    off_t now = ftello(m_stream);
    if (now < 0) {
        return FileOSError(ZYL_FILE_SEEK);
    }
    if (static_cast<uint64_t>(now) > UINT32_MAX) {
        // Positions are 32-bit: a file beyond 4 GiB cannot be addressed; go back where we were.
        fseeko(m_stream, m_position, SEEK_SET);
        return CZylFileErr(EOVERFLOW, ZYL_FILE_SEEK);
    }
    m_position = static_cast<uint32_t>(now);
    return CZylFileErr();
}

// A short read still delivers what there is: with 10 bytes left and 16 asked for, 10 are copied,
// the position moves by 10 and ZYL_FILE_EOF is returned.
CZylFileErr CZylFile::Read(void* dst, uint32_t count) {
    if (IsMemory()) {
        uint32_t left = m_position < m_blockSize ? m_blockSize - m_position : 0;
        uint32_t n = count <= left ? count : left;
        if (n != 0) {
            std::memcpy(dst, m_block + m_position, n);
        }
        m_position += n;
        return n == count ? CZylFileErr() : CZylFileErr(0, ZYL_FILE_EOF);
    }
    if (m_stream == nullptr) {
        return CZylFileErr(0, ZYL_FILE_NOTOPEN);
    }
    if (count == 0) {
        return CZylFileErr();
    }
    SwitchDirection(kReading);
    // Clears marks left by earlier calls, so that ferror below speaks of this read alone.
    std::clearerr(m_stream);
    size_t got = std::fread(dst, 1, count, m_stream);
    int os = errno;
    // Advances by what was really read, even on failure, to stay level with the stream.
    m_position += static_cast<uint32_t>(got);
    if (got < count) {
        if (std::ferror(m_stream)) {
            return CZylFileErr(static_cast<uint32_t>(os), ZYL_FILE_READ);
        }
        return CZylFileErr(0, ZYL_FILE_EOF);
    }
    return CZylFileErr();
}

CZylFileErr CZylFile::Write(const void* src, uint32_t count) {
    if (IsMemory()) {
        // Growing may move the block, so the target address is computed from m_block only
        // afterwards.
        CZylFileErr err = GrowMemFile(uint64_t{m_position} + count);
        if (err) {
            return err;
        }
        if (count != 0) {
            std::memcpy(m_block + m_position, src, count);
        }
        m_position += count;
        return CZylFileErr();
    }
    if (m_stream == nullptr) {
        return CZylFileErr(0, ZYL_FILE_NOTOPEN);
    }
    if (count == 0) {
        return CZylFileErr();
    }
    // Refused before a byte is written, because the end position would not fit in 32 bits.
    if (uint64_t{m_position} + count > UINT32_MAX) {
        return CZylFileErr(EFBIG, ZYL_FILE_WRITE);
    }
    SwitchDirection(kWriting);
    std::clearerr(m_stream);
    // The bytes may only reach the stream's buffer here; a full disk can first show up in Flush or
    // Close.
    size_t put = std::fwrite(src, 1, count, m_stream);
    int os = errno;
    m_position += static_cast<uint32_t>(put);
    if (put < count) {
        // A short write without an error indication still lost data: report it as well.
        return CZylFileErr(std::ferror(m_stream) ? static_cast<uint32_t>(os) : 0, ZYL_FILE_WRITE);
    }
    return CZylFileErr();
}

CZylFileErr CZylFile::GetFileSize(uint32_t& size) {
    if (IsMemory()) {
        size = m_blockSize;
        return CZylFileErr();
    }
    if (m_stream == nullptr) {
        return CZylFileErr(0, ZYL_FILE_NOTOPEN);
    }
    off_t here = ftello(m_stream);
    if (here < 0) {
        return FileOSError(ZYL_FILE_SEEK);
    }
    // Seeking to the end changes m_position, so the old value is kept and put back once the stream
    // has returned to its place.
    uint32_t position = m_position;
    CZylFileErr err = Seek(0, ZYL_SEEK_END);
    if (err) {
        return err;
    }
    size = m_position;
    m_direction = kNone;
    if (fseeko(m_stream, here, SEEK_SET) != 0) {
        return FileOSError(ZYL_FILE_SEEK);
    }
    m_position = position;
    return CZylFileErr();
}

CZylFileErr CZylFile::GetFilePos(uint32_t& pos) {
    pos = m_position;
    return CZylFileErr();
}

// A memory file is only rewound: its size and bytes stay, and later writes replace them from the
// start. A disk file ends up empty and open.
CZylFileErr CZylFile::ClearData() {
    if (IsMemory()) {
        m_position = 0;
        return CZylFileErr();
    }
    if (m_stream == nullptr) {
        return CZylFileErr(0, ZYL_FILE_NOTOPEN);
    }
    // A file that is already empty (a new destination) is only rewound. Truncating it once more
    // would make ext4 treat the file as replaced in place and write all of the data out, however
    // large, when the file is closed.
    struct stat info {};
    // Flushing first makes buffered bytes count in st_size. If any of these steps fails, the close
    // and reopen below takes over.
    if (std::fflush(m_stream) == 0 && fstat(fileno(m_stream), &info) == 0 && info.st_size == 0 &&
        std::fseek(m_stream, 0, SEEK_SET) == 0) {
        m_direction = kNone;
        m_position = 0;
        return CZylFileErr();
    }
    CZylFileErr err = Close();
    if (err) {
        return err;
    }
    // The "w+" mode is what empties the file, or creates it again if its name has gone.
    m_stream = std::fopen(m_name, "w+be");
    if (m_stream == nullptr) {
        return FileOSError(ZYL_FILE_OPEN);
    }
    m_direction = kNone;
    m_position = 0;
    return CZylFileErr();
}

// Hands buffered data to the system; it does not wait for the disk to store it.
CZylFileErr CZylFile::Flush() {
    if (IsMemory()) {
        return CZylFileErr();
    }
    if (m_stream == nullptr) {
        return CZylFileErr(0, ZYL_FILE_NOTOPEN);
    }
    if (std::fflush(m_stream) != 0) {
        return FileOSError(ZYL_FILE_FLUSH);
    }
    return CZylFileErr();
}

CZylFileErr CZylFile::Close() {
    if (IsMemory()) {
        return CZylFileErr();
    }
    if (m_stream == nullptr) {
        return CZylFileErr(0, ZYL_FILE_NOTOPEN);
    }
    // Data still in the stream's buffer is written here; a failure to write it, or to close, is
    // lost data and is reported. The stream is gone either way.
    int flushed = std::fflush(m_stream);
    // Saved at once, because fclose may overwrite errno.
    int flushErrno = errno;
    int closed = std::fclose(m_stream);
    int closeErrno = errno;
    // With the pointer cleared, the destructor does not close the stream twice, and a second Close
    // returns ZYL_FILE_NOTOPEN.
    m_stream = nullptr;
    if (flushed != 0) {
        return CZylFileErr(static_cast<uint32_t>(flushErrno), ZYL_FILE_FLUSH);
    }
    if (closed != 0) {
        return CZylFileErr(static_cast<uint32_t>(closeErrno), ZYL_FILE_FLUSH);
    }
    return CZylFileErr();
}

// Makes the memory file at least this many bytes long and never shrinks it. For a 100-byte file in
// a 256-byte block, 200 uses the block's spare bytes in place, while 300 reallocates the block.
CZylFileErr CZylFile::GrowMemFile(uint64_t bytes) {
    if (m_blockSize >= bytes) {
        return CZylFileErr();
    }
    if (bytes > UINT32_MAX) {
        return CZylFileErr(0, ZYL_FILE_NOMEM);
    }
    // This object holds only the address, so the handle is looked up anew; an address that starts
    // no live block cannot grow.
    HZYLMEM handle = ZylMemHandle(m_block);
    if (handle == nullptr) {
        return CZylFileErr(0, ZYL_FILE_NOMEM);
    }
    uint32_t allocated = ZylMemSize(handle);
    // The newly used bytes are zeroed so that a gap left by seeking past the end reads as zeros,
    // just as after ZylMemReAlloc.
    if (allocated >= bytes) {
        // The owner handed over less than the whole block: use more of it.
        std::memset(m_block + m_blockSize, 0, static_cast<size_t>(bytes - m_blockSize));
        m_blockSize = static_cast<uint32_t>(bytes);
        return CZylFileErr();
    }
    // The block grows to exactly the size needed, so each write past its end costs a reallocation.
    if (!ZylMemReAlloc(handle, static_cast<uint32_t>(bytes))) {
        return CZylFileErr(0, ZYL_FILE_NOMEM);
    }
    // The old address may be dead by now, so it is fetched again through the handle; the block's
    // owner has to do the same.
    void* block = ZylMemLock(handle);
    if (block == nullptr) {
        return CZylFileErr(0, ZYL_FILE_NOMEM);
    }
    m_block = static_cast<uint8_t*>(block);
    m_blockSize = static_cast<uint32_t>(bytes);
    return CZylFileErr();
}
