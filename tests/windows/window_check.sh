#!/usr/bin/env bash
# The window system in a real window: under Xvfb, windows_demo opens its SDL window
# and xdotool works it as a user would: the full window ("Полное окно") is dragged
# by its title band and then closed with its close button. Passes when the program
# reports both, at the places expected.
#   tests/windows/window_check.sh [BUILD_DIR]     (default build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
cmake --build "$build" --target windows_demo >/dev/null
demo=$build/tools/demos/windows_demo

work=$(mktemp -d)
display=:$((70 + RANDOM % 20))
Xvfb "$display" -screen 0 1600x1200x24 >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  [ -n "${demo_pid:-}" ] && kill "$demo_pid" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

SDL_AUDIODRIVER=dummy "$demo" /Log >"$work/out.txt" 2>"$work/err.txt" &
demo_pid=$!
wid=$(xdotool search --sync --onlyvisible --pid "$demo_pid" | head -1)
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$wid")"  # X Y WIDTH HEIGHT

# Screen pixel of the 640x350 picture -> desktop position inside the 4:3 picture.
dw=$WIDTH dh=$HEIGHT
if [ $((WIDTH * 3)) -gt $((HEIGHT * 4)) ]; then dw=$((HEIGHT * 4 / 3)); else dh=$((WIDTH * 3 / 4)); fi
ox=$(((WIDTH - dw) / 2)) oy=$(((HEIGHT - dh) / 2))
at() { echo $((X + ox + ($1 * dw + dw / 2) / 640)) $((Y + oy + ($2 * dh + dh / 2) / 350)); }

step() { sleep 0.15; }
# Drag the full window (230,130)-(500,330) by its title band from (330,138) to (200,60).
xdotool mousemove $(at 330 138); step
xdotool mousedown 1; step
xdotool mousemove $(at 300 120); step
xdotool mousemove $(at 250 90); step
xdotool mousemove $(at 200 60); step
xdotool mouseup 1; step
# It now lies at (100,52)-(370,252): its close button is at the left of the band.
xdotool mousemove $(at 110 62); step
xdotool mousedown 1; step
xdotool mouseup 1; step
xdotool key Escape; step
for _ in $(seq 30); do kill -0 "$demo_pid" 2>/dev/null || break; sleep 0.1; done

echo "windows_demo reported:"
cat "$work/out.txt"
grep -qx "moved Полное окно 100 52 370 252" "$work/out.txt" || { echo "FAIL: no drag" >&2; exit 1; }
grep -qx "closed Полное окно 100 52 370 252" "$work/out.txt" || { echo "FAIL: no close" >&2; exit 1; }
echo "PASS: dragged by the title band and closed with the close button in a real window"
