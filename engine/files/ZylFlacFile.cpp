/*
 * Encodes the samples of a copy into a FLAC stream and reports the format of an existing one.
 * ClearData empties the file and starts the encoder, which writes the headers with an empty seek
 * table. WriteSampleData turns bytes into integers for the encoder, whose output returns through
 * FlacCallbacks to the base class's byte writes. The write callback also logs where each audio
 * frame begins, and WriteSoundHeader fills the seek table from that log once the encoder has
 * finished. Format, tags and level must be set before ClearData, because the encoder takes them
 * there.
 */
#include "engine/files/ZylFlacFile.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cstring>

namespace {

// Where the seek table's points start: "fLaC", the stream information block (4 + 34 bytes),
// then the seek table's own 4-byte header, as it is the first block given to the encoder.
constexpr uint32_t kSeekTableData = 4 + 4 + 34 + 4;
// Sample number (8 bytes), byte offset (8) and frame length in samples (2); 100 points take 1800
// bytes.
constexpr uint32_t kSeekPointBytes = 18;
constexpr uint64_t kSeekSpacingSeconds = 10;

// Fills from the last byte back, most significant byte first: 0x1234 in 2 bytes becomes 12 34.
// Higher bits that do not fit are dropped.
void PutBE(uint8_t* p, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        p[i] = static_cast<uint8_t>(v);
        v >>= 8;
    }
}

}  // namespace

// libFLAC writes through the file object, so that a memory file works as a disk file does.
struct FlacCallbacks {
    static FLAC__StreamEncoderWriteStatus Write(const FLAC__StreamEncoder*,
                                                const FLAC__byte buffer[], size_t bytes,
                                                uint32_t samples, uint32_t, void* data) {
        auto* self = static_cast<CZylFlacFile*>(data);
        uint32_t pos = 0;
        // The position is read before the write because the log needs the start of the frame.
        if (self->CZylFile::GetFilePos(pos)) {
            self->m_failed = true;
            return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
        }
        // libFLAC passes 0 samples for headers, which must stay out of the frame log.
        if (samples > 0) {
            if (self->m_firstFrameAt < 0) {
                self->m_firstFrameAt = pos;
            }
            // Seek points count bytes from the first frame, not from the start of the file: frames
            // at 2000 and 9000 are logged as 0 and 7000.
            self->m_frames.emplace_back(self->m_samplesWritten,
                                        pos - static_cast<uint64_t>(self->m_firstFrameAt));
            self->m_samplesWritten += samples;
        }
        if (bytes > UINT32_MAX || self->CZylFile::Write(buffer, static_cast<uint32_t>(bytes))) {
            self->m_failed = true;
            return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
        }
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    }
    static FLAC__StreamEncoderSeekStatus Seek(const FLAC__StreamEncoder*, FLAC__uint64 offset,
                                              void* data) {
        auto* self = static_cast<CZylFlacFile*>(data);
        // The base class takes a signed 32-bit offset, so a larger one is refused before the cast.
        if (offset > INT32_MAX ||
            self->CZylFile::Seek(static_cast<int32_t>(offset), ZYL_SEEK_SET)) {
            return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
        }
        return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
    }
    static FLAC__StreamEncoderTellStatus Tell(const FLAC__StreamEncoder*, FLAC__uint64* offset,
                                              void* data) {
        auto* self = static_cast<CZylFlacFile*>(data);
        uint32_t pos = 0;
        if (self->CZylFile::GetFilePos(pos)) {
            return FLAC__STREAM_ENCODER_TELL_STATUS_ERROR;
        }
        *offset = pos;
        return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
    }
};

CZylFlacFile::CZylFlacFile(const char* name, uint8_t mustExist) : CZylSndFile(name, mustExist) {}

CZylFlacFile::~CZylFlacFile() {
    // The callbacks use the base class's stream, so the encoder has to end before the base
    // destructor runs.
    EndEncoder();
}

// May be called repeatedly, since each pointer is reset once released. The result of finish is
// dropped here; a caller that must know whether the stream ended well calls WriteSoundHeader
// first.
void CZylFlacFile::EndEncoder() {
    if (m_encoder != nullptr) {
        // Finishing writes through the callbacks, so it needs an open file. After WriteSoundHeader
        // has finished the stream, the state is no longer OK and a second finish is skipped.
        if (IsOpen() && FLAC__stream_encoder_get_state(m_encoder) == FLAC__STREAM_ENCODER_OK) {
            FLAC__stream_encoder_finish(m_encoder);
        }
        FLAC__stream_encoder_delete(m_encoder);
        m_encoder = nullptr;
    }
    // The blocks are freed after the encoder, which holds pointers to them.
    for (FLAC__StreamMetadata** block : {&m_seekBlock, &m_tagBlock}) {
        if (*block != nullptr) {
            FLAC__metadata_object_delete(*block);
            *block = nullptr;
        }
    }
}

ZylFileType CZylFlacFile::GetFileType() {
    return FileTypeFlac;
}

uint16_t CZylFlacFile::GetFormatFlags() {
    // FLAC takes signed samples; 16-bit ones arrive from the copy least significant byte first.
    return 0;
}

bool CZylFlacFile::SetMetadata(const std::string& name, const std::string& value) {
    AddTag(name, value);
    return true;
}

std::string CZylFlacFile::EncoderSettings() const {
    // The encoder decodes every frame it writes and compares it with the input (set below).
    return std::string("libFLAC ") + FLAC__VERSION_STRING + ", compression level " +
           std::to_string(m_level) + ", every frame verified";
}

// Tags stay in place across ClearData calls, and equal names are not merged: each entry becomes a
// comment of its own.
void CZylFlacFile::AddTag(const std::string& name, const std::string& value) {
    m_tags.emplace_back(name, value);
}

CZylFileErr CZylFlacFile::Open(void* block, uint32_t size) {
    CZylFileErr err = CZylFile::Open(block, size);
    if (err) {
        return err;
    }
    uint32_t fileSize = 0;
    if ((err = GetFileSize(fileSize))) {
        return err;
    }
    m_dataBytes = 0;
    // An empty file is a new one, still to be written, and not an unrecognized format.
    if (fileSize == 0) {
        return CZylFileErr();
    }
    // "fLaC", then the stream information block: its header, then the fields.
    uint8_t head[4 + 4 + 34] = {};
    // The stream information must be the first block. Its type is 0; the mask removes the top bit,
    // which marks the last metadata block.
    if (fileSize < sizeof head || CZylFile::Read(head, sizeof head) ||
        std::memcmp(head, "fLaC", 4) != 0 || (head[4] & 0x7F) != 0) {
        CZylFile::Seek(0, ZYL_SEEK_SET);
        return CZylFileErr(0, ZYL_FILE_UNRECOGNIZED);
    }
    const uint8_t* si = head + 8;
    // The fields are packed big-endian: 20 bits of rate, 3 of channels less one, 5 of bits less
    // one and 36 of sample count. Bytes 0A C4 42 F0 give 0xAC44 = 44100 Hz, 1 + 1 = 2 channels and
    // 15 + 1 = 16 bits.
    const uint32_t rate = (si[10] << 12) | (si[11] << 4) | (si[12] >> 4);
    const uint32_t channels = ((si[12] >> 1) & 0x07) + 1;
    const uint32_t bits = (((si[12] & 0x01) << 4) | (si[13] >> 4)) + 1;
    uint64_t total = si[13] & 0x0F;
    for (int i = 14; i < 18; ++i) {
        total = (total << 8) | si[i];
    }
    if (!IsPlayableFormat(channels, rate, bits)) {
        return CZylFileErr(0, ZYL_FILE_UNSUPPORTED);
    }
    m_stereo = channels == 2 ? 1 : 0;
    m_sampleRate = rate;
    m_sampleBits = static_cast<uint16_t>(bits);
    const uint64_t bytes = total * channels * (bits / 8);
    // This is the decoded length, not the file's; a 36-bit sample count can exceed 32 bits of
    // bytes, so it is capped.
    m_dataBytes = bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
    return CZylFileErr();
}

CZylFileErr CZylFlacFile::ClearData() {
    // A running encoder must end before the log is reset and the file emptied: finishing it still
    // writes, and those bytes would land in the new stream.
    EndEncoder();
    m_dataBytes = 0;
    m_partialBytes = 0;
    m_frames.clear();
    m_samplesWritten = 0;
    m_firstFrameAt = -1;
    m_failed = false;
    CZylFileErr err = CZylFile::ClearData();
    if (err) {
        return err;
    }
    m_encoder = FLAC__stream_encoder_new();
    if (m_encoder == nullptr) {
        return CZylFileErr(0, ZYL_FILE_NOMEM);
    }
    const unsigned channels = m_stereo ? 2 : 1;
    FLAC__stream_encoder_set_verify(m_encoder, true);
    FLAC__stream_encoder_set_compression_level(m_encoder, m_level);
    FLAC__stream_encoder_set_channels(m_encoder, channels);
    FLAC__stream_encoder_set_bits_per_sample(m_encoder, m_sampleBits);
    FLAC__stream_encoder_set_sample_rate(m_encoder, m_sampleRate);

    // The seek table is made of placeholders now and filled from the written frames at the end:
    // the length of the copy is not known in advance (a stop ends it early).
    FLAC__StreamMetadata* seek = FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE);
    // Needed even without tags: given no comment block, libFLAC writes its own right after the
    // stream information, which would move the seek table away from kSeekTableData.
    FLAC__StreamMetadata* tags = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    bool ok = seek != nullptr && tags != nullptr &&
              FLAC__metadata_object_seektable_template_append_placeholders(seek, kSeekPoints);
    for (const auto& [name, value] : m_tags) {
        FLAC__StreamMetadata_VorbisComment_Entry entry;
        // The final false hands the entry's memory to tags instead of copying it. A name that
        // Vorbis comments do not allow makes ClearData fail.
        ok = ok &&
             FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, name.c_str(),
                                                                            value.c_str()) &&
             FLAC__metadata_object_vorbiscomment_append_comment(tags, entry, false);
    }
    FLAC__StreamMetadata* blocks[2] = {seek, tags};
    ok = ok && FLAC__stream_encoder_set_metadata(m_encoder, blocks, 2) &&
         FLAC__stream_encoder_init_stream(m_encoder, FlacCallbacks::Write, FlacCallbacks::Seek,
                                          FlacCallbacks::Tell, nullptr,
                                          this) == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    // The encoder refers to the blocks up to its end (it fills the seek table as it goes).
    m_seekBlock = seek;
    m_tagBlock = tags;
    // The blocks are stored before this test so that EndEncoder frees them after a failure too.
    // Starting the encoder already writes the headers, so m_failed tells a file error from refused
    // settings.
    if (!ok) {
        EndEncoder();
        return CZylFileErr(0, m_failed ? ZYL_FILE_WRITE : ZYL_FILE_BADPARAM);
    }
    return CZylFileErr();
}

// Takes any byte count, even one that splits a sample frame. With 16-bit stereo (4 bytes a frame),
// 10 bytes encode 2 frames and leave 2 bytes in m_partial; the next 6 bytes complete that frame
// and add another.
CZylFileErr CZylFlacFile::WriteSampleData(const void* src, uint32_t count) {
    if (m_encoder == nullptr) {
        return CZylFileErr(0, ZYL_FILE_NOTOPEN);
    }
    const uint32_t sampleBytes = m_sampleBits == 16 ? 2 : 1;
    const uint32_t channels = m_stereo ? 2 : 1;
    const uint32_t frameBytes = sampleBytes * channels;
    const auto* p = static_cast<const uint8_t*>(src);
    auto sample = [&](const uint8_t* s) -> int32_t {
        return sampleBytes == 2 ? static_cast<int16_t>(s[0] | s[1] << 8)
                                : static_cast<int8_t>(s[0]);
    };
    m_samples.clear();
    uint32_t left = count;
    if (m_partialBytes != 0) {
        while (m_partialBytes < frameBytes && left != 0) {
            m_partial[m_partialBytes++] = *p++;
            --left;
        }
        if (m_partialBytes == frameBytes) {
            for (uint32_t c = 0; c < channels; ++c) {
                m_samples.push_back(sample(m_partial + c * sampleBytes));
            }
            m_partialBytes = 0;
        }
    }
    const uint32_t frames = left / frameBytes;
    for (uint32_t i = 0; i < frames * channels; ++i) {
        m_samples.push_back(sample(p + i * sampleBytes));
    }
    // Either m_partial is empty here or left is 0, so at most 3 bytes are kept.
    for (uint32_t i = frames * frameBytes; i < left; ++i) {
        m_partial[m_partialBytes++] = p[i];
    }
    // Input too short to complete a frame is no error. libFLAC counts samples per channel, hence
    // the division.
    if (!m_samples.empty() &&
        !FLAC__stream_encoder_process_interleaved(
            m_encoder, m_samples.data(), static_cast<uint32_t>(m_samples.size() / channels))) {
        return CZylFileErr(0, ZYL_FILE_WRITE);
    }
    m_dataBytes += count;
    return CZylFileErr();
}

CZylFileErr CZylFlacFile::WriteSoundHeader() {
    // A repeated call finds no encoder and succeeds without touching the file.
    if (m_encoder == nullptr) {
        return CZylFileErr();
    }
    // The last frame reaches the log during finish, so the seek table can only be built
    // afterwards. Finish also fails when verification found a mismatch.
    const bool finished = FLAC__stream_encoder_finish(m_encoder) != 0;
    EndEncoder();
    if (!finished || m_failed) {
        return CZylFileErr(0, ZYL_FILE_WRITE);
    }
    return WriteSeekTable();
}

CZylFileErr CZylFlacFile::WriteSeekTable() {
    if (m_frames.empty()) {
        return CZylFileErr();
    }
    const uint64_t total = m_samplesWritten;
    uint64_t spacing = kSeekSpacingSeconds * m_sampleRate;
    // Ten-second spacing at 44100 Hz is 441000 samples, enough for 1000 seconds. For 30 minutes
    // (79380000 samples) the quotient is 180, so the spacing becomes 793801, which gives exactly
    // 100 targets.
    if (total / spacing >= kSeekPoints) {
        spacing = total / kSeekPoints + 1;
    }
    uint8_t table[kSeekPoints * kSeekPointBytes];
    unsigned used = 0;
    size_t frame = 0;
    uint64_t lastSample = 0;
    // Targets only rise, so frame never moves back. With frames of 4096 samples, target 441000
    // selects frame 107, which starts at sample 438272.
    for (uint64_t target = 0; target < total && used < kSeekPoints; target += spacing) {
        // The last frame that starts at or before the target.
        while (frame + 1 < m_frames.size() && m_frames[frame + 1].first <= target) {
            ++frame;
        }
        const uint64_t sample = m_frames[frame].first;
        if (used > 0 && sample == lastSample) {
            continue;  // frames longer than the spacing: one point per frame
        }
        lastSample = sample;
        uint8_t* point = table + used * kSeekPointBytes;
        const uint64_t end = frame + 1 < m_frames.size() ? m_frames[frame + 1].first : total;
        PutBE(point, sample, 8);
        PutBE(point + 8, m_frames[frame].second, 8);
        PutBE(point + 16, end - sample, 2);
        ++used;
    }
    // Unused points must follow the real ones, marked by a sample number of all ones.
    for (unsigned i = used; i < kSeekPoints; ++i) {
        uint8_t* point = table + i * kSeekPointBytes;
        std::memset(point, 0xFF, 8);  // a placeholder point
        std::memset(point + 8, 0, 10);
    }
    CZylFileErr err = CZylFile::Seek(static_cast<int32_t>(kSeekTableData), ZYL_SEEK_SET);
    if (!err) {
        err = CZylFile::Write(table, sizeof table);
    }
    if (!err) {
        err = CZylFile::Seek(0, ZYL_SEEK_END);
    }
    return err;
}

CZylFileErr CZylFlacFile::ReadSampleData(void*, uint32_t) {
    return CZylFileErr(0, ZYL_FILE_UNSUPPORTED);
}

CZylFileErr CZylFlacFile::Close() {
    // The encoder still needs the open file for its last writes, so it ends before the base class
    // closes it.
    EndEncoder();
    return CZylSndFile::Close();
}
