#!/usr/bin/env bash
# Runs one fuzz target over its seed corpus and its committed regression inputs:
#   run_fuzzer.sh FUZZER KIND WORKDIR RUNS SECONDS
# With SECONDS 0 the run is repeatable: a fixed -seed, RUNS inputs, nothing kept from an earlier
# run, so the same build always passes or fails the same way. With SECONDS > 0 the fuzzer
# explores for that long instead and keeps the corpus it grows in WORKDIR for the next run.
# Crash inputs are written into WORKDIR; the test fails when the fuzzer finds one. A crash input
# worth keeping goes into fuzz/regress/KIND/ together with its fix.
set -euo pipefail
kind=$2
runs=$4
seconds=$5
here=$(cd "$(dirname "$0")" && pwd)
fuzzer=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
mkdir -p "$3"
work=$(cd "$3" && pwd)

rm -rf "$work/seeds"
"$here/make_seeds.sh" "$kind" "$work/seeds"
regress="$here/regress/$kind"
mkdir -p "$regress"
cd "$work"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
common=(-timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 -artifact_prefix="$work/")
if [ "$seconds" -gt 0 ]; then
    mkdir -p "$work/corpus"
    exec "$fuzzer" -max_total_time="$seconds" "${common[@]}" "$work/corpus" "$work/seeds" "$regress"
fi
# Every regression input once on its own first, so that a fault it guards fails by name.
for input in "$regress"/*; do
    [ -f "$input" ] || continue
    "$fuzzer" "${common[@]}" "$input"
done
# New inputs go into a scratch folder made afresh: the next run starts from the same corpus.
rm -rf "$work/scratch"
mkdir -p "$work/scratch"
exec "$fuzzer" -seed=1 -runs="$runs" "${common[@]}" "$work/scratch" "$work/seeds" "$regress"
