#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy over the product sources (not the
# tests nor the benchmarks), with the compile commands of a configured build
# directory: build-dev unless one is given (cmake --preset dev writes it).
# Every finding is an error. HEATLOG_JOBS sets the parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-dev}
jobs=${HEATLOG_JOBS:-$(nproc)}
if [ ! -f "$build/compile_commands.json" ]; then
  echo "check_tidy: no $build/compile_commands.json; configure first (cmake --preset dev)" >&2
  exit 2
fi
folders=(app cli eventlog files graphics history images process recorder sampler sensors toolkit
  widgets)
# GCC's warning options the build adds that clang does not know are no
# findings.
git ls-files -z "${folders[@]/%//*.cpp}" |
  xargs -0 -r -n 4 -P "$jobs" clang-tidy -p "$build" --quiet \
    --extra-arg=-Wno-unknown-warning-option 2> >(grep -v '^[0-9]* warnings\? generated\.$' >&2)
