#!/usr/bin/env bash
# Builds optigrad and writes PNG pictures of its screens into DIR (default
# docs/screens/), running the program headless with input scripts.
#   scripts/screens.sh [DIR]        BUILD_DIR=... selects the build tree (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=${1:-docs/screens}
build=${BUILD_DIR:-build}

gen=()
if command -v ninja >/dev/null 2>&1; then gen=(-G Ninja); fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" "${gen[@]}" >/dev/null
fi
cmake --build "$build" --target optigrad gdidemo help_data -j"$(nproc)" >/dev/null

mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shoot NAME-PREFIX SCRIPT-TEXT [SWITCHES...]: runs the program on the script and
# copies every picture the script names into the output folder as PREFIX-NAME.png.
shoot() {
  local prefix=$1 script=$2
  shift 2
  local shots=$work/$prefix
  mkdir -p "$shots"
  printf '%s\n' "$script" >"$work/$prefix.txt"
  OPTIGRAD_HOST=headless OPTIGRAD_SCRIPT="$work/$prefix.txt" OPTIGRAD_SHOTS="$shots" \
    "$program" "$@" 2>"$work/$prefix.err" || {
    echo "screens: $(basename "$program") $* failed:" >&2
    cat "$work/$prefix.err" >&2
    exit 1
  }
  local f
  for f in "$shots"/*.png; do
    [ "$(basename "$f")" = final.png ] && continue
    cp "$f" "$out/$prefix-$(basename "$f")"
  done
}

# The graphics device's test pictures (build/gdidemo) at 640x350 (the default
# mode): the font slots; colours, fill patterns, cursor shapes and image
# operations, with each cursor shape shown.
program=$root/$build/gdidemo
shoot vga "shot fonts
key Tab
move 300 230
shot device
key 2
move 330 240
shot hourglass
key 3
move 360 250
shot hand
key Esc"

# Other modes the switches select.
shoot vga-hi "shot fonts
key Tab
shot device
key Esc" /VGA /HI
shoot ega "shot fonts
key Tab
shot device
key Esc" /EGA
shoot cga "shot fonts
key Tab
shot device
key Esc" /CGA /HI

# ---- Window system: overlapping windows of every style (frame, title, close button,
# scroll bars, full with zoom buttons and hint band, buttons), a window being dragged
# by its title band, and the full window maximised. Drawn by tools/demos/windows_demo.
cmake --build "$build" --target windows_demo -j"$(nproc)" >/dev/null
program=$root/$build/tools/demos/windows_demo
shoot windows "shot overlapping
press 330 138
move 300 120
move 200 60
shot dragging
release 200 60
press 358 62
release 358 62
shot maximised
key Esc"
# ---- end of the window system's pictures

# ---- The application: the screens of a request from start to exit, run on the
# end-to-end scripts (tests/e2e/scripts) in a fresh home folder with a printer
# that writes into it, without the mouse cursor. Pictures named app-SCRIPT-SHOT.png.
program=$root/$build/optigrad
scripts=$root/tests/e2e/scripts
# shoot_app SCRIPT "SHOT ..." [ARGS...]: runs optigrad on tests/e2e/scripts/SCRIPT.txt
# and keeps the named pictures (AS=NAME names them app-NAME-SHOT.png instead).
shoot_app() {
  local name=$1 keep=$2
  local as=${AS:-$1}
  shift 2
  local home=$work/home-$as
  mkdir -p "$home"
  ln -sfn "$root/$build/data" "$home/data"
  sed "s|@HOME@|$home|g" "$scripts/$name.txt" >"$home/script.txt"
  (cd "$home" && OPTIGRAD_HOME="$home" OPTIGRAD_NET=${netdir:-off} OPTIGRAD_MOUSE=0 \
    OPTIGRAD_PRINTER="cat >>$home/printer.out" OPTIGRAD_HOST=headless \
    OPTIGRAD_SCRIPT="$home/script.txt" OPTIGRAD_SHOTS="$home/shots" \
    "$program" "$@" >/dev/null 2>"$home/stderr.txt") || {
    echo "screens: optigrad on $name failed:" >&2
    cat "$home/stderr.txt" >&2
    exit 1
  }
  local shot
  for shot in $keep; do
    cp "$home/shots/$shot.png" "$out/app-$as-$shot.png"
  done
}
shoot_app typical "start objective point minmax viewer"
# The same request on the small screens: 320x200 in four colours and 640x200 in two.
AS=typical_cga shoot_app typical "objective point minmax viewer exit" /CGA
AS=typical_cga_hi shoot_app typical "objective point minmax viewer exit" /CGA /HI
shoot_app results "results view2 view4"
shoot_app plot "map passes"
shoot_app analysis "analysis map replay"
shoot_app save_new "filesel filename"
mkdir -p "$work/home-save_over" && printf 'an old table\r\n' >"$work/home-save_over/result.txt"
shoot_app save_over "overwrite"
shoot_app parse_error "error1 reading"
shoot_app small_step "warning"
shoot_app about "about help"
shoot_app help "f1 contents"
shoot_app exit "question"

# A network message from another copy (tests/e2e/net_peer, the first connection),
# shown while the menu waits, and the reply window.
cmake --build "$build" --target net_peer -j"$(nproc)" >/dev/null
spool=$work/spool
"$root/$build/tests/e2e/net_peer" "$spool" 2 "Как дела?" >"$work/net_peer.txt" 2>&1 &
peer=$!
for _ in $(seq 200); do [ -e "$spool/conn.001" ] && break; sleep 0.05; done
netdir=$spool
# The script waits for the file "sent" before its first picture and for "read" before
# it ends: made here once the program has joined (the peer then sends at once) and
# once the peer has had the reply.
home=$work/home-net_reply
mkdir -p "$home"
(
  for _ in $(seq 400); do [ -e "$spool/conn.002" ] && break; sleep 0.05; done
  sleep 0.5
  touch "$home/sent"
  while kill -0 "$peer" 2>/dev/null; do sleep 0.05; done
  touch "$home/read"
) &
shoot_app net_reply "message reply"
wait "$peer" || { echo "screens: the network message went wrong:" >&2; cat "$work/net_peer.txt" >&2; exit 1; }
# ---- end of the application's pictures

# ---- Dialogs: the menu bar over the desktop pattern with the status line, a
# pull-down opened from the bar, a choice box, a notice and the exit question.
# Drawn by tools/demos/dialogs_demo. A pointer move before each shot lets the
# loop that just took a key finish before the picture is taken.
cmake --build "$build" --target dialogs_demo -j"$(nproc)" >/dev/null
program=$root/$build/tools/demos/dialogs_demo
shoot dialogs "move 600 200
shot menu-bar
key F3
move 600 200
shot pulldown
key Esc
key F5
move 600 200
shot choice-box
key Esc
key F9
move 600 200
shot info-box
key Enter
key Alt+X
move 600 200
shot exit-question
text д"
# ---- end of the dialogs' pictures

# ---- Edit field, viewer, file selector and help: the objective being edited, the
# viewer on a long table, the file selector's listing and its name line, and a help
# topic with a link. Drawn by tools/demos/editors_demo (fonts from the build tree).
cmake --build "$build" --target editors_demo -j"$(nproc)" >/dev/null
program=$root/$build/tools/demos/editors_demo
OPTIGRAD_HOME="$root/$build/" shoot editors "key End
text +x1*x2
move 600 340
shot edit-field
key Enter
key PgDn
key PgDn
key Down
move 600 340
shot viewer
key Esc
key Down
key Down
key Down
key Down
move 600 340
shot file-selector
key Esc
move 600 340
shot file-name
key Esc
move 600 340
shot help
key Esc"
# ---- end of the editors' pictures

# ---- the same search replayed as gradtable --animate writes it
cmake --build "$build" --target gradtable -j"$(nproc)" >/dev/null
"$root/$build/gradtable" "F=x1^2+3*x2^2+x1*x2-x1" --min --start 3,2 --step 0.3 \
  --animate "$out/replay.gif" >/dev/null

# ---- the report page gradtable writes, as a browser shows it (when Chromium is here)
if command -v chromium >/dev/null 2>&1; then
  cmake --build "$build" --target gradtable -j"$(nproc)" >/dev/null
  "$root/$build/gradtable" "F=10-x1^2-3*x2^2+x1*x2" --start 2,2 --step 0.4 --eps 0.05 \
    --report "$work/report.html" >/dev/null 2>&1
  chromium --headless --no-sandbox --disable-gpu --hide-scrollbars \
    --user-data-dir="$work/chromium" --window-size=900,1900 \
    --screenshot="$out/report-page.png" "file://$work/report.html" >/dev/null 2>&1
fi

echo "screens: pictures in $out"
