#!/usr/bin/env bash
# Window test of the extractor's start screen (CTest label "window"; run
# under xvfb-run -a -s "-screen 0 1280x900x24 -noreset"). Needs openbox, xdotool and
# ImageMagick's import, compare and identify.
#   start_screen_window_test.sh <oxtel> <quobra> <xdnd-send> <reference folder> [--update]
# oxtel starts without arguments with three recent archives in its settings:
# the screen (compared with a reference within a tolerance), a file held over
# it by the drag-and-drop sender, the pointer resting on the drop zone, a
# drop that opens an archive, a recent row that opens one, and the opening
# ring of a big encrypted archive with its Cancel. Screenshots are kept in
# $QUOBRA_SHOTS when it is set.
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../../toolkit/window_test_lib.sh"
oxtel=$(realpath "$1")
quobra=$(realpath "$2")
xdnd_send=$(realpath "$3")
references=$(realpath "$4")
update=${5:-}
# A fixed-length name, so the folder text of the recent rows keeps its size.
work=$(mktemp -d /tmp/oxtel-start.XXXXXX)
pids=()
trap window_test_cleanup EXIT
export HOME=$work/home TMPDIR=$work/tmp QUOBRA_GUI_SETTINGS=$work/settings.txt QUOBRA_GUI_NO_SFX=1 QUOBRA_GUI_LANG=en
unset QUOBRA_GUI_SKIN QUOBRA_GUI_HOVER QUOBRA_GUI_MODAL QUOBRA_GUI_PASSWORD QUOBRA_GUI_LANGMENU QUOBRA_GUI_SKINMENU
mkdir -p "$HOME" "$TMPDIR" "$work/in" "$work/archives"
printf 'alpha\n' >"$work/in/a.txt"
for name in one two three; do "$quobra" a -y -m1 "$work/archives/$name.qob" "$work/in" >/dev/null; done
recent="$work/archives/three.qob|$work/archives/two.qob|$work/archives/one.qob"
settings() { printf 'sounds=off\noxtel_recent=%s\n' "$recent" >"$QUOBRA_GUI_SETTINGS"; }
settings

start_window_manager

shot() { window_shot "$@"; }
# Pixels of two shots that differ in the rectangle WxH+X+Y.
differ() {
  pixels_differing "$work/$1.png[$3]" "$work/$2.png[$3]"
}
# The tolerance also covers the turning ring and bobbing arrow caught at
# another moment.
compare_reference() { compare_window_shot "$@"; }
start() {
  start_window "$oxtel" "$@"
  move_to_corner
}
stop() { stop_window; }
width() { xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p'; }
# The parts of the picture the checks read, from the drop zone's place: the
# zone and its ring, the label under it, and the error line under that.
boxes() {
  local x y w h
  read -r x y w h < <(widget_rect drop-zone)
  ring_box=$(( w + 16 ))x$(( h + 16 ))+$(( x - 8 ))+$(( y - 8 ))
  label_box=400x24+$(( x + w / 2 - 200 ))+$(( y + h + 22 ))
  error_box=460x20+$(( x + w / 2 - 230 ))+$(( y + h + 74 ))
}
# The pointer away from every widget, in the window's bottom-right corner.
point_away() { point_at 490 550; }
# drop_at_zone ARGS...: the drag-and-drop sender aimed at the zone's centre.
drop_at_zone() {
  local cx cy
  read -r cx cy < <(widget_centre drop-zone)
  "$xdnd_send" --window "$window" --at "$cx,$cy" "$@"
}

# The start screen with the two newest recent archives.
start
wait_widget recent1
boxes
point_away
settled_window_shot start
compare_reference start

# A file held over the window: the active look and "Release to open".
coproc HOLD { drop_at_zone --hover-only --hold "$work/archives/one.qob"; }
# Bash unsets HOLD and HOLD_PID as soon as it reaps the sender, which may
# come before the wait below: keep both while they are there.
hold=${HOLD[1]} hold_pid=$HOLD_PID
hover_shown() {
  shot drag-hover
  (( $(differ start drag-hover "$label_box") > 150 && $(differ start drag-hover "$ring_box") > 300 ))
}
wait_until 30 hover_shown || fail "a drag over the window did not change the label and light the zone"
exec {hold}>&-
wait "$hold_pid" || fail "the drag-and-drop sender failed"
label_back() { shot now; (( $(differ start now "$label_box") < 60 )); }
wait_until 30 label_back || fail "the label did not come back after the drag"

# The pointer resting on the zone lights it up but keeps the label.
point_at_widget drop-zone
zone_lit() { shot pointer-hover; (( $(differ start pointer-hover "$ring_box") > 300 )); }
wait_until 30 zone_lit || fail "hovering the zone did not light it"
(( $(differ start pointer-hover "$label_box") < 60 )) || fail "hovering the zone changed the label"
point_away

# A drop opens the archive: the browser's large window and a new recent list.
drop_at_zone --drop "$work/archives/one.qob" || fail "the drop was refused"
wait_widget file-list 30
# The browser's list can be drawn before the window manager has made the
# window large.
browser_sized() { (( $(width) > 500 )); }
wait_until 30 browser_sized || fail "the dropped archive did not open"
wait_until 30 grep -qx "oxtel_recent=$work/archives/one.qob|$work/archives/three.qob|$work/archives/two.qob" \
  "$QUOBRA_GUI_SETTINGS" || fail "the dropped archive is not the newest recent one: $(cat "$QUOBRA_GUI_SETTINGS")"
stop

# The second recent row opens its archive.
settings
start
click_widget recent1
wait_widget file-list 30
wait_until 30 browser_sized || fail "the recent row did not open its archive"
wait_until 30 grep -q "oxtel_recent=$work/archives/two.qob|" "$QUOBRA_GUI_SETTINGS" ||
  fail "the recent row opened another archive"
stop

# A big encrypted archive opened at start-up: the opening ring, then Cancel
# puts the start screen back and nothing opens.
settings
truncate -s 1600M "$work/in/zeros.bin"
QUOBRA_PASSWORD=long-password "$quobra" a -y -m0 -p "$work/big.qob" "$work/in" >/dev/null
rm "$work/in/zeros.bin"
QUOBRA_GUI_PASSWORD=long-password start "$work/big.qob"
opening() { widget_shown cancel-open || widget_shown file-list; }
wait_until 30 opening || fail "neither the opening ring nor the browser came"
if widget_shown file-list; then
  # A machine that reads 1.6 GB before the first look leaves nothing to cancel.
  echo "start screen: the big archive was listed before its ring could be seen; Cancel not checked"
else
  shot opening
  (( $(differ start opening "$ring_box") > 2000 )) || fail "no opening ring"
  click_widget cancel-open
  # The "Cancelled." notice lies over the zone's label for its 4 seconds; a
  # loaded machine may take longer to stop the reading job.
  wait_widget drop-zone 30
  shot cancelled
  wait_until 30 label_back || fail "the drop zone did not come back after Cancel"
  (( $(width) == 500 )) || fail "the cancelled archive opened"
  if grep -q "big.qob" "$QUOBRA_GUI_SETTINGS"; then fail "a cancelled opening became a recent archive"; fi
fi
stop
rm "$work/big.qob"

# A damaged archive: the message dialog, and once it is closed the error's
# first line under the chooser.
head -c 60 "$work/archives/one.qob" >"$work/damaged.qob"
start "$work/damaged.qob"
# The message dialog covers the zone.
covered() { widget_present drop-zone && ! widget_shown drop-zone; }
wait_until 30 covered || fail "no message dialog over the start screen"
settled_window_shot damaged-dialog
xdotool key --window "$window" Escape
wait_widget drop-zone
error_shown() { shot error-line; (( $(differ start error-line "$error_box") > 100 )); }
wait_until 30 error_shown || fail "no error line after a failed opening"
stop
echo "start screen: all checks passed"
