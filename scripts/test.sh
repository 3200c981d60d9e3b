#!/usr/bin/env bash
# Installs what the tests need (Debian), then builds and tests through the
# presets of CMakePresets.json, each with warnings as errors:
#   format  every tracked C++ file as clang-format writes it (before any
#           build; scripts/check_format.sh)
#   tidy    clang-tidy's checks (.clang-tidy) over the product sources
#           (scripts/check_tidy.sh, on the dev preset's compile commands)
#   pure  the X-free core libraries alone, against poisoned X11 headers
#   dev   the whole suite (unit, X11 on a private Xvfb, end to end) and the
#         benchmarks built, not run
#   asan  the suite again under AddressSanitizer + UndefinedBehaviorSanitizer,
#         with LeakSanitizer (tests/lsan.supp names what Xlib keeps by design)
#   tsan  the tests of the sampling thread and the event log it shares with
#         the main thread, under ThreadSanitizer (a handful of binaries)
#   fuzz  a short, seeded run of every libFuzzer target (HEATLOG_FUZZ_RUNS
#         executions each)
# HEATLOG_JOBS sets the parallelism (default: the number of processors).
#
# The packages are installed with apt (as root, or through sudo) only when
# one is missing; none of them runs a service. promtool and the Prometheus
# node exporter, which Debian packages together with services that would be
# enabled at boot, are only unpacked into a cache the tests look in
# (scripts/test_tools.sh; $HEATLOG_TEST_TOOLS, by default
# ~/.cache/heatlog-test-tools).
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=scripts/ensure_packages.sh
. scripts/ensure_packages.sh
ensure_packages build-essential cmake ninja-build pkg-config libx11-dev googletest libgtest-dev \
  libgmock-dev libbenchmark-dev libxtst-dev libxdamage-dev xvfb xfonts-base xdotool x11-utils pngcheck \
  libpng-tools libpng-dev zlib1g-dev clang clang-format clang-tidy libclang-rt-14-dev \
  desktop-file-utils mandoc man-db \
  systemd util-linux binutils openbox twm dpkg-dev lintian fuse3 libfuse3-dev

# shellcheck source=scripts/test_tools.sh
. scripts/test_tools.sh
unpack_test_tools prometheus promtool prometheus-node-exporter prometheus-node-exporter
HEATLOG_TEST_TOOLS=$(test_tools_dir)
export HEATLOG_TEST_TOOLS

jobs=${HEATLOG_JOBS:-$(nproc)}
# The builds the tests make themselves (run.sh, the install guide) take the
# same number of jobs.
export CMAKE_BUILD_PARALLEL_LEVEL="$jobs"
# Without HEATLOG_FUZZ_RUNS the build's default applies, not a count left in
# the cache by an earlier run.
fuzz_runs=(-UHEATLOG_FUZZ_RUNS)
[ -n "${HEATLOG_FUZZ_RUNS:-}" ] && fuzz_runs=("-DHEATLOG_FUZZ_RUNS=$HEATLOG_FUZZ_RUNS")

stage() { echo "== $* (at ${SECONDS}s)"; }

stage "format: every tracked C++ file as clang-format writes it"
bash scripts/check_format.sh

cmake --preset dev >/dev/null
stage "tidy: clang-tidy over the product sources"
HEATLOG_JOBS="$jobs" bash scripts/check_tidy.sh build-dev

stage "pure: the X-free core libraries alone (every X11 header poisoned)"
cmake --build --preset pure -j "$jobs"

stage "dev: build and test"
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"

stage "asan: build and test under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

stage "tsan: the sampling thread's tests under ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"

stage "fuzz: a short seeded run of every fuzz target"
cmake --preset fuzz "${fuzz_runs[@]}" >/dev/null
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs"

echo "all test stages passed in ${SECONDS}s"
