#!/usr/bin/env bash
# Trell's one entry script: installs what the build needs, builds, and runs the demo, the tests
# or the benchmarks.
#
#   ./run.sh demo [DIR]   install, build, save the demo disc's tracks into DIR (a relative DIR is
#                         taken from the current folder; default: out/demo in the repository)
#   ./run.sh test         install, build (normal and sanitizer builds), run every test, then
#                         build the fuzz targets and run each briefly
#   ./run.sh build        install and build the normal build only
#   ./run.sh setup        install missing Debian packages only
#   ./run.sh bench        install, build, run the benchmarks and print their table (bench/run.sh)
#   ./run.sh gui          install, build, start the desktop program zyl4w on an emulated drive
#                         holding the demo disc (TRELL_EMULATE overrides the drive)
set -euo pipefail
CALLER=$PWD  # a DIR given on the command line is the caller's, not the repository's
cd "$(dirname "$0")"
ROOT=$PWD
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}

# Debian packages the build, the tests and the benchmarks need.
PACKAGES=(
    build-essential
    cmake
    ninja-build
    pkg-config
    clang
    libclang-rt-14-dev
    libgtest-dev
    libgmock-dev
    libbenchmark-dev
    libasound2-dev
    alsa-utils
    libcdio-dev
    sox
    libsox-fmt-all
    ffmpeg
    cd-paranoia
    xvfb
    xauth
    xdotool
    libwxgtk3.2-dev
    libwxgtk-media3.2-dev
    gstreamer1.0-plugins-base
    gstreamer1.0-plugins-good
    gstreamer1.0-alsa
    xclip
    libgtk-3-dev
    libdiscid-dev
    libflac-dev
    flac
    libssl-dev
    zlib1g-dev
    whipper
    cuetools
)

setup() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "run.sh: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
        sudo=(sudo)
    fi
    echo "run.sh: installing ${missing[*]}" >&2
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
}

# build DIR [cmake options...]
build() {
    local dir=$1; shift
    cmake -S "$ROOT" -B "$dir" -G Ninja -DTRELL_WERROR=ON "$@" >/dev/null
    cmake --build "$dir" -j "$JOBS"
}

run_tests() {
    local dir=$1
    # The desktop program's tests need a display; give every test run one.
    if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
        xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --test-dir "$dir" -j "$JOBS" --output-on-failure -LE fuzz
    else
        ctest --test-dir "$dir" -j "$JOBS" --output-on-failure -LE fuzz
    fi
}

cmd=${1:-test}
case "$cmd" in
    setup)
        setup
        ;;
    build)
        setup
        build build
        ;;
    demo)
        setup
        build build
        out=${2:-$ROOT/out/demo}
        [[ $out == /* ]] || out=$CALLER/$out
        "$ROOT/build/bin/trell" demo "$out"
        ;;
    test)
        setup
        build build
        run_tests build
        echo "== sanitizer build (AddressSanitizer, UndefinedBehaviorSanitizer)"
        build build-asan -DTRELL_SANITIZE=ON -DTRELL_BENCH=OFF
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-asan
        echo "== fuzz build (libFuzzer with the sanitizers; each fuzzer over its seeds and regression inputs, repeatably)"
        cmake -S "$ROOT" -B build-fuzz -G Ninja -DTRELL_WERROR=ON -DCMAKE_C_COMPILER=clang \
            -DCMAKE_CXX_COMPILER=clang++ -DTRELL_FUZZ=ON -DTRELL_TESTS=OFF -DTRELL_BENCH=OFF \
            -DTRELL_FUZZ_SECONDS=0 >/dev/null
        cmake --build build-fuzz -j "$JOBS" --target fuzzers
        ctest --test-dir build-fuzz -j "$JOBS" --output-on-failure -L fuzz
        ;;
    gui)
        setup
        build build
        if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
            echo "run.sh gui: no display to show the window on (DISPLAY is not set)" >&2
            exit 1
        fi
        TRELL_EMULATE=${TRELL_EMULATE:-sony561:demo} exec "$ROOT/build/bin/zyl4w"
        ;;
    bench)
        setup
        build build
        "$ROOT/bench/run.sh" build
        ;;
    *)
        echo "usage: $0 demo [DIR] | test | gui | build | bench | setup" >&2
        exit 2
        ;;
esac
