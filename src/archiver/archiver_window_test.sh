#!/usr/bin/env bash
# The archiver window under the test's X display: it opens at 500 × 560 with
# the default skin painted, and SIGTERM and SIGHUP close it the normal way
# (exit status 0), as the close button does.
#   archiver_window_test.sh <quobra>
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../toolkit/window_test_lib.sh"
quobra=$(realpath "$1")
window_test_scratch
export QUOBRA_GUI_SETTINGS=$work/settings.txt QUOBRA_GUI_NO_UPDATE= QUOBRA_GUI_MUTE=1
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG

# The default skin is a dark blue: the middle of the window is neither black
# nor transparent once it is painted.
painted() {
  import -window "$window" "$work/shot.png"
  mean=$(convert "$work/shot.png" -crop 100x100+200+230 -format '%[fx:mean.b*255]' info:)
  awk -v m="$mean" 'BEGIN { exit !(m > 20) }'
}

for signal in TERM HUP; do
  start_window "$quobra"
  geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/ *Geometry: //p')
  [[ $geometry == 500x560 ]] || fail "window is $geometry, not 500x560"
  wait_widget drop-target
  wait_until 30 painted || fail "window looks empty (blue mean $mean)"
  kill -s "$signal" "$pid"
  wait_until 30 process_ended "$pid" || fail "SIG$signal did not end the window"
  stop_window 0
done
echo "archiver window: opened, painted, closed on SIGTERM and SIGHUP"
