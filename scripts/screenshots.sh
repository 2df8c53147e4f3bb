#!/bin/sh
# Writes a screenshot of every page, drawn from a store seeded with a week of work, into a folder
# (default: ./screenshots), so all pages can be looked at side by side.
set -eu
root=$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd)
out=$(mkdir -p "${1:-screenshots}" && CDPATH= cd -- "${1:-screenshots}" && pwd)
build="${QM_BUILD:-$root/build-screenshots}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
ninja -C "$build" quillmere test_main
QM_SCREENSHOT_DIR="$out" "$build/test_main" --gtest_filter='Screenshots.*'
ls "$out"/*.png
