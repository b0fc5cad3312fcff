#!/usr/bin/env bash
# Writes the small seed corpus of one fuzz target into a folder:
#   make_seeds.sh KIND DIR      KIND: wav aiff voc raw list cue scsi driver drvd dbar cdtext
# Seeds are a few valid inputs of each kind, so that the fuzzer starts from inside the format and
# spends its time on the branches that matter. They are made here, never committed.
set -euo pipefail
kind=$1
dir=$2
mkdir -p "$dir"

# Byte writers: each prints its value in the given byte order as raw bytes.
bytes() { for b in "$@"; do printf "\\x$(printf %02x "$b")"; done; }
le16() { bytes $(($1 & 255)) $(($1 >> 8 & 255)); }
le32() { bytes $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
le24() { bytes $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)); }
be16() { bytes $(($1 >> 8 & 255)) $(($1 & 255)); }
be32() { bytes $(($1 >> 24 & 255)) $(($1 >> 16 & 255)) $(($1 >> 8 & 255)) $(($1 & 255)); }
zeros() { head -c "$1" /dev/zero; }
ramp() { local i; for ((i = 0; i < $1; i++)); do bytes $((i * 37 & 255)); done; }

listchunk() { printf LIST; le32 4; printf INFO; }

wav() {  # channels rate bits dataBytes [a chunk before the data: function, its length]
    local ch=$1 rate=$2 bits=$3 n=$4 extra=${5:-} extraLen=${6:-0}
    local frame=$((ch * bits / 8))
    printf RIFF; le32 $((n + 36 + extraLen)); printf WAVE
    printf 'fmt '; le32 16; le16 1; le16 "$ch"; le32 "$rate"; le32 $((frame * rate)); le16 "$frame"; le16 "$bits"
    if [ -n "$extra" ]; then "$extra"; fi
    printf data; le32 "$n"; ramp "$n"
}

aiff() {  # channels rateExponentByte bits dataBytes
    local ch=$1 exp=$2 bits=$3 n=$4
    printf FORM; be32 $((n + 46)); printf AIFF
    printf COMM; be32 18; be16 "$ch"; be32 $((n / (ch * bits / 8))); be16 "$bits"
    bytes 0x40 "$exp" 0xAC 0x44 0 0 0 0 0 0
    printf SSND; be32 $((n + 8)); be32 0; be32 0; ramp "$n"
}

vochead() {  # version
    printf 'Creative Voice File'; bytes 0x1A; le16 26; le16 "$1"; le16 $(((~$1 + 0x1234) & 0xFFFF))
}

case "$kind" in
wav)
    wav 2 44100 16 16 >"$dir/stereo16"
    wav 1 11025 8 7 >"$dir/mono8-odd"
    wav 2 22050 16 8 listchunk 12 >"$dir/list-chunk"
    wav 1 44100 16 0 >"$dir/empty"
    ;;
aiff)
    aiff 2 0x0E 16 16 >"$dir/stereo16"
    aiff 1 0x0C 8 7 >"$dir/mono8-odd"
    { printf FORM; be32 30; printf AIFF; printf SSND; be32 12; be32 0; be32 0; ramp 4; } >"$dir/ssnd-first"
    ;;
voc)
    # 8-bit mono 11025: extended block 8, then sound block 1.
    { vochead 0x010A; bytes 8; le24 4; le16 0xA54D; bytes 0 0; bytes 1; le24 $((9 + 2)); bytes 0xA5 0
      ramp 9; bytes 0; } >"$dir/mono8"
    # 16-bit stereo 44100 in block 9, split by a continuation block.
    { vochead 0x0114; bytes 9; le24 $((8 + 12)); le32 44100; bytes 16 2; le16 4; le32 0; ramp 8
      bytes 2; le24 8; ramp 8; bytes 0; } >"$dir/stereo16-continued"
    ;;
raw)
    ramp 32 >"$dir/frames"
    ramp 3 >"$dir/odd"
    ;;
list)
    printf '2\n150\t900\n4500\t9000\n' >"$dir/text"
    { printf VURFILE; le16 2; printf '00:02:0000:12:0001:00:0002:00:00'; } >"$dir/binary"
    ;;
dbar)
    # AccurateRip responses: chunks of track count, three disc IDs, then per track confidence,
    # checksum and offset-finding checksum.
    { bytes 2; le32 0x2ab34; le32 0x101770; le32 0x48025807
      bytes 5; le32 0x54A413B8; le32 0x1111; bytes 3; le32 0x515A3125; le32 0x2222; } >"$dir/one-chunk"
    { bytes 1; le32 1; le32 2; le32 3; bytes 9; le32 4; le32 5
      bytes 1; le32 1; le32 2; le32 3; bytes 0; le32 6; le32 7; } >"$dir/two-chunks"
    ;;
cdtext)
    # READ TOC format 5 replies behind a first byte that asks the target to put the CRCs right
    # (odd) or not (even): a disc title and a track title over two TITLE packs, then a performer.
    pack() { bytes "$1" "$2" "$3" "$4"; printf "$5"; bytes 0 0; }
    { bytes 1; be16 $((2 + 3 * 18)); bytes 0 0
      pack 0x80 0 0 0 'Album title!'; pack 0x80 1 1 0 'One\0\0\0\0\0\0\0\0\0'
      pack 0x81 0 2 0 'Band\0\0\0\0\0\0\0\0'; } >"$dir/titles"
    { bytes 0; be16 $((2 + 18)); bytes 0 0; pack 0x80 0 0 0 'Caf\xe9\0\0\0\0\0\0\0\0'; } >"$dir/latin1"
    ;;
cue)
    cat >"$dir/two-tracks" <<'CUE'
CATALOG 0123456789012
FILE "disc.bin" BINARY
  TRACK 01 AUDIO
    TITLE "One"
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    FLAGS DCP
    INDEX 00 00:02:00
    INDEX 01 00:04:00
CUE
    cat >"$dir/data-first" <<'CUE'
REM a data track, then audio
FILE "image.bin" BINARY
  TRACK 01 MODE1/2352
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 00 00:10:00
    INDEX 01 00:12:00
CUE
    cat >"$dir/files-per-track" <<'CUE'
FILE "01.wav" WAVE
  TRACK 01 AUDIO
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 00 00:00:20
FILE "02.flac" WAVE
    INDEX 01 00:00:00
    INDEX 02 00:00:10
FILE "Three.WAV" WAVE
  TRACK 03 AUDIO
    PREGAP 00:00:30
    INDEX 01 00:00:00
    POSTGAP 00:00:02
CUE
    cat >"$dir/aiff-files" <<'CUE'
FILE "01.aiff" AIFF
  TRACK 01 AUDIO
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 00 00:00:20
FILE "02.aifc" AIFF
    INDEX 01 00:00:00
  TRACK 03 AUDIO
    INDEX 01 00:00:10
CUE
    cat >"$dir/enhanced" <<'CUE'
FILE "disc.bin" MOTOROLA
  TRACK 01 AUDIO
    ISRC USABC0000001
    INDEX 00 00:00:00
    INDEX 01 00:00:40
REM SESSION 02
FILE "data.iso" BINARY
  TRACK 02 MODE1/2048
    INDEX 01 00:00:00
  TRACK 03 MODE2/2336
    INDEX 01 00:00:10
  TRACK 04 MODE2/2352
    INDEX 01 00:00:20
CUE
    ;;
scsi)
    # One byte choosing the drive model, one choosing disc and imperfections, then commands: CDB length, data direction (0 none,
    # 1 in, 2 out), data length (16-bit LE), the CDB, and for "out" the data bytes.
    cmd() { bytes "$1" "$2"; le16 "$3"; shift 3; bytes "$@"; }
    # Among them damage, a cache and the sub-channel (variants 15 to 18; with 0x80 the mmc-only
    # C2 settings), and settings text of the input's own after a choice with bits 0x30.
    for seed in "0 0" "5 0" "8 0" "10 0" "11 0" "12 0" "11 2" "0 6" "5 4" "11 15" "5 16" "11 17" \
        "0 18" "11 143" "11 208" "11 48" "5 48"; do
        { bytes $seed
          case "$seed" in *" 48") printf 'damage=5-9+20,cache=30,q-ahead=2,fua=off'; bytes 0 ;; esac
          cmd 6 0 0 0 0 0 0 0 0                                   # TEST UNIT READY
          cmd 6 1 36 0x12 0 0 0 36 0                             # INQUIRY
          cmd 10 1 804 0x43 0 0 0 0 0 0 0x03 0x24 0              # READ TOC
          cmd 6 1 18 0x03 0 0 0 18 0                             # REQUEST SENSE
          cmd 10 1 8 0x25 0 0 0 0 0 0 0 0 0                      # READ CAPACITY
          cmd 12 1 4704 0xBE 0 0 0 0 0 0 0 2 0x10 0 0            # READ CD, 2 blocks
          cmd 10 1 2352 0x28 0 0 0 0 0 0 0 1 0                   # READ(10)
          cmd 10 1 16 0x42 0x02 0x40 0x01 0 0 0 0 16 0           # READ SUB-CHANNEL
          cmd 10 0 0 0x45 0 0 0 0 0 0 0 0x10 0                   # PLAY AUDIO(10)
          cmd 6 1 12 0x1A 0 0 0 12 0                             # MODE SENSE(6)
          cmd 6 2 12 0x15 0x10 0 0 12 0 0 0 0 8 0 0 0 0 0 0 0x09 0x30
          cmd 10 0 0 0x4B 0 0 0 0 0 0 0 0 0                      # PAUSE
          cmd 12 1 5324 0xBE 0 0 0 0 5 0 0 2 0x12 2 0            # READ CD with C2 and Q
          cmd 12 1 5488 0xBE 0 0 0 0 5 0 0 2 0x14 1 0            # with C2, block error, P-W
          cmd 12 0 0 0xA8 0x08 0 0 0 5 0 0 0 0 0 0               # READ(12), FUA
          cmd 12 1 5324 0xBE 0 0 0 0 5 0 0 2 0x12 2 0            # READ CD again
          cmd 10 1 24 0x42 0 0x40 0x02 0 0 0 0 24 0              # READ SUB-CHANNEL MCN
          cmd 10 1 24 0x42 0 0x40 0x03 0 0 1 0 24 0              # READ SUB-CHANNEL ISRC
          cmd 6 0 0 0x1B 0 0 0 2 0                               # eject
        } >"$dir/model-${seed// /-}"
    done
    ;;
driver)
    # The layout is described in fuzz_driver.cpp: a transfer-limit byte, then operations, each
    # followed by the drive's answers to the commands it sends (status byte, sense for CHECK
    # CONDITION, a 16-bit count of data bytes and the bytes).
    good() { bytes 0; le16 "$1"; }
    { bytes 0 2; good 4; bytes 0 26 1 3
      good 36; bytes 0 34 1 3; for t in 1 2 3; do bytes 0 0x10 "$t" 0; be32 $((t * 1000)); done
      bytes 0 0x10 0xAA 0; be32 4000; } >"$dir/toc"
    { bytes 0 6 3; le32 0; good 7056; } >"$dir/read"
    { bytes 0 5; bytes 1 6 0x28 0; le16 0; bytes 5 0 0 0 0; le16 0; } >"$dir/unit-attention"
    { bytes 0 9; good 28; bytes 27 0 0 8 0 0 0 0 0 0 8 0 0x0E 0x0E 4 0 0 0 0 0 1 0xFF 2 0xFF 0 0 0 0
      le16 0x8080; good 0; } >"$dir/volume"
    { bytes 0 3 0 0x0E 28 0; bytes 1 5 0x20 0; le16 0; good 32; bytes 0 30 0 0 0 0 0 8; zeros 24
      bytes 3 0 0 0; good 0; } >"$dir/mode-ten"
    { bytes 1 6 1; le32 100; bytes 0xFF 5; bytes 6 1; le32 100; bytes 0xFE; bytes 6 1; le32 100
      bytes 2; le16 0; bytes 11 1 5 0x24 0; le16 0; good 24; zeros 8; bytes 0x80; printf 0123456789012
      zeros 2
    } >"$dir/faults"
    ;;
drvd)
    # Requests to trell-drvd (layout in drivers/forward/Wire.h), each behind a 16-bit length.
    le64() { le32 $(($1 & 0xFFFFFFFF)); le32 $(($1 >> 32)); }
    request() {  # function dataBytes args...
        local fn=$1 n=$2
        shift 2
        le16 $((16 + 8 * $# + n)); le32 0x5154595A; le32 "$fn"; le32 $#; le32 "$n"
        for a in "$@"; do le64 "$a"; done
    }
    scsi() {  # dataLength senseLength cdbLength hasData hasSense
        bytes 0x12 0 0 0 36; zeros 27; le32 "$1"; bytes "$2" "$3" "$4" "$5"
    }
    { request 1 0; request 5 41 1; zeros 41; request 7 804 0 1; zeros 804; request 2 0; } \
        >"$dir/toc"
    { request 1 0; request 3 0 0; request 12 76 0 1 1; scsi 36 18 6 1 1; zeros 36
      request 12 12 0 2 1; zeros 12; request 12 2 0 3 1; le16 20; } >"$dir/ioctl"
    { request 1 0; request 14 40 0 1 1 1000 27; scsi 63504 0 12 0 0; request 16 4 0 1; zeros 4
      request 13 2 0 1; zeros 2; } >"$dir/read"
    # The shared read buffer handed over (the length's top bit sends a memory file), then a read.
    { request 1 0; le16 $((0x8000 + 24)); le32 0x5154595A; le32 64; le32 1; le32 0; le64 133424
      request 14 40 0 1 1 1000 27; scsi 63504 0 12 0 0; request 16 4 0 1; zeros 4; } >"$dir/shared"
    { request 1 0; request 6 41 1; zeros 41; request 8 12 0 0 1 12; zeros 12
      request 9 28 0 0 14 1 28; zeros 28; request 11 4 0 1; zeros 4; request 17 0 0 0 4500
      request 18 0; request 19 0; request 20 0; request 21 0; request 22 2 0 1; zeros 2
      request 23 0 0 32896; request 24 4 0 1; zeros 4; request 25 16 0 1; zeros 16
      request 12 4 0 4 1; zeros 4; request 12 0 0 6 0; request 4 0 0; } >"$dir/every"
    ;;
*)
    echo "make_seeds.sh: unknown kind $kind" >&2
    exit 2
    ;;
esac
