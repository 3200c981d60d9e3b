#!/usr/bin/env bash
# Fails when a tracked C++ file is not as clang-format (.clang-format) would
# write it, naming each one; `clang-format -i FILE` mends it. Reads the files
# only, so it runs before any build.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${HEATLOG_JOBS:-$(nproc)}
git ls-files -z '*.cpp' '*.h' |
  xargs -0 -r -n 16 -P "$jobs" clang-format --dry-run -Werror
