#!/usr/bin/env bash
# Regenerates the README pictures: heatlog photographs its own window with
# --screenshot, once with the plain look and once with the github-dark theme,
# on a private Xvfb, and the PNG files land in docs/.
#
# heatlog writes uncompressed PNG (about 2 MB for a 960x680 window), so the
# pictures are then recompressed losslessly, at their natural size, with the
# first of these that is installed:
#   optipng      (Debian package optipng)      <- recommended
#   pngcrush     (Debian package pngcrush)
#   convert      (Debian package imagemagick)
# Without any of them the script stops and leaves docs/ as it was, so that no
# 2 MB picture ends up in the repository. It also needs Xvfb (package xvfb)
# and the core fonts (xfonts-base); pngcheck (package pngcheck) is used to
# check the results when it is there.
#
# The example data goes to the scratch log in your private directory
# ($XDG_RUNTIME_DIR, or /tmp/heatlog-<uid>), whose path the statistics line
# in the pictures shows.
#
# Usage: scripts/make_screenshots.sh [build-dir]   (default: build-package, as run.sh)
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build-package}"
out_dir="$here/docs"

compressor=""
for tool in optipng pngcrush convert; do
  if command -v "$tool" >/dev/null 2>&1; then
    compressor="$tool"
    break
  fi
done
if [ -z "$compressor" ]; then
  echo "make_screenshots: no PNG recompressor found; install optipng (apt-get install optipng)" >&2
  exit 1
fi
command -v Xvfb >/dev/null 2>&1 || { echo "make_screenshots: Xvfb not found (package xvfb)" >&2; exit 1; }

work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

if ! { [ -d "$build" ] || cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DBUILD_TESTING=OFF; } \
    >"$work/build.log" 2>&1 ||
  ! cmake --build "$build" -j "$(nproc)" --target heatlog >>"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  exit 1
fi
heatlog="$build/heatlog"

# Xvfb picks a free display and writes its number to the FIFO once it is
# ready to accept clients; the read blocks until then (or gives up after 20 s).
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
if ! read -r -t 20 display_number <"$work/display"; then
  echo "make_screenshots: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi

# name, then heatlog's options. HOME is neutral so that the log-file field in
# the picture shows a generic default path; nothing is written there.
shots=(
  "heatlog-plain|"
  "heatlog-github-dark|--theme github-dark"
)
for shot in "${shots[@]}"; do
  name="${shot%%|*}"
  read -r -a options <<<"${shot#*|}"
  raw="$work/$name.png"
  # --screenshot captures the window about two seconds after the start and
  # ends the run; the timeout only guards against a hung start.
  if ! env -u HEATLOG_LOG -u SLATEKIT_THEME -u SLATEKIT_ROUNDED -u SLATEKIT_RENDER_MODE \
      DISPLAY=":$display_number" HOME=/home/user \
      timeout 30 "$heatlog" --geometry 960x680 "${options[@]}" --screenshot "$raw" \
      >"$work/$name.out" 2>&1; then
    echo "make_screenshots: heatlog failed for $name:" >&2
    cat "$work/$name.out" >&2
    exit 1
  fi
  small="$work/$name.small.png"
  case "$compressor" in
    optipng) optipng -quiet -o5 -strip all -out "$small" "$raw" ;;
    pngcrush) pngcrush -q -brute "$raw" "$small" ;;
    convert) convert "$raw" -strip -define png:compression-level=9 "$small" ;;
  esac
  if command -v pngcheck >/dev/null 2>&1; then
    pngcheck -q "$small"
  fi
  mkdir -p "$out_dir"
  mv "$small" "$out_dir/$name.png"
  echo "docs/$name.png: $(stat -c %s "$out_dir/$name.png") bytes (from $(stat -c %s "$raw"))"
done
