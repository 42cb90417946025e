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
pid=
hold=
cleanup() {
  [[ -z $hold ]] || { exec {hold}>&-; } 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home TMPDIR=$work/tmp QUOBRA_GUI_SETTINGS=$work/settings.txt QUOBRA_GUI_NO_SFX=1 QUOBRA_GUI_LANG=en
unset QUOBRA_GUI_SKIN QUOBRA_GUI_HOVER QUOBRA_GUI_MODAL QUOBRA_GUI_PASSWORD QUOBRA_GUI_LANGMENU QUOBRA_GUI_SKINMENU
mkdir -p "$HOME" "$TMPDIR" "$work/in" "$work/archives"
printf 'alpha\n' >"$work/in/a.txt"
for name in one two three; do "$quobra" a -y -m1 "$work/archives/$name.qob" "$work/in" >/dev/null; done
recent="$work/archives/three.qob|$work/archives/two.qob|$work/archives/one.qob"
settings() { printf 'sounds=off\noxtel_recent=%s\n' "$recent" >"$QUOBRA_GUI_SETTINGS"; }
settings

openbox >/dev/null 2>&1 & pids+=($!)
sleep 0.5

fail() { echo "start screen: $*"; exit 1; }
shot() {
  import -window "$id" "$work/$1.png"
  if [[ -n ${QUOBRA_SHOTS:-} ]]; then mkdir -p "$QUOBRA_SHOTS" && cp "$work/$1.png" "$QUOBRA_SHOTS/"; fi
}
# Pixels of two shots that differ in the rectangle WxH+X+Y.
differ() {
  pixels_differing "$work/$1.png[$3]" "$work/$2.png[$3]"
}
compare_reference() {
  local name=$1
  if [[ $update == --update ]]; then cp "$work/$name.png" "$references/$name.png"; return; fi
  # The tolerance also covers the turning ring and bobbing arrow caught at
  # another moment.
  matches_reference "$work/$name.png" "$references/$name.png" "$name" || {
    cp "$work/$name.png" "$PWD/$name-failed.png"; fail "kept in $PWD/$name-failed.png"; }
}
start() {
  "$oxtel" "$@" >"$work/out.txt" 2>&1 & pid=$!
  pids+=("$pid")
  id=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -1)
  [[ -n $id ]] || fail "no window"
  xdotool windowmove "$id" 0 0
  sleep "${settle:-1.2}"
}
stop() {
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
}
width() { xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p'; }
# Window points are pixels here; the screen is the window less a point.
zone_x=250 zone_y=$(( 1 + 208 )) label_box=400x24+50+$(( 1 + 334 - 12 ))
ring_box=200x200+150+$(( 1 + 208 - 100 ))

# The start screen with the two newest recent archives.
start
xdotool mousemove 490 550; sleep 0.5
shot start
compare_reference start

# A file held over the window: the active look and "Release to open".
coproc HOLD { "$xdnd_send" --window "$id" --at 60,450 --hover-only --hold "$work/archives/one.qob"; }
# Bash unsets HOLD and HOLD_PID as soon as it reaps the sender, which may
# come before the wait below: keep both while they are there.
hold=${HOLD[1]} hold_pid=$HOLD_PID
sleep 1.2
shot drag-hover
(( $(differ start drag-hover "$label_box") > 150 )) || fail "a drag over the window did not change the label"
(( $(differ start drag-hover "$ring_box") > 300 )) || fail "a drag over the window did not light the zone"
exec {hold}>&-; hold=
wait "$hold_pid" || fail "the drag-and-drop sender failed"
sleep 0.5

# The pointer resting on the zone lights it up but keeps the label.
xdotool mousemove $(( zone_x + 50 )) $(( zone_y + 50 )); sleep 0.8
shot pointer-hover
(( $(differ start pointer-hover "$label_box") < 60 )) || fail "hovering the zone changed the label"
(( $(differ start pointer-hover "$ring_box") > 300 )) || fail "hovering the zone did not light it"
xdotool mousemove 490 550; sleep 0.3

# A drop opens the archive: the browser's large window and a new recent list.
"$xdnd_send" --window "$id" --at 120,450 --drop "$work/archives/one.qob" || fail "the drop was refused"
sleep 1.5
(( $(width) > 500 )) || fail "the dropped archive did not open"
grep -qx "oxtel_recent=$work/archives/one.qob|$work/archives/three.qob|$work/archives/two.qob" \
  "$QUOBRA_GUI_SETTINGS" || fail "the dropped archive is not the newest recent one: $(cat "$QUOBRA_GUI_SETTINGS")"
stop

# The second recent row opens its archive.
settings
start
xdotool mousemove 200 $(( 559 - 120 + 30 + 14 )); sleep 0.4; xdotool click 1
sleep 1.5
(( $(width) > 500 )) || fail "the recent row did not open its archive"
grep -q "oxtel_recent=$work/archives/two.qob|" "$QUOBRA_GUI_SETTINGS" || fail "the recent row opened another archive"
stop

# A big encrypted archive opened at start-up: the opening ring, then Cancel
# puts the start screen back and nothing opens.
settings
truncate -s 1600M "$work/in/zeros.bin"
QUOBRA_PASSWORD=long-password "$quobra" a -y -m0 -p "$work/big.qob" "$work/in" >/dev/null
rm "$work/in/zeros.bin"
xdotool mousemove 250 $(( 1 + 334 + 68 ))
QUOBRA_GUI_PASSWORD=long-password settle=0.5 start "$work/big.qob"
shot opening
if (( $(width) > 500 )); then
  # A machine that reads 1.6 GB before the first look leaves nothing to cancel.
  echo "start screen: the big archive was listed before its ring could be seen; Cancel not checked"
else
  (( $(differ start opening "$ring_box") > 2000 )) || fail "no opening ring"
  xdotool click 1
  # The "Cancelled." notice lies over the zone's label for its 4 seconds; a
  # loaded machine may take longer to stop the reading job.
  for _ in $(seq 30); do
    sleep 0.5
    shot cancelled
    (( $(differ start cancelled "$label_box") < 60 )) && break
  done
  (( $(width) == 500 )) || fail "the cancelled archive opened"
  grep -q "big.qob" "$QUOBRA_GUI_SETTINGS" && fail "a cancelled opening became a recent archive"
  (( $(differ start cancelled "$label_box") < 60 )) || fail "the drop zone did not come back after Cancel"
fi
stop
rm "$work/big.qob"

# A damaged archive: the message dialog, and once it is closed the error's
# first line under the chooser.
head -c 60 "$work/archives/one.qob" >"$work/damaged.qob"
start "$work/damaged.qob"
shot damaged-dialog
xdotool key --window "$id" Escape; sleep 0.6
shot error-line
(( $(differ start error-line 460x20+20+$(( 1 + 334 + 50 - 10 ))) > 100 )) || fail "no error line after a failed opening"
stop
echo "start screen: all checks passed"
