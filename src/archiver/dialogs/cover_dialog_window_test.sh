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
window_test_scratch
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
/usr/bin/python3 "$portal" "$work/portal-script.json" "$work/portal-log" >"$work/portal-out" 2>&1 & pids+=($!)
wait_until 30 grep -q ready "$work/portal-out" || fail "the fake portal did not start: $(cat "$work/portal-out")"

start() { start_window "$quobra"; }
stop() { stop_window; }
shot() { settled_window_shot "$@"; }
setting() { sed -n "s/^$1=//p" "$QUOBRA_GUI_SETTINGS"; }
# The mean colour of a picture as "r,g,b" in 0..255.
mean_colour() { convert "$1" -resize 1x1\! -depth 8 -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:; }
# drop_on_tile PATH...: a file manager's drag onto the dialog's tile.
drop_on_tile() {
  local cx cy
  wait_widget cover-tile
  read -r cx cy < <(widget_centre cover-tile)
  "$xdnd_send" --window "$window" --at "$cx,$cy" --drop "$@" || fail "the window refused the drop"
}

# First use: the placeholder, and Save asks for a picture.
start
click_widget cover-pill
settled_shot_matches cover-placeholder
click_widget cover-save
[[ ! -e $cover && -z $(setting cover) ]] || fail "a refused save stored something"
# The tile asks the portal for one picture and shows the import.
click_widget cover-tile
wait_until 30 grep -q '"title": "Choose a cover picture"' "$work/portal-log" ||
  fail "the portal was asked otherwise: $(cat "$work/portal-log")"
grep -q '"Pictures", \[\[0, "\*.\[pP\]\[nN\]\[gG\]"\]' "$work/portal-log" || fail "no picture filter: $(cat "$work/portal-log")"
# The imported picture brings its Remove button.
wait_widget cover-remove
settled_shot_matches cover-picture
click_widget cover-save
cover_saved() { [[ -f $cover && $(setting cover) == 1 ]]; }
wait_until 30 cover_saved || fail "the chosen cover was not saved"
[[ $(identify -format '%m %w %h' "$cover") == "JPEG 1024 1024" ]] || fail "cover.jpg is $(identify "$cover")"
stop

# Dropped on the open dialog: a note and a picture named in capitals; the
# picture is taken, and Save replaces cover.jpg.
start
click_widget cover-pill
drop_on_tile "$work/notes.txt" "$work/GREEN.PNG"
green_shown() {
  local x y w h
  read -r x y w h < <(widget_rect cover-tile)
  window_shot cover-dropped
  convert "$work/cover-dropped.png" -crop "$(( w / 2 ))x$(( h / 2 ))+$(( x + w / 4 ))+$(( y + h / 4 ))" +repage "$work/tile.png"
  IFS=, read -r red green blue <<<"$(mean_colour "$work/tile.png")"
  (( green > 150 && red < 80 ))
}
wait_until 30 green_shown || fail "the dropped picture is not shown"
click_widget cover-save
green_saved() {
  [[ -f $cover ]] || return 1
  IFS=, read -r red green blue <<<"$(mean_colour "$cover")"
  (( green > 150 && red < 80 && blue < 100 ))
}
wait_until 30 green_saved || fail "the dropped picture was not saved: mean $red,$green,$blue"

# A picture bomb is refused with the import's message; the window's memory
# stays far below what 60,000 × 60,000 pixels would take.
wait_widget_gone cover-save
click_widget cover-pill
drop_on_tile "$work/bomb.png"
# The refusal reaches no file: the picture that settles shows its message.
shot cover-bomb
kill -0 "$pid" || fail "the window ended under the bomb"
peak=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status")
(( peak < 1048576 )) || fail "the window grew to $peak KiB"
click_widget cover-cancel
IFS=, read -r red green blue <<<"$(mean_colour "$cover")"
(( green > 150 )) || fail "Cancel changed the cover"
stop

# Remove, the switch off, Save: cover.jpg goes and cover=0.
start
click_widget cover-pill
click_widget cover-remove
wait_widget_gone cover-remove
click_widget cover-attach
shot cover-removed
click_widget cover-save
cover_removed() { [[ ! -e $cover && $(setting cover) == 0 ]]; }
wait_until 30 cover_removed || fail "the removed cover stayed (cover=$(setting cover))"
stop
echo "cover dialog: chosen through the portal, dropped, saved, refused a bomb, removed"
