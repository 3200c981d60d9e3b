#!/usr/bin/env bash
# Installs what the tests need (Debian), builds heatlog, and runs the whole
# suite: a normal build with warnings as errors, the same suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a bounded smoke run of
# every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=scripts/ensure_packages.sh
. scripts/ensure_packages.sh
ensure_packages build-essential cmake pkg-config libx11-dev googletest libgtest-dev libgmock-dev \
  libbenchmark-dev libxtst-dev xvfb xfonts-base xdotool x11-utils pngcheck libpng-tools libpng-dev \
  zlib1g-dev clang libclang-rt-14-dev desktop-file-utils mandoc man-db

jobs=$(nproc)
fuzz_runs=${HEATLOG_FUZZ_RUNS:-200000}

echo "== build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHEATLOG_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== build and test under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DHEATLOG_WERROR=ON -DHEATLOG_SANITIZE=ON \
  -DHEATLOG_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== fuzz smoke runs ($fuzz_runs executions each)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHEATLOG_FUZZ=ON \
  -DHEATLOG_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs"
shopt -s nullglob
for target in build-fuzz/tests/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  echo "-- $(basename "$target")"
  ASAN_OPTIONS=detect_leaks=0 "$target" -runs="$fuzz_runs" -max_len=512 -seed=1 2>&1 | tail -n 2
done
echo "all test stages passed"
