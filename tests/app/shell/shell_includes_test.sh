#!/usr/bin/env bash
# The seam check passes on the tree as it is, and fails, naming the file and the
# header, when any file it keeps includes a toolkit header again.
#   tests/app/shell/shell_includes_test.sh SOURCE_DIR
set -euo pipefail
src=$1
check=$src/scripts/check-shell-includes.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
files=(app/shell/optimize.cpp app/shell/result_output.h app/shell/result_output.cpp
       app/shell/search_run.cpp app/shell/objective_input.cpp)
"$check" "$src" || { echo "FAIL: the tree as it is does not pass" >&2; exit 1; }
fail=0
for file in "${files[@]}"; do
  for header in gdi/graph.h dialogs/grhelp.h frame/framedlg.h windows/winsman.h; do
    rm -rf "$tmp/tree"
    mkdir -p "$tmp/tree/app/shell"
    cp "$src"/app/shell/*.h "$src"/app/shell/*.cpp "$tmp/tree/app/shell/"
    printf '#include "%s"\n' "$header" >>"$tmp/tree/$file"
    if "$check" "$tmp/tree" 2>"$tmp/err"; then
      echo "FAIL: $file including $header passes the check" >&2
      fail=1
    elif ! grep -qF "$file includes $header" "$tmp/err"; then
      echo "FAIL: the check does not name $file and $header:" >&2
      cat "$tmp/err" >&2
      fail=1
    fi
  done
done
exit $fail
