#!/usr/bin/env bash
# Writes the sheet of every font the program draws into docs/fonts/: all 256 codes of
# code page 866, each code over its character, to read through for wrong glyphs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
out=docs/fonts
rm -rf "$out"
mkdir -p "$out"
OPTIGRAD_GRAPH_PNG="$PWD/$out" build/tests/gdi/graph_tests \
  --gtest_filter='GraphTest.WritesFontSheetsForLookingWhenAsked' >/dev/null
rm -f "$out/fonts.png"
ls "$out"
