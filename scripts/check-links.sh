#!/usr/bin/env bash
# Keeps the application core apart from the screen, and the programs without a
# screen apart from the toolkit's dialogs and windows:
#   scripts/check-links.sh BUILD_DIR PROGRAM...
# - the core links the support layer only: its sources include the headers of the
#   core and of support alone; of the project's libraries it links (with theirs;
#   BUILD_DIR/link-closures.txt, written by CMake) only support and the host below
#   it; and none of the symbols its archive needs is defined by a library above
#   support (memory, gdi, windows, dialogs, frame, pictures, shell);
# - each PROGRAM (gradtable, the fuzz targets) links neither the shell, the frame,
#   the dialogs nor the windows library, and holds no message box, menu, viewer,
#   edit field, file selector, help viewer, window manager or window object, nor
#   any other function that those libraries define.
set -euo pipefail
build=${1:?usage: check-links.sh BUILD_DIR PROGRAM...}
shift
status=0
fail() {
  echo "check-links: $*" >&2
  status=1
}
# The first lines of a list of linker names, readable.
show() { printf '%s\n' "$1" | c++filt | head -"$2" >&2 || true; }

need() {
  [ -f "$1" ] || { echo "check-links: $1 is missing (build first)" >&2; exit 2; }
}
archive() {
  need "$build/$1"
  echo "$build/$1"
}
# The project's libraries a target links, with theirs (one per line).
closure() {
  local line
  line=$(grep "^$1:" "$build/link-closures.txt" || true)
  [ -n "$line" ] || { fail "link-closures.txt does not name $1"; return; }
  printf '%s\n' ${line#*:}
}
# The functions and data an archive or a program defines, by their linker names.
defined() { nm --defined-only -g "$@" 2>/dev/null | awk '$2 ~ /^[TDBR]$/ {print $3}' | sort -u; }

need "$build/link-closures.txt"

# ---- The core ------------------------------------------------------------------
# Its sources include the core's and the support layer's headers only.
src=$(cd "$(dirname "$0")/.." && pwd)
includes=$(grep -Hn '^#include "' "$src"/app/core/*.h "$src"/app/core/*.cpp |
  grep -v -E '#include "(app/core|support)/' || true)
if [ -n "$includes" ]; then
  fail "app/core includes headers above the support layer:"
  printf '%s\n' "$includes" | head -10 >&2
fi
for lib in $(closure app_core); do
  case $lib in
    support | platform) ;;
    *) fail "app_core links $lib; it may link the support layer only" ;;
  esac
done
core=$(archive app/core/libapp_core.a)
above=()
for a in memory/libmemory.a gdi/libgdi.a windows/libwindows.a dialogs/libdialogs.a \
  frame/libframe.a frame/libframe_files.a app/picture/libapp_picture.a app/shell/libapp_shell.a; do
  above+=("$(archive "$a")")
done
from_above=$(comm -12 <(nm -u "$core" | awk '{print $2}' | sort -u) <(defined "${above[@]}"))
if [ -n "$from_above" ]; then
  fail "app_core needs what only the layers above support define:"
  show "$from_above" 20
fi

# ---- The programs without a screen ---------------------------------------------
# The toolkit's interactive parts by name, so that a failure says what came in.
named='\b(SetBox|RunMenu|OpenMenu|ViewText|GrEdStr|InputField|FileSelect|ShowHelp|WinsMan|WinOpen|WinOpenObject)\('
screen=()
for a in windows/libwindows.a dialogs/libdialogs.a frame/libframe.a app/shell/libapp_shell.a; do
  screen+=("$(archive "$a")")
done
screen_symbols=$(defined "${screen[@]}")
for program in "$@"; do
  [ -f "$program" ] || { fail "$program is missing"; continue; }
  for lib in $(closure "$(basename "$program")"); do
    case $lib in
      app_shell | frame | dialogs | windows) fail "$(basename "$program") links $lib" ;;
    esac
  done
  hits=$(nm -C --defined-only "$program" | grep -E "$named" || true)
  if [ -n "$hits" ]; then
    fail "$program holds the toolkit's boxes, menus, viewer, edit field or windows:"
    show "$hits" 5
  fi
  came_in=$(comm -12 <(defined "$program") <(echo "$screen_symbols"))
  if [ -n "$came_in" ]; then
    fail "$program holds $(echo "$came_in" | wc -l) functions of the dialogs, windows, frame or shell, e.g.:"
    show "$came_in" 5
  fi
done
exit $status
