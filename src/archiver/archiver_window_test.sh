#!/usr/bin/env bash
# The archiver window under the test's X display: it opens at 500 × 560 with
# the default skin painted, and SIGTERM and SIGHUP close it the normal way
# (exit status 0), as the close button does.
#   archiver_window_test.sh <quobra>
set -euo pipefail
quobra=$1
work=$(mktemp -d)
pid=
cleanup() {
  if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT
export QUOBRA_GUI_SETTINGS=$work/settings.txt QUOBRA_GUI_NO_UPDATE= QUOBRA_GUI_MUTE=1
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG

for signal in TERM HUP; do
  "$quobra" >"$work/out.txt" 2>&1 &
  pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
  geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/ *Geometry: //p')
  [[ $geometry == 500x560 ]] || { echo "window is $geometry, not 500x560"; exit 1; }
  sleep 1
  import -window "$window" "$work/shot.png"
  # The default skin is a dark blue: the middle of the window is neither
  # black nor transparent.
  mean=$(convert "$work/shot.png" -crop 100x100+200+230 -format '%[fx:mean.b*255]' info:)
  awk -v m="$mean" 'BEGIN { exit !(m > 20) }' || { echo "window looks empty (blue mean $mean)"; exit 1; }
  kill -s "$signal" "$pid"
  status=0
  wait "$pid" || status=$?
  pid=
  [[ $status == 0 ]] || { echo "SIG$signal ended the window with status $status"; cat "$work/out.txt"; exit 1; }
done
echo "archiver window: opened, painted, closed on SIGTERM and SIGHUP"
