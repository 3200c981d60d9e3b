#!/usr/bin/env bash
# Builds heatlog if needed and starts it, passing every argument through.
# A build says so in one line and shows its progress, on standard error;
# when nothing needs building nothing is said. The build is the `package`
# preset's (Release, the two programs, in build-package/), the one the
# README's install section installs from, so an install after a run builds
# nothing again.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build-package"
# shellcheck source=scripts/ensure_packages.sh
. "$here/scripts/ensure_packages.sh"
# A rebuild is due when any product source, in whatever folder it lives, is
# newer than the last build this script made (its stamp; a build made another
# way counts from the program's time). The build trees, tests and benchmarks
# do not count. A stamp, not the program: a change that leaves heatlog as it
# was (the recorder's sources, a manual page) relinks nothing.
stamp="$build/run.stamp"
since="$stamp"
[ -e "$stamp" ] || since="$build/heatlog"
if [ ! -x "$build/heatlog" ]; then
  echo "building heatlog, first run only (about half a minute) ..." >&2
elif [ -n "$(find "$here" \( -name 'build-*' -o -name .git -o -name tests -o -name bench \) -prune \
       -o \( -name '*.cpp' -o -name '*.h' -o -name '*.in' -o -name CMakeLists.txt -o -name '*.cmake' \) \
       -newer "$since" -print -quit)" ]; then
  echo "rebuilding heatlog after changes to its source ..." >&2
else
  exec "$build/heatlog" "$@"
fi
ensure_packages build-essential cmake ninja-build libx11-dev >&2
# The configure step's chatter stays in a log, shown only when it fails.
mkdir -p "$build"
if ! (cd "$here" && cmake --preset package) >"$build/configure.log" 2>&1; then
  cat "$build/configure.log" >&2
  exit 1
fi
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >&2
touch "$stamp"
exec "$build/heatlog" "$@"
