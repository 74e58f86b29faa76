#!/usr/bin/env bash
# Keeps the shell's commands on their seam: the command handler
# (app/shell/optimize.{h,cpp}), the result output, the search run and the objective
# input reach the toolkit through the dialogs (app/shell/dialog_seam.h), the
# program's screen unit (app/shell/desktop.h) and the menus only. Of the layers below
# the application they include the menus (dialogs/menus.h), the key names of the
# menus' hot keys (gdi/keyboard.h), the problem kept in the settings
# (frame/settings.h), the text files' writer (frame/textbuf.h) and the support layer;
# any other header of dialogs/, windows/, gdi/, frame/, memory/ or platform/ fails.
#   scripts/check-shell-includes.sh [SOURCE_DIR]
set -euo pipefail
root=${1:-$(dirname "$0")/..}
allowed='^(dialogs/menus\.h|gdi/keyboard\.h|frame/settings\.h|frame/textbuf\.h)$'
files=(
  app/shell/optimize.h app/shell/optimize.cpp
  app/shell/result_output.h app/shell/result_output.cpp
  app/shell/search_run.h app/shell/search_run.cpp
  app/shell/objective_input.h app/shell/objective_input.cpp
)
status=0
for file in "${files[@]}"; do
  [ -f "$root/$file" ] || { echo "check-shell-includes: $root/$file is missing" >&2; exit 2; }
  while IFS= read -r header; do
    if ! [[ $header =~ $allowed ]]; then
      echo "check-shell-includes: $file includes $header" >&2
      status=1
    fi
  done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"((dialogs|windows|gdi|frame|memory|platform)\/[^"]+)".*/\1/p' "$root/$file")
done
exit $status
