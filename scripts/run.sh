#!/usr/bin/env bash
# Builds heatlog if needed and starts it, passing every argument through.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build-app"
# shellcheck source=scripts/ensure_packages.sh
. "$here/scripts/ensure_packages.sh"
if [ ! -x "$build/heatlog" ] || [ -n "$(find "$here/app" "$here/common" "$here/toolkit" "$here/widgets" "$here/history" "$here/sensors" "$here/recorder" "$here/CMakeLists.txt" "$here/cmake" -newer "$build/heatlog" -print -quit)" ]; then
  ensure_packages build-essential cmake libx11-dev
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target heatlog >/dev/null
fi
exec "$build/heatlog" "$@"
