#!/usr/bin/env bash
# Builds heatlog if needed and starts it, passing every argument through.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
if [ ! -x "$here/build/heatlog" ] || [ -n "$(find "$here/app" "$here/common" "$here/toolkit" "$here/widgets" -newer "$here/build/heatlog" -print -quit)" ]; then
  cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$here/build" -j "$(nproc)" --target heatlog >/dev/null
fi
exec "$here/build/heatlog" "$@"
