#!/usr/bin/env bash
# The archiver window's COVER dialog under the test's X display (CTest label
# "window"), on a private session bus whose desktop portal is the fake one of
# the chooser's tests. The Cover pill is clicked; a picture made by
# ImageMagick is chosen through the portal, another dropped by xdnd-send;
# Save keeps it in cover.jpg beside the settings; Remove and the switch
# delete it again; a picture that declares 60,000 × 60,000 pixels is refused
# without the window growing. The views with the placeholder and with a
# picture are compared with references within a tolerance, and kept in
# $QUOBRA_SHOTS (when set) for looking at.
#   cover_dialog_window_test.sh <quobra> <xdnd-send> <reference folder> [--update]
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../../toolkit/window_test_lib.sh"
if [[ ${1:-} != --on-private-bus ]]; then exec dbus-run-session -- "$0" --on-private-bus "$@"; fi
shift
quobra=$(realpath "$1")
xdnd_send=$(realpath "$2")
references=$(realpath "$3")
update=${4:-}
portal=$(cd "$(dirname "$0")/../../desktop" && pwd)/fake_portal.py
work=$(mktemp -d)
pid=
portal_pid=
cleanup() {
  if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; fi
  if [[ -n $portal_pid ]]; then kill "$portal_pid" 2>/dev/null || true; wait "$portal_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export QUOBRA_GUI_SETTINGS=$work/settings/settings.txt QUOBRA_GUI_NO_UPDATE= QUOBRA_GUI_MUTE=1
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG QUOBRA_GUI_DEMO QUOBRA_GUI_ARCHIVE QUOBRA_GUI_MODAL
mkdir -p "$work/settings"
printf 'sounds=off\n' >"$QUOBRA_GUI_SETTINGS"
cover=$work/settings/cover.jpg

# The pictures: a landscape gradient with a disc (cropped to its middle), a
# flat green one named in capitals, a note, and a small PNG declaring
# 60,000 × 60,000 pixels.
convert -size 900x600 gradient:'#e05030-#3050e0' -fill '#f0f0f0' -draw 'circle 450,300 450,420' "$work/photo.png"
convert -size 300x300 xc:'#20b040' "png:$work/GREEN.PNG"
printf 'not a picture\n' >"$work/notes.txt"
python3 - "$work/bomb.png" <<'PY'
import struct, sys, zlib
ihdr = b"IHDR" + struct.pack(">IIBBBBB", 60000, 60000, 8, 2, 0, 0, 0)
png = b"\x89PNG\r\n\x1a\n" + struct.pack(">I", 13) + ihdr + struct.pack(">I", zlib.crc32(ihdr))
open(sys.argv[1], "wb").write(png + b"\0\0\0\x01IDAT\x78")
PY

printf '{"response": 0, "uris": ["file://%s/photo.png"]}' "$work" >"$work/portal-script.json"
/usr/bin/python3 "$portal" "$work/portal-script.json" "$work/portal-log" >"$work/portal-out" 2>&1 &
portal_pid=$!
for _ in $(seq 1 100); do grep -q ready "$work/portal-out" && break; sleep 0.1; done
grep -q ready "$work/portal-out" || { echo "the fake portal did not start:"; cat "$work/portal-out"; exit 1; }

start() {
  "$quobra" >"$work/out.txt" 2>&1 &
  pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
  sleep 1.5
}
stop() {
  kill -s TERM "$pid"
  wait "$pid" || { echo "the window did not close cleanly"; cat "$work/out.txt"; exit 1; }
  pid=
}
shot() { window_shot "$@"; }
compare_reference() { compare_window_shot "$@"; }
click() { window_click "$@"; }
setting() { sed -n "s/^$1=//p" "$QUOBRA_GUI_SETTINGS"; }
# The mean colour of a picture as "r,g,b" in 0..255.
mean_colour() { convert "$1" -resize 1x1\! -depth 8 -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:; }
# Where the dialog's pieces lie in the 500 × 560 window.
pill=(310 95) tile=(250 276) switch=(100 409) remove=(412 409) save=(347 486) cancel=(113 486)

# First use: the placeholder, and Save asks for a picture.
start
click "${pill[@]}"
shot cover-placeholder
compare_reference cover-placeholder
click "${save[@]}"
[[ ! -e $cover && -z $(setting cover) ]] || { echo "a refused save stored something"; exit 1; }
# The tile asks the portal for one picture and shows the import.
click "${tile[@]}"
sleep 1
grep -q '"title": "Choose a cover picture"' "$work/portal-log" || { echo "the portal was asked otherwise:"; cat "$work/portal-log"; exit 1; }
grep -q '"Pictures", \[\[0, "\*.\[pP\]\[nN\]\[gG\]"\]' "$work/portal-log" || { echo "no picture filter:"; cat "$work/portal-log"; exit 1; }
shot cover-picture
compare_reference cover-picture
click "${save[@]}"
cover_saved() { [[ -f $cover && $(setting cover) == 1 ]]; }
wait_until 10 cover_saved || { echo "the chosen cover was not saved"; exit 1; }
[[ $(identify -format '%m %w %h' "$cover") == "JPEG 1024 1024" ]] || { echo "cover.jpg is $(identify "$cover")"; exit 1; }
stop

# Dropped on the open dialog: a note and a picture named in capitals; the
# picture is taken, and Save replaces cover.jpg.
start
click "${pill[@]}"
"$xdnd_send" --window "$window" --at "${tile[0]},${tile[1]}" --drop "$work/notes.txt" "$work/GREEN.PNG" ||
  { echo "the window refused the drop"; exit 1; }
sleep 1
shot cover-dropped
click "${save[@]}"
IFS=, read -r red green blue <<<"$(mean_colour "$cover")"
(( green > 150 && red < 80 && blue < 100 )) || { echo "the dropped picture was not saved: mean $red,$green,$blue"; exit 1; }

# A picture bomb is refused with the import's message; the window's memory
# stays far below what 60,000 × 60,000 pixels would take.
click "${pill[@]}"
"$xdnd_send" --window "$window" --at "${tile[0]},${tile[1]}" --drop "$work/bomb.png" || { echo "the window refused the drop"; exit 1; }
sleep 1
shot cover-bomb
kill -0 "$pid" || { echo "the window ended under the bomb"; cat "$work/out.txt"; exit 1; }
peak=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status")
(( peak < 1048576 )) || { echo "the window grew to $peak KiB"; exit 1; }
click "${cancel[@]}"
IFS=, read -r red green blue <<<"$(mean_colour "$cover")"
(( green > 150 )) || { echo "Cancel changed the cover"; exit 1; }
stop

# Remove, the switch off, Save: cover.jpg goes and cover=0.
start
click "${pill[@]}"
click "${remove[@]}"
click "${switch[@]}"
shot cover-removed
click "${save[@]}"
cover_removed() { [[ ! -e $cover && $(setting cover) == 0 ]]; }
wait_until 10 cover_removed || { echo "the removed cover stayed (cover=$(setting cover))"; exit 1; }
stop
echo "cover dialog: chosen through the portal, dropped, saved, refused a bomb, removed"
