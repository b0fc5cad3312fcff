// Fuzzes the CUE image reader: arbitrary sheet text is parsed; for a sheet that parses, every
// file it names is made (a sparse BIN of a size taken from the input; for WAVE, one of a WAVE,
// a FLAC, a cut FLAC or a WAVE of the wrong format; for AIFF, an AIFF, an AIFF-C "sowt", a
// compressed AIFF-C or a cut AIFF; sometimes under a name in another case), and
// the image is opened in an emulated drive with positioning errors taken from the input, whose
// table of contents and reads around the track starts, the sessions' ends, block 0 and the
// lead-out must then be consistent with the sheet.
#include <FLAC/stream_encoder.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "emulator/ScsiTarget.h"
#include "emulator/disc/CueImage.h"
#include "emulator/disc/Disc.h"
#include "emulator/disc/SubChannel.h"

namespace {

void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz_cue: %s\n", what.c_str());
    std::abort();
}

// The layout a disc promises: consecutive track numbers with ascending starts within the disc,
// sessions that never go back, and session ends between their last track and the next session.
void CheckLayout(const emu::DiscLayout& layout) {
    for (size_t i = 0; i < layout.tracks.size(); ++i) {
        const emu::DiscTrack& t = layout.tracks[i];
        if (t.number < 1 || t.number > 99)
            Fail("track number out of 1..99");
        if (t.start < 0)
            Fail("track starts before block 0");
        if (i > 0 &&
            (t.number != layout.tracks[i - 1].number + 1 || t.start <= layout.tracks[i - 1].start ||
             t.session < layout.tracks[i - 1].session)) {
            Fail("tracks not consecutive, not ascending or going back a session");
        }
        if (t.start >= layout.leadOut)
            Fail("track starts at or after the lead-out");
        // The sub-channel's story fits the table of contents: a pregap after the track before
        // begins, indexes in order within the track.
        if (t.pregap < 0 || (i > 0 && t.start - t.pregap < layout.tracks[i - 1].start))
            Fail("a pregap reaching back before the track before begins");
        for (size_t k = 0; k < t.indexes.size(); ++k) {
            const int32_t next = i + 1 < layout.tracks.size()
                                     ? layout.tracks[i + 1].start - layout.tracks[i + 1].pregap
                                     : layout.leadOut;
            if (t.indexes[k] < t.start || t.indexes[k] > next ||
                (k > 0 && t.indexes[k] < t.indexes[k - 1]))
                Fail("an index outside its track or out of order");
        }
        if (!t.isrc.empty() && t.isrc.size() != 12)
            Fail("an ISRC of other than 12 characters");
    }
    if (layout.sessionLeadOuts.size() + 1 != layout.LastSession())
        Fail("session lead-outs do not match the sessions");
    for (size_t s = 0; s < layout.sessionLeadOuts.size(); ++s) {
        const emu::DiscTrack* next = layout.FirstTrackOf(static_cast<uint8_t>(s + 2));
        if (!next || layout.sessionLeadOuts[s] + emu::kSessionGapBlocks > next->start)
            Fail("a session's lead-out is not a session gap before the next session");
    }
}

const std::string& WorkDir() {
    static const std::string dir = [] {
        std::string d =
            std::filesystem::temp_directory_path() / ("trell-fuzz-cue-" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

constexpr uint32_t kAudioFrames = 40 * 588 + 123;  // the made audio files: not whole blocks

uint8_t Sample(uint32_t i) {
    return static_cast<uint8_t>(i * 2654435761u >> 24);
}

std::string Le(uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s += static_cast<char>(v >> (8 * i));
    return s;
}

std::string WaveFile(uint16_t channels) {
    const uint32_t data = kAudioFrames * 4;
    std::string s = "RIFF" + Le(36 + data, 4) + "WAVEfmt " + Le(16, 4) + Le(1, 2) +
                    Le(channels, 2) + Le(44100, 4) + Le(44100 * 2 * channels, 4) +
                    Le(2 * channels, 2) + Le(16, 2) + "data" + Le(data, 4);
    for (uint32_t i = 0; i < data; ++i)
        s += static_cast<char>(Sample(i));
    return s;
}

std::string Be(uint32_t v, int bytes) {
    std::string s;
    for (int i = bytes - 1; i >= 0; --i)
        s += static_cast<char>(v >> (8 * i));
    return s;
}

// The same audio as an AIFF file (big-endian) or an AIFF-C file of the given compression
// ("sowt": little-endian).
std::string AiffFile(const std::string& compression) {
    const uint32_t data = kAudioFrames * 4;
    const bool aifc = !compression.empty();
    std::string body = std::string(aifc ? "AIFC" : "AIFF") + "COMM" + Be(aifc ? 24 : 18, 4) +
                       Be(2, 2) + Be(kAudioFrames, 4) + Be(16, 2) +
                       std::string("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10);
    if (aifc)
        body += compression + std::string(2, '\0');
    body += "SSND" + Be(8 + data, 4) + Be(0, 4) + Be(0, 4);
    const bool little = compression == "sowt";
    for (uint32_t i = 0; i < data; ++i)
        body += static_cast<char>(Sample(little ? i : i ^ 1));
    return "FORM" + Be(static_cast<uint32_t>(body.size()), 4) + body;
}

// The same audio as a FLAC file, in short frames so that reads must seek.
std::string FlacFile() {
    const std::string path = WorkDir() + "/made.flac";
    FLAC__StreamEncoder* e = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels(e, 2);
    FLAC__stream_encoder_set_bits_per_sample(e, 16);
    FLAC__stream_encoder_set_sample_rate(e, 44100);
    FLAC__stream_encoder_set_blocksize(e, 1152);
    FLAC__stream_encoder_set_total_samples_estimate(e, kAudioFrames);
    if (FLAC__stream_encoder_init_file(e, path.c_str(), nullptr, nullptr) !=
        FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        Fail("cannot make the FLAC file");
    std::vector<FLAC__int32> pcm(kAudioFrames * 2);
    for (uint32_t i = 0; i < kAudioFrames * 2; ++i)
        pcm[i] = static_cast<int16_t>(Sample(2 * i) | Sample(2 * i + 1) << 8);
    if (!FLAC__stream_encoder_process_interleaved(e, pcm.data(), kAudioFrames) ||
        !FLAC__stream_encoder_finish(e))
        Fail("cannot make the FLAC file");
    FLAC__stream_encoder_delete(e);
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a WAVE line may point at.
const std::vector<std::string>& AudioFiles() {
    static const std::vector<std::string> files = [] {
        std::string flac = FlacFile();
        return std::vector<std::string>{WaveFile(2), flac, flac.substr(0, flac.size() / 2),
                                        WaveFile(1)};
    }();
    return files;
}

// What an AIFF line may point at.
const std::vector<std::string>& AiffFiles() {
    static const std::vector<std::string> files = [] {
        std::string aiff = AiffFile("");
        return std::vector<std::string>{aiff, AiffFile("sowt"), AiffFile("ima4"),
                                        aiff.substr(0, aiff.size() / 2 + 1)};
    }();
    return files;
}

bool Bcd(uint8_t v) {
    return (v >> 4) <= 9 && (v & 0x0F) <= 9;
}

// Reads three audio blocks around `block` with C2 pointers and Q, as gap detection does: every Q
// frame must carry a right CRC and, as a position, BCD numbers of a track of the disc.
void ReadAround(emu::ScsiTarget& drive, const emu::DiscLayout& layout, int32_t block) {
    constexpr uint32_t kStride = 2352 + 294 + 16;
    std::vector<uint8_t> data(3 * kStride);
    uint8_t cdb[12] = {0xBE, 0, 0, 0, 0, 0, 0, 0, 3, 0x12, 2, 0};
    uint32_t lba = static_cast<uint32_t>(block > 0 ? block - 1 : 0);
    cdb[2] = static_cast<uint8_t>(lba >> 24);
    cdb[3] = static_cast<uint8_t>(lba >> 16);
    cdb[4] = static_cast<uint8_t>(lba >> 8);
    cdb[5] = static_cast<uint8_t>(lba);
    emu::ScsiReply reply =
        drive.Execute(cdb, sizeof cdb, data.data(), 3 * kStride, emu::DataDirection::In);
    if (reply.transferred > data.size())
        Fail("read transferred more than asked");
    if (reply.status != emu::SCSI_GOOD)
        return;
    if (reply.transferred != data.size()) {
        // Data sectors: 2048 bytes of user data with the same C2 and Q fields.
        if (reply.transferred != 3 * (2048 + 294 + 16))
            Fail("a good read of three blocks delivered another length");
        return;
    }
    for (int i = 0; i < 3; ++i) {
        emu::QFrame q;
        std::copy(data.begin() + i * kStride + 2352 + 294,
                  data.begin() + i * kStride + 2352 + 294 + 12, q.begin());
        if (!emu::QCrcGood(q))
            Fail("a Q frame with a bad CRC from a drive that makes none");
        if ((q[0] & 0x0F) != 1)
            continue;
        if (q[1] == 0x00)
            continue;  // a lead-in frame, where a positioning error took the read
        const bool leadOut = q[1] == 0xAA;
        if (!leadOut && (!Bcd(q[1]) || !Bcd(q[2])))
            Fail("a position frame's track or index is not BCD");
        const int track = (q[1] >> 4) * 10 + (q[1] & 0x0F);
        if (!leadOut && (track < layout.FirstTrack() || track > layout.LastTrack()))
            Fail("a position frame names a track the disc does not have");
        for (int k = 3; k < 10; ++k)
            if (k != 6 && !Bcd(q[static_cast<size_t>(k)]) && q[static_cast<size_t>(k)] < 0xA0)
                Fail("a position frame's time is not BCD");
    }
}

bool PlainName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name.size() <= 64 &&
           name != "." && name != ".." && name != "sheet.cue";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    emu::CueSheet sheet;
    std::string error;
    if (!emu::ParseCueSheet(text, "fuzz.cue", sheet, error)) {
        if (error.empty())
            Fail("rejected without a message");
        return 0;
    }
    if (sheet.tracks.empty() || sheet.files.empty())
        Fail("sheet accepted without tracks or files");
    for (size_t i = 0; i < sheet.tracks.size(); ++i) {
        const emu::CueTrack& t = sheet.tracks[i];
        bool index1 = false;
        for (const emu::CueIndex& x : t.indexes) {
            index1 |= x.number == 1;
            if (x.file >= sheet.files.size())
                Fail("an index in no file");
        }
        if (!index1 || (i > 0 && (t.number != sheet.tracks[i - 1].number + 1 ||
                                  t.session < sheet.tracks[i - 1].session)))
            Fail("a track without INDEX 01, out of order or going back a session");
    }
    for (const emu::CueFile& f : sheet.files)
        if (!PlainName(f.name))
            return 0;

    // The files: BINs of a size from the input, which may fall short of the last index or
    // end inside a sector; for WAVE lines one of the made audio files.
    const std::string dir = WorkDir();
    const std::string cue = dir + "/sheet.cue";
    int32_t furthest = 0;
    for (const emu::CueTrack& t : sheet.tracks)
        for (const emu::CueIndex& x : t.indexes)
            furthest = std::max(furthest, x.position);
    std::vector<std::string> made;
    for (size_t i = 0; i < sheet.files.size(); ++i) {
        std::string name = sheet.files[i].name;
        if ((size + i) % 5 == 0)  // the name in another case
            for (char& c : name)
                c = static_cast<char>(std::islower(static_cast<unsigned char>(c))
                                          ? std::toupper(static_cast<unsigned char>(c))
                                          : std::tolower(static_cast<unsigned char>(c)));
        const std::string path = dir + "/" + name;
        made.push_back(path);
        if (sheet.files[i].type == emu::CueFileType::Wave) {
            std::ofstream(path, std::ios::binary | std::ios::trunc)
                << AudioFiles()[(size + i) % AudioFiles().size()];
            continue;
        }
        if (sheet.files[i].type == emu::CueFileType::Aiff) {
            std::ofstream(path, std::ios::binary | std::ios::trunc)
                << AiffFiles()[(size + i) % AiffFiles().size()];
            continue;
        }
        int64_t bytes = (furthest + 1 + static_cast<int64_t>((size + i) % 300)) * 2352;
        if (size % 7 == 0)
            bytes -= 2352 * 2;
        if (size % 11 == 0)
            bytes += 1;
        int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        if (fd < 0)
            continue;
        if (ftruncate(fd, std::max<int64_t>(bytes, 0)) != 0) {
            close(fd);
            continue;
        }
        close(fd);
    }
    std::ofstream(cue, std::ios::binary | std::ios::trunc) << text;

    std::shared_ptr<emu::Disc> disc = emu::OpenCueImage(cue, error);
    if (disc) {
        const emu::DiscLayout& layout = disc->Layout();
        CheckLayout(layout);
        // An exact drive, or one whose reads land early or late, near either end too.
        static const char* const kImperfections[] = {
            "",
            ",jitter=-30..30,shift=-600..600",
            ",drift=-200",
            ",drift=200",
            ",jitter=5,shift=-1000..1000,drift=-3",
            ",damage-share=0.3,c2-miss=0.2,cache=50,jitter=-3..3,q-ahead=5",
            ",unreadable=0-100000,cache=9,q-ahead=-7"};
        const std::string spec =
            std::string("mmc:") + cue +
            kImperfections[size % (sizeof kImperfections / sizeof *kImperfections)] +
            ",seed=" + std::to_string(size);
        std::vector<std::unique_ptr<emu::ScsiTarget>> drives;
        if (emu::CreateEmulatedDrives(spec, drives, error, std::make_shared<emu::ManualClock>()) &&
            drives.size() == 1) {
            std::vector<uint8_t> toc(804);
            const uint8_t readToc[10] = {0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0};
            drives[0]->Execute(readToc, sizeof readToc, toc.data(), 804, emu::DataDirection::In);
            ReadAround(*drives[0], layout, 0);
            for (const emu::DiscTrack& t : layout.tracks) {
                ReadAround(*drives[0], layout, t.start - t.pregap);
                ReadAround(*drives[0], layout, t.start);
            }
            for (int32_t end : layout.sessionLeadOuts)
                ReadAround(*drives[0], layout, end);
            ReadAround(*drives[0], layout, layout.leadOut);
        } else if (error.empty()) {
            Fail("drive refused without a message");
        }
        // The disc itself, over spans before, across and after its blocks.
        std::vector<uint8_t> buf(4 * 588 * 4);
        for (int64_t frame : {int64_t{-5000}, int64_t{-300}, int64_t{layout.leadOut} * 588 - 700,
                              int64_t{layout.leadOut} * 588 + 9000}) {
            std::string readError;
            if (!disc->ReadFrames(frame, 4 * 588, buf.data(), readError) && readError.empty())
                Fail("a read failed without a message");
        }
    } else if (error.empty()) {
        Fail("image rejected without a message");
    }
    for (const std::string& path : made)
        std::filesystem::remove(path);
    return 0;
}
