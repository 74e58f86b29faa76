#!/usr/bin/env bash
# Fails when any of the programs given links an SDL library (ldd): only the programs
# that can show a window link the SDL host.   scripts/check-no-sdl.sh PROGRAM...
set -euo pipefail
status=0
for program in "$@"; do
  if ldd "$program" | grep -i 'libSDL'; then
    echo "check-no-sdl: $program links SDL" >&2
    status=1
  fi
done
exit $status
