#!/usr/bin/env bash
# Runs one fuzz target for a bounded time on a fresh seed corpus and the corpus it grew before:
#   run_fuzzer.sh FUZZER KIND WORKDIR SECONDS
# Crash inputs are written into WORKDIR; the test fails when the fuzzer finds one.
set -euo pipefail
kind=$2
seconds=$4
here=$(cd "$(dirname "$0")" && pwd)
fuzzer=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
mkdir -p "$3"
work=$(cd "$3" && pwd)

rm -rf "$work/seeds"
mkdir -p "$work/corpus"
"$here/make_seeds.sh" "$kind" "$work/seeds"
cd "$work"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" "$work/seeds"
