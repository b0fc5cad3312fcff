#!/usr/bin/env bash
# Trell's benchmarks: extraction speed and exactness beside cd-paranoia, translation throughput,
# the re-synchronisation search, responsiveness and the cost of longer ranges. Prints one
# markdown table (also written to BUILD/bench/table.md).
#
#   bench/run.sh [BUILD]            BUILD: a built build tree (default: build)
#   bench/run.sh BUILD --table      prints the table of the last run again, measuring nothing
#
# Every figure is the median of TRELL_BENCH_RUNS runs (default 3); the rows of one run are taken
# one after the other, and a ratio is the median of the ratios taken within each run, so a busy
# moment on a shared machine moves both sides of a ratio alike.
#
# Settings (environment): TRELL_BENCH_RUNS, TRELL_BENCH_MODEL (the emulated drive, default
# sony561), TRELL_BENCH_JITTER (its imperfections for the rows where every read is misplaced),
# TRELL_BENCH_JITTER_SHARE (those of a drive that misplaces a share of its reads, as real ones do).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
BIN=$BUILD/bin
OUT=$BUILD/bench
RUNS=${TRELL_BENCH_RUNS:-3}
MODEL=${TRELL_BENCH_MODEL:-sony561}
JITTER=${TRELL_BENCH_JITTER:-jitter=8,shift=300,seed=7}
JITTER_SHARE=${TRELL_BENCH_JITTER_SHARE:-jitter=8,jitter-rate=0.2,shift=300,shift-rate=0.2,seed=7}
TOOL=$BIN/trell-bench-tool
TRELL=$BIN/trell
MINUTES=74
WORK=$OUT/work
RESULTS=$OUT/results.tsv

TABLE_ONLY=0
[ "${2:-}" = --table ] && TABLE_ONLY=1
mkdir -p "$OUT" "$WORK"
note() { echo "bench: $*" >&2; }

for program in "$TOOL" "$BIN/trell-emu" "$TRELL"; do
    [ -x "$program" ] || { note "missing $program (build first: ./run.sh bench)"; exit 1; }
done
command -v cd-paranoia >/dev/null || { note "cd-paranoia is missing (./run.sh setup)"; exit 1; }

# ---- the disc: a 74-minute image of the emulator's demo disc, made once -------------------------
CUE=$OUT/disc$MINUTES.cue
if [ ! -s "$CUE" ]; then
    note "writing the $MINUTES-minute demo disc image (once)"
    "$BIN/trell-emu" write-image "demo,minutes=$MINUTES" "$CUE" >/dev/null
fi
IMAGE=$OUT/$(sed -n 's/^ *FILE "\(.*\)".*/\1/p' "$CUE" | head -1)
BLOCKS=$(($(stat -c %s "$IMAGE") / 2352))
TRACKS=$(grep -c 'TRACK .* AUDIO' "$CUE")
SECONDS_OF_AUDIO=$(awk -v b="$BLOCKS" 'BEGIN { printf "%.3f", b / 75 }')

# A block number as an absolute disc time MM:SS:FF (block 0 is 00:02:00).
disc_time() {
    local f=$(($1 + 150))
    printf '%02d:%02d:%02d' $((f / 4500)) $((f / 75 % 60)) $((f % 75))
}
END_TIME=$(disc_time "$BLOCKS")
EMULATE=$MODEL:$CUE

# ---- measured runs ------------------------------------------------------------------------------
# record ROW RUN SECONDS RSS STATUS DIFFERING OFFSET SLIPS UNMATCHED RESYNC_FAILURES SILENT_SLIPS
#        WRONG_SILENT
record() { printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$@" >>"$RESULTS"; }

# extract ROW RUN OUTPUT FIRST_BLOCK BLOCKS CMD...: times CMD, then compares OUTPUT with the image.
extract() {
    local row=$1 run=$2 output=$3 first=$4 blocks=$5
    shift 5
    rm -f "$output"
    local m c
    m=$("$TOOL" measure -e "$WORK/$row.err" "$@")
    set -- $m
    local seconds=$1 rss=$2 status=$3
    if [ -s "$output" ]; then
        c=$("$TOOL" compare "$output" "$IMAGE" "$first" "$blocks")
    else
        c="$((blocks * 2352)) 0 $((blocks * 2352)) 0 0 $blocks 0 0"
    fi
    set -- $c
    # A read that could not be re-synchronised ends a copy with this message.
    local failures
    failures=$(grep -ci 're-synchroni' "$WORK/$row.err" || true)
    record "$row" "$run" "$seconds" "$rss" "$status" "$1" "$4" "$5" "$6" "$failures" "$7" "$8"
    rm -f "$output"
}

# extract_rip ROW RUN TYPE: times a whole-disc `trell rip` (checksums taken by the copy), then joins
# its track files' samples into one output and compares that with the image.
extract_rip() {
    local row=$1 run=$2 type=$3 dir=$WORK/rip-$1
    rm -rf "$dir"
    local m c
    m=$("$TOOL" measure -e "$WORK/$row.err" "$TRELL" --quiet --emulate "$EMULATE" rip --type "$type" "$dir")
    set -- $m
    local seconds=$1 rss=$2 status=$3
    local joined=$WORK/$row.raw f
    : >"$joined"
    for f in "$dir"/[0-9]*."$type"; do
        [ -e "$f" ] || continue
        if [ "$type" = flac ]; then
            flac -s -d -c --force-raw-format --endian=little --sign=signed "$f" >>"$joined"
        else
            tail -c +45 "$f" >>"$joined"
        fi
    done
    c=$("$TOOL" compare "$joined" "$IMAGE" 0 "$BLOCKS")
    set -- $c
    record "$row" "$run" "$seconds" "$rss" "$status" "$1" "$4" "$5" "$6" 0 "$7" "$8"
    rm -rf "$dir" "$joined"
}

whole_disc_rows() {
    local run=$1 w=$WORK
    extract copy "$run" "$w/copy.bin" 0 "$BLOCKS" cp "$IMAGE" "$w/copy.bin"
    extract paranoia_Z "$run" "$w/pz.wav" 0 "$BLOCKS" \
        cd-paranoia -d "$CUE" -Z -w -- "1-$TRACKS" "$w/pz.wav"
    extract paranoia_full "$run" "$w/pf.wav" 0 "$BLOCKS" \
        cd-paranoia -d "$CUE" -w -- "1-$TRACKS" "$w/pf.wav"
    extract trell_off "$run" "$w/t0.wav" 0 "$BLOCKS" \
        "$TRELL" --quiet --emulate "$EMULATE" save --from 00:02:00 --to "$END_TIME" --no-overlap "$w/t0.wav"
    extract trell_on "$run" "$w/t1.wav" 0 "$BLOCKS" \
        "$TRELL" --quiet --emulate "$EMULATE" save --from 00:02:00 --to "$END_TIME" --overlap "$w/t1.wav"
    # The same save with every driver call forwarded to the driver process trell-drvd.
    extract trell_tk "$run" "$w/tk.wav" 0 "$BLOCKS" env TRELL_DRIVER_MODULE=zyldrvtk \
        "$TRELL" --quiet --emulate "$EMULATE" save --from 00:02:00 --to "$END_TIME" --overlap "$w/tk.wav"
    extract_rip trell_rip_wav "$run" wav
    extract_rip trell_rip_flac "$run" flac
}

jitter_rows() {
    local run=$1 w=$WORK
    extract trell_jitter "$run" "$w/tj.wav" 0 "$BLOCKS" \
        "$TRELL" --quiet --emulate "$EMULATE,$JITTER" save --from 00:02:00 --to "$END_TIME" \
        --overlap "$w/tj.wav"
    extract trell_jitter_share "$run" "$w/ts.wav" 0 "$BLOCKS" \
        "$TRELL" --quiet --emulate "$EMULATE,$JITTER_SHARE" save --from 00:02:00 --to "$END_TIME" \
        --overlap "$w/ts.wav"
    extract paranoia_x5 "$run" "$w/p5.wav" 0 "$BLOCKS" \
        cd-paranoia -d "$CUE" -x 5 -w -- "1-$TRACKS" "$w/p5.wav"
    extract paranoia_x7 "$run" "$w/p7.wav" 0 "$BLOCKS" \
        cd-paranoia -d "$CUE" -x 7 -w -- "1-$TRACKS" "$w/p7.wav"
}

CURVE_MINUTES=(1 10 37 74)
curve_rows() {
    local run=$1 minutes blocks
    for minutes in "${CURVE_MINUTES[@]}"; do
        blocks=$((minutes * 4500))
        [ "$blocks" -gt "$BLOCKS" ] && blocks=$BLOCKS
        extract "curve_$minutes" "$run" "$WORK/c.wav" 0 "$blocks" \
            "$TRELL" --quiet --emulate "$EMULATE" save --from 00:02:00 --to "$(disc_time "$blocks")" \
            --overlap "$WORK/c.wav"
    done
}

measure_all() {
    # Every row reads the image from memory: written out to the disk once, then in the page cache.
    sync "$IMAGE" "$CUE"
    cat "$IMAGE" >/dev/null
    : >"$RESULTS"
    : >"$OUT/engine.tsv"
    note "disc: $BLOCKS blocks ($SECONDS_OF_AUDIO s, $TRACKS tracks), drive $MODEL, $RUNS runs"
    for run in $(seq 1 "$RUNS"); do
        note "run $run/$RUNS: whole disc"
        whole_disc_rows "$run"
        note "run $run/$RUNS: under imperfections"
        jitter_rows "$run"
        note "run $run/$RUNS: 1 to $MINUTES minutes"
        curve_rows "$run"
        if [ -x "$BIN/trell-bench-engine" ]; then
            note "run $run/$RUNS: waveform view and responsiveness"
            if "$BIN/trell-bench-engine" "$EMULATE" "$WORK" >"$WORK/engine.out" 2>"$WORK/engine.err"; then
                awk -F'\t' -v run="$run" '{ printf "%s\t%s\t%s\t%s\n", $1, run, $2, $3 }' \
                    "$WORK/engine.out" >>"$OUT/engine.tsv"
            else
                note "trell-bench-engine failed: $(tail -1 "$WORK/engine.err")"
            fi
        fi
    done

    note "translation and re-synchronisation microbenchmarks"
    gbench() {  # at least three repetitions: fewer give no median
        "$1" --benchmark_repetitions=$((RUNS < 3 ? 3 : RUNS)) --benchmark_report_aggregates_only=true \
            --benchmark_format=csv 2>/dev/null >"$2"
    }
    gbench "$BIN/trell-bench-translate" "$OUT/translate.csv"
    gbench "$BIN/trell-bench-resync" "$OUT/resync.csv"
    echo "$RUNS" >"$OUT/runs"
}
if [ "$TABLE_ONLY" = 0 ]; then
    measure_all
fi
RUNS=$(cat "$OUT/runs")

# ---- the table ----------------------------------------------------------------------------------
awk -F'\t' -v secs="$SECONDS_OF_AUDIO" -v blocks="$BLOCKS" -v model="$MODEL" \
    -v jitter="$JITTER" -v share="$JITTER_SHARE" -v runs="$RUNS" -v translate="$OUT/translate.csv" \
    -v resync="$OUT/resync.csv" -v engine="$OUT/engine.tsv" '
function median(list,    n, a, i, j, t) {
    n = split(list, a, " ")
    if (n == 0) return ""
    for (i = 2; i <= n; i++) { t = a[i] + 0; for (j = i - 1; j >= 1 && a[j] + 0 > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
function add(key, v) { vals[key] = vals[key] (vals[key] == "" ? "" : " ") v }
function ratio(row, base,    r, list) {
    list = ""
    for (r = 1; r <= runs; r++)
        if ((row, r) in t && (base, r) in t && t[base, r] > 0) list = list " " t[row, r] / t[base, r]
    return list == "" ? "–" : sprintf("%.2f", median(list))
}
function exact(row,    d, o, sl, u, f, ss, sw, text) {
    d = median(vals[row ".diff"]); o = median(vals[row ".offset"])
    sl = median(vals[row ".slips"]); u = median(vals[row ".unmatched"]); f = median(vals[row ".fail"])
    ss = median(vals[row ".sslips"]); sw = median(vals[row ".swrong"])
    if (d == 0) text = "bit-exact"
    else if (sl == 0 && u == 0 && ss == 0 && sw == 0) text = sprintf("no gap or repeat; whole output %+d frames off (first read misplaced)", o)
    else if (sl == 0 && u == 0) text = sprintf("**not exact: %d bytes differ**; the audio has no gap or repeat, but %d digital silences came out longer or shorter (%d silent blocks misplaced), shifting what follows", d, ss, sw)
    else text = sprintf("**not exact: %d bytes differ; %d gaps/repeats inside audio, %d audio blocks not found**; %d silences longer or shorter", d, sl, u, ss)
    if (f > 0) text = text sprintf(", **%d resync failures**", f)
    return text
}
# How trell compares with a cd-paranoia row; where it is slower, in bold.
function pace(row, base, name,    r) {
    if (row !~ /^trell/) return ""
    r = ratio(row, base)
    if (r == "–") return ""
    return r > 1 ? sprintf("; **slower than %s: %.2f× its time**", name, r) : sprintf("; faster than %s: %.2f× its time", name, r)
}
function status(row,    s) { s = median(vals[row ".status"]); return s == 0 ? "" : sprintf(", **exit status %s**", s) }
function extraction(label, row, base, name,    s) {
    s = median(vals[row ".sec"])
    printf "| %s | %.2f s | %s | %s | %s | %s | %s%s%s%s | %.0f MB |\n", label, s,
        (s > 0 ? sprintf("%.0f×", secs / s) : "–"), ratio(row, "paranoia_Z"),
        ratio(row, "paranoia_full"), ratio(row, "copy"), exact(row), status(row),
        pace(row, base, name), (base == "paranoia_Z" ? "" : pace(row, "paranoia_Z", "cd-paranoia -Z on the perfect image")),
        median(vals[row ".rss"]) / 1024
}
function other(label, figure, note, rss) { printf "| %s | %s | | | | | %s | %s |\n", label, figure, note, rss }
function gb(file, kind,    line, n, f, i, name, col) {
    while ((getline line < file) > 0) {
        n = split(line, f, ",")
        for (i = 1; i <= n; i++) gsub(/"/, "", f[i])
        if (f[1] == "name") { for (i = 1; i <= n; i++) col[f[i]] = i; continue }
        name = f[1]
        if (name !~ /_median$/) continue
        sub(/_median$/, "", name)
        for (i in col) gbv[kind, name, i] = f[col[i]]
    }
    close(file)
}
{
    t[$1, $2] = $3
    add($1 ".sec", $3); add($1 ".rss", $4); add($1 ".status", $5)
    add($1 ".diff", $6); add($1 ".offset", $7); add($1 ".slips", $8); add($1 ".unmatched", $9)
    add($1 ".fail", $10); add($1 ".sslips", $11); add($1 ".swrong", $12)
}
END {
    print "| Benchmark | Median | × real time | ÷ cd-paranoia -Z | ÷ cd-paranoia full | ÷ plain copy | Exactness, notes | Peak RSS |"
    print "|---|---|---|---|---|---|---|---|"
    extraction("Whole disc (" blocks " blocks): plain copy of the BIN", "copy")
    extraction("cd-paranoia -Z", "paranoia_Z")
    extraction("cd-paranoia (full paranoia)", "paranoia_full")
    extraction("trell save, " model ", overlap off", "trell_off", "paranoia_Z", "cd-paranoia -Z")
    extraction("trell save, " model ", overlap on", "trell_on", "paranoia_Z", "cd-paranoia -Z")
    extraction("trell save, " model ", overlap on, through zyldrvtk and trell-drvd", "trell_tk", "trell_on", "the same save without the driver process")
    extraction("trell rip to WAVE (CRC-32, AccurateRip v1/v2, CUE, log), overlap on", "trell_rip_wav", "paranoia_Z", "cd-paranoia -Z")
    extraction("trell rip to FLAC (level 5, verified encoding, checksums), overlap on", "trell_rip_flac", "paranoia_Z", "cd-paranoia -Z")
    extraction("Drive misplacing a fifth of its reads (" share "): trell save, overlap on", "trell_jitter_share", "paranoia_Z", "cd-paranoia -Z")
    extraction("Imperfect drive, every read misplaced (" jitter "): trell save, overlap on", "trell_jitter", "paranoia_x5", "cd-paranoia -x 5")
    extraction("cd-paranoia -x 5 (simulated jitter)", "paranoia_x5")
    extraction("cd-paranoia -x 7 (simulated jitter)", "paranoia_x7")
    for (i = 1; i <= 74; i++) {
        if (!(("curve_" i ".sec") in vals)) continue
        s = median(vals["curve_" i ".sec"])
        other("Range of " i " min: trell save, overlap on", sprintf("%.2f s", s),
              sprintf("%.3f s per minute of audio", s / i), sprintf("%.0f MB", median(vals["curve_" i ".rss"]) / 1024))
    }
    gb(translate, "tr")
    split("fast_path fast_path_skew16 rate_22050 rate_11025 mix_mono bits_8_unsigned big_endian amplify_150 trim_silence mono_11025_8bit checksums", modes, " ")
    for (i = 1; i in modes; i++) {
        m = modes[i]
        if (!(("tr", m, "MB_per_s") in gbv)) continue
        other("Translation: " m, sprintf("%.0f MB/s, %.2f ns/frame", gbv["tr", m, "MB_per_s"], gbv["tr", m, "ns_per_frame"] * 1), "input MB (10^6 B) per s")
    }
    gb(resync, "rs")
    split("BM_ConsecutiveReads/overlap_off BM_ConsecutiveReads/overlap_on_hit BM_ConsecutiveReads/overlap_on_jittery_drive BM_SearchMiss/audio BM_SearchMiss/near_silence BM_ReadMissAllAttempts", rows, " ")
    split("read, overlap off (no search)|read, overlap on, hit at the default overlap|read, overlap on, drive misplacing reads by up to 8 blocks and 300 frames|search miss over one read of audio|search miss over near-silence (worst case)|read that fails: every attempt misses", labels, "|")
    for (i = 1; i in rows; i++) {
        if (!(("rs", rows[i], "us_per_read") in gbv)) continue
        reads = gbv["rs", rows[i], "drive_reads_per_read"]; got = gbv["rs", rows[i], "blocks_per_read"]
        extra = got > 0 ? sprintf("%.2f drive reads of 27 blocks per read, %.1f new blocks delivered", reads, got) : \
            (reads > 0 ? sprintf("%d drive reads before it fails", reads) : "")
        other("Re-sync: " labels[i], sprintf("%.2f µs per read", gbv["rs", rows[i], "us_per_read"]), extra)
    }
    while ((getline line < engine) > 0) {
        split(line, f, "\t")
        ev[f[1]] = ev[f[1]] (ev[f[1]] == "" ? "" : " ") f[3]; unit[f[1]] = f[4]
        if (!(f[1] in seen)) { seen[f[1]] = 1; order[++ne] = f[1] }
    }
    for (i = 1; i <= ne; i++) other("Engine: " order[i], median(ev[order[i]]) " " unit[order[i]], "")
}' "$RESULTS" | tee "$OUT/table.md"
