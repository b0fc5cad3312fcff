// A FLAC file of a CUE image (rippers name them with the type WAVE), decoded through libFLAC.
// Reads mostly run forward and step back a little, so about the last second of decoded audio is
// kept and the decoder only seeks when a read starts outside it and beyond the next frame.
#include <FLAC/stream_decoder.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "emulator/disc/FileSource.h"

namespace emu {

namespace {

class FlacSource : public FileSource {
  public:
    explicit FlacSource(std::string path) : path_(std::move(path)) {}
    ~FlacSource() override {
        if (decoder_)
            FLAC__stream_decoder_delete(decoder_);
    }

    bool Open(std::string& error) {
        decoder_ = FLAC__stream_decoder_new();
        if (!decoder_) {
            error = "cannot decode " + path_ + ": out of memory";
            return false;
        }
        // Through a descriptor opened as every image file is (a regular file, never blocking);
        // the decoder owns the stream from here and closes it.
        std::string reason;
        const int fd = OpenRegularFile(path_, reason);
        if (fd < 0) {
            error = "cannot open " + path_ + ": " + reason;
            return false;
        }
        FILE* file = ::fdopen(fd, "rb");
        if (!file) {
            error = "cannot open " + path_ + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (FLAC__stream_decoder_init_FILE(decoder_, file, &Write, &Metadata, &Error, this) !=
            FLAC__STREAM_DECODER_INIT_STATUS_OK) {
            std::fclose(file);
            error = "cannot open " + path_ + " as a FLAC file";
            return false;
        }
        if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder_) || !haveInfo_) {
            error = path_ + " is not a FLAC file libFLAC can read (" +
                    FLAC__stream_decoder_get_resolved_state_string(decoder_) + ")";
            return false;
        }
        if (rate_ != 44100 || channels_ != 2 || bits_ != 16) {
            error = path_ + " holds " + std::to_string(rate_) + " Hz " + std::to_string(bits_) +
                    "-bit " + std::to_string(channels_) +
                    "-channel audio, not the 44100 Hz 16-bit stereo of a CD";
            return false;
        }
        if (frames_ == 0) {
            error = path_ + " does not say how long it is";
            return false;
        }
        return true;
    }

    int64_t Bytes() const override { return static_cast<int64_t>(frames_) * 4; }
    bool Decoded() const override { return true; }

    bool Read(int64_t offset, size_t n, uint8_t* out, std::string& error) const override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Whole sample frames around the asked bytes.
        uint64_t frame = static_cast<uint64_t>(offset / 4);
        size_t skip = static_cast<size_t>(offset % 4);
        while (n > 0) {
            if (frame >= cacheStart_ && frame < cacheStart_ + cache_.size() / 4) {
                size_t at = static_cast<size_t>(frame - cacheStart_) * 4 + skip;
                size_t take = std::min(n, cache_.size() - at);
                std::memcpy(out, cache_.data() + at, take);
                out += take;
                n -= take;
                frame += (take + skip) / 4;
                skip = (take + skip) % 4;
                continue;
            }
            bool ok;
            corrupt_ = false;
            if (frame >= cacheStart_ + cache_.size() / 4 && frame < next_ + kMaxFrameLength &&
                FLAC__stream_decoder_get_state(decoder_) != FLAC__STREAM_DECODER_END_OF_STREAM) {
                ok = FLAC__stream_decoder_process_single(decoder_) && !corrupt_;
            } else {
                next_ = frame;
                ok = FLAC__stream_decoder_seek_absolute(decoder_, frame);
                if (!ok)
                    FLAC__stream_decoder_flush(decoder_);
            }
            if (!ok || failed_ ||
                (FLAC__stream_decoder_get_state(decoder_) == FLAC__STREAM_DECODER_END_OF_STREAM &&
                 !(frame >= cacheStart_ && frame < cacheStart_ + cache_.size() / 4))) {
                error = "cannot decode " + path_ + " at sample frame " + std::to_string(frame) +
                        " (" + FLAC__stream_decoder_get_resolved_state_string(decoder_) + ")";
                failed_ = false;
                cache_.clear();
                return false;
            }
        }
        return true;
    }

  private:
    static constexpr uint64_t kMaxFrameLength = 65536;  // a FLAC frame's most sample frames
    // Decoded audio kept behind the newest frame: re-synchronising readers go back a little.
    static constexpr size_t kKeptFrames = 44100;

    static FLAC__StreamDecoderWriteStatus Write(const FLAC__StreamDecoder*,
                                                const FLAC__Frame* frame,
                                                const FLAC__int32* const buffer[], void* self) {
        auto* s = static_cast<FlacSource*>(self);
        const uint32_t count = frame->header.blocksize;
        if (frame->header.channels != 2 || frame->header.bits_per_sample != 16) {
            s->failed_ = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        const uint64_t first = frame->header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                                   ? frame->header.number.sample_number
                                   : s->next_;
        // The decoded audio is kept as one window: a frame that follows it is appended (the
        // oldest second dropped now and then), any other frame starts it anew.
        if (first != s->cacheStart_ + s->cache_.size() / 4) {
            s->cache_.clear();
            s->cacheStart_ = first;
        } else if (s->cache_.size() / 4 > 2 * kKeptFrames) {
            const size_t drop = s->cache_.size() / 4 - kKeptFrames;
            s->cache_.erase(s->cache_.begin(),
                            s->cache_.begin() + static_cast<std::ptrdiff_t>(drop * 4));
            s->cacheStart_ += drop;
        }
        s->next_ = first + count;
        const size_t at = s->cache_.size();
        s->cache_.resize(at + static_cast<size_t>(count) * 4);
        uint8_t* p = s->cache_.data() + at;
        for (uint32_t i = 0; i < count; ++i) {
            for (int c = 0; c < 2; ++c) {
                const auto v = static_cast<uint16_t>(buffer[c][i]);
                *p++ = static_cast<uint8_t>(v);
                *p++ = static_cast<uint8_t>(v >> 8);
            }
        }
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    static void Metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* self) {
        auto* s = static_cast<FlacSource*>(self);
        if (m->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;
        s->haveInfo_ = true;
        s->rate_ = m->data.stream_info.sample_rate;
        s->channels_ = m->data.stream_info.channels;
        s->bits_ = m->data.stream_info.bits_per_sample;
        s->frames_ = m->data.stream_info.total_samples;
    }
    // A damaged frame: libFLAC would skip it, but a disc image must not lose audio silently.
    static void Error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* self) {
        static_cast<FlacSource*>(self)->corrupt_ = true;
    }

    std::string path_;
    FLAC__StreamDecoder* decoder_ = nullptr;
    bool haveInfo_ = false;
    uint32_t rate_ = 0, channels_ = 0, bits_ = 0;
    uint64_t frames_ = 0;
    // The decoder's state and its last frame; reads are const to the disc but move the decoder.
    mutable std::mutex mutex_;
    mutable std::vector<uint8_t> cache_;
    mutable uint64_t cacheStart_ = 0;
    mutable uint64_t next_ = 0;     // the first sample frame of the next frame decoded
    mutable bool failed_ = false;   // a frame of another shape than the stream's
    mutable bool corrupt_ = false;  // the decoder met a damaged frame
};

}  // namespace

std::unique_ptr<FileSource> OpenFlacSource(const std::string& path, std::string& error) {
    auto source = std::make_unique<FlacSource>(path);
    if (!source->Open(error))
        return nullptr;
    return source;
}

}  // namespace emu
