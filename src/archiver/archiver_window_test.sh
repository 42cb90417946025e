#!/usr/bin/env bash
# The archiver window under the test's X display: it opens at 500 × 560 with
# the default skin painted, and SIGTERM and SIGHUP close it the normal way
# (exit status 0), as the close button does. Its interface sounds (a stand-in
# player on PATH) are written to the one sounds folder of the user's, which
# every start uses again: the temporary folder holds one, whatever the starts.
#   archiver_window_test.sh <quobra>
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../toolkit/window_test_lib.sh"
quobra=$(realpath "$1")
window_test_scratch
export QUOBRA_GUI_SETTINGS=$work/settings.txt QUOBRA_GUI_NO_UPDATE=
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG QUOBRA_GUI_MUTE
mkdir -p "$work/player" "$work/tmp"
printf '#!/bin/sh\nexit 0\n' > "$work/player/paplay"
chmod +x "$work/player/paplay"
export PATH=$work/player:$PATH TMPDIR=$work/tmp

sound_folders() { find "$work/tmp" -maxdepth 1 -name 'quobra-sfx-*' | wc -l; }
sounds_written() { [[ $(find "$work/tmp" -maxdepth 2 -path '*/quobra-sfx-*/*.wav' | wc -l) == 12 ]]; }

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
  wait_until 30 sounds_written || fail "the interface sounds were not written"
  kill -s "$signal" "$pid"
  wait_until 30 process_ended "$pid" || fail "SIG$signal did not end the window"
  stop_window 0
  (( $(sound_folders) == 1 )) || fail "$(sound_folders) sounds folders after a start and close"
done
echo "archiver window: opened, painted, closed on SIGTERM and SIGHUP, one sounds folder kept"
