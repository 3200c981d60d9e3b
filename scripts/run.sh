#!/usr/bin/env bash
# Builds heatlog if needed and starts it, passing every argument through.
# A build says so in one line and shows its progress, on standard error;
# when nothing needs building nothing is said.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build-app"
# shellcheck source=scripts/ensure_packages.sh
. "$here/scripts/ensure_packages.sh"
# A rebuild is due when any product source is newer than the program, in
# whatever folder it lives; the build trees, tests and benchmarks do not count.
if [ ! -x "$build/heatlog" ]; then
  echo "building heatlog, first run only (about half a minute) ..." >&2
elif [ -n "$(find "$here" \( -name 'build-*' -o -name .git -o -name tests -o -name bench \) -prune \
       -o \( -name '*.cpp' -o -name '*.h' -o -name '*.in' -o -name CMakeLists.txt -o -name '*.cmake' \) \
       -newer "$build/heatlog" -print -quit)" ]; then
  echo "rebuilding heatlog after changes to its source ..." >&2
else
  exec "$build/heatlog" "$@"
fi
ensure_packages build-essential cmake libx11-dev >&2
# The configure step's chatter stays in a log, shown only when it fails.
mkdir -p "$build"
if ! cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
     >"$build/configure.log" 2>&1; then
  cat "$build/configure.log" >&2
  exit 1
fi
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target heatlog >&2
exec "$build/heatlog" "$@"
