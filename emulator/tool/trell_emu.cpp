// trell-emu: the emulated drives from the command line.
//   trell-emu write-image DISC FILE.cue   writes an emulated disc as FILE.cue + FILE.bin
//   trell-emu info SPEC                    a drive's identity, table of contents, catalogue, ISRCs
//   trell-emu models                       the drive models a specification may name
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "emulator/DriveSpec.h"
#include "emulator/disc/CueImage.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: trell-emu write-image DISC FILE.cue   (DISC: demo, demo-mixed, demo-data, "
                 "a .cue file;\n"
                 "                                              ',minutes=N' sizes a demo disc)\n"
                 "       trell-emu info MODEL[:DISC][,key=value]...\n"
                 "       trell-emu models\n");
    return 2;
}

int WriteImage(const std::string& spec, const std::string& cue) {
    std::shared_ptr<emu::Disc> disc;
    std::string error;
    if (!emu::ParseDiscSpec(spec, disc, error)) {
        std::fprintf(stderr, "trell-emu: %s\n", error.c_str());
        return 1;
    }
    if (!emu::WriteCueImage(*disc, cue, error)) {
        std::fprintf(stderr, "trell-emu: %s\n", error.c_str());
        return 1;
    }
    const emu::DiscLayout& l = disc->Layout();
    std::printf("wrote %s: %zu tracks, %d blocks\n", cue.c_str(), l.tracks.size(), l.leadOut);
    return 0;
}

// Sends a CDB that reads up to n bytes into data and returns true on GOOD status; r keeps the
// sense for the caller. The CDB is copied into c, so it may have at most 16 bytes.
bool Send(emu::ScsiTarget& t, std::initializer_list<uint8_t> cdb, uint8_t* data, uint32_t n,
          emu::ScsiReply& r) {
    uint8_t c[16];
    size_t len = 0;
    for (uint8_t b : cdb)
        c[len++] = b;
    r = t.Execute(c, len, data, n, emu::DataDirection::In);
    return r.status == emu::SCSI_GOOD;
}

int Info(const std::string& spec) {
    std::string error;
    std::unique_ptr<emu::EmulatedDrive> d = emu::CreateEmulatedDrive(spec, error);
    if (!d) {
        std::fprintf(stderr, "trell-emu: %s\n", error.c_str());
        return 1;
    }
    uint8_t buf[2048] = {};
    emu::ScsiReply r;
    Send(*d, {0x12, 0, 0, 0, 36, 0}, buf, 36, r);
    // INQUIRY data holds vendor (8), product (16) and revision (4) side by side from byte 8
    // without terminators, hence the precision of 28.
    std::printf("identity: \"%.28s\"\n", reinterpret_cast<char*>(buf + 8));
    if (!Send(*d, {0x43, 0, 0, 0, 0, 0, 0, 0x08, 0x04, 0}, buf, sizeof buf, r)) {
        // Any failure of READ TOC ends here, and the sense key, code and qualifier tell which one
        // it was. The exit status stays 0.
        std::printf("no disc (sense %X/%02X/%02X)\n", r.sense[2] & 0x0F, r.sense[12], r.sense[13]);
        return 0;
    }
    // The TOC's length field does not count its own two bytes. With one track and the lead-out it
    // is 18, so n is 20 and the entries start at 4 and 12. The cap keeps the loops inside buf
    // whatever length the drive reports.
    uint32_t n = std::min<uint32_t>((static_cast<uint32_t>(buf[0]) << 8 | buf[1]) + 2, sizeof buf);
    // The catalogue query below overwrites buf, and the ISRC loop still needs the track numbers.
    const std::vector<uint8_t> toc(buf, buf + n);
    for (uint32_t at = 4; at + 8 <= n; at += 8) {
        const uint8_t* e = buf + at;
        int32_t block =
            static_cast<int32_t>(static_cast<uint32_t>(e[4]) << 24 | e[5] << 16 | e[6] << 8 | e[7]);
        // MSF addresses run 150 blocks ahead of block numbers, at 75 blocks a second and 4500 a
        // minute: block 0 is 00:02:00 and block 4350 is 01:00:00.
        int32_t a = block + 150;
        if (e[2] == 0xAA)
            std::printf("lead-out  %02d:%02d:%02d  block %d\n", a / 4500, (a / 75) % 60, a % 75,
                        block);
        else
            std::printf("track %2d  %02d:%02d:%02d  block %-7d %s\n", e[2], a / 4500, (a / 75) % 60,
                        a % 75, block, (e[1] & 0x04) ? "data" : "audio");
    }
    // READ SUB-CHANNEL format 2 asks for the catalogue number. Bit 7 of byte 8 says whether one
    // was found, so a disc without one prints nothing.
    if (Send(*d, {0x42, 0, 0x40, 0x02, 0, 0, 0, 0, 24, 0}, buf, 24, r) && (buf[8] & 0x80))
        std::printf("catalogue %.13s\n", reinterpret_cast<char*>(buf + 9));
    // The ISRCs, from the sub-channel of each track.
    for (uint32_t at = 4; at + 8 <= n; at += 8) {
        const uint8_t track = toc[at + 2];
        uint8_t isrc[24] = {};
        // Format 3 takes the track number in byte 6. The entry 0xAA is the lead-out, which has no
        // ISRC to ask for.
        if (track != 0xAA && Send(*d, {0x42, 0, 0x40, 0x03, 0, 0, track, 0, 24, 0}, isrc, 24, r) &&
            (isrc[8] & 0x80))
            std::printf("track %2d  ISRC %.12s\n", track, reinterpret_cast<char*>(isrc + 9));
    }
    return 0;
}

}  // namespace

// The argument count must match exactly. Anything else falls through to the usage text and status
// 2, while 1 means that a command failed.
int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "write-image") == 0 && argc == 4)
        return WriteImage(argv[2], argv[3]);
    if (argc >= 2 && std::strcmp(argv[1], "info") == 0 && argc == 3)
        return Info(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "models") == 0) {
        for (const emu::Personality& p : emu::Personalities())
            std::printf("%-13s %-8s %-16s %s\n", p.name, p.identity.vendor, p.identity.product,
                        p.identity.revision);
        return 0;
    }
    return Usage();
}
