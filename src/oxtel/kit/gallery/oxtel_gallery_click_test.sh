#!/usr/bin/env bash
# Window test of the kit's header buttons in a real window: clicks sent with
# xdotool switch the theme (the setting "skin" is written), turn the sounds on
# (the "on" sound plays through a stand-in player and "sounds" is written);
# QUOBRA_KEEP_SCREENSHOT keeps a picture of the screen after the clicks.
#   oxtel_gallery_click_test.sh <oxtel-gallery>
set -euo pipefail
gallery=$1
work=$(mktemp -d)
pid=""
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export QUOBRA_GUI_SETTINGS="$work/settings.txt"
unset QUOBRA_GUI_MUTE
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "$1" >> "%s/played"\n' "$work" > "$work/bin/paplay"
chmod +x "$work/bin/paplay"
export PATH="$work/bin:$PATH"

wait_for() {  # description, then a test command: polls for up to 20 s
  local what=$1; shift
  for _ in $(seq 200); do "$@" 2>/dev/null && return 0; sleep 0.1; done
  echo "never happened: $what"; exit 1
}
click_at() {  # x y in the window (points at ppp 1)
  xdotool mousemove --window "$window" "$1" "$2"
  sleep 0.3  # hover is judged against the previous frame's areas
  xdotool mousemove --window "$window" $(( $1 + 1 )) "$2" click 1
}

"$gallery" --ppp 1 --skin felmora & pid=$!
window=$(xdotool search --sync --name '^Oxtel gallery$' | head -1)
sleep 1
# The header row, right to left from the close button (1080 … 1106, 10 … 36):
# minimise, About, switch, sounds, theme, skins.
click_at 933 23
wait_for "the bright skin saved" grep -qx 'skin=felmora-light' "$QUOBRA_GUI_SETTINGS"
click_at 965 23
wait_for "the sounds switched on" grep -qx 'sounds=on' "$QUOBRA_GUI_SETTINGS"
wait_for "the on sound played" grep -q '/on\.wav$' "$work/played"
[[ -n ${QUOBRA_KEEP_SCREENSHOT:-} ]] && import -window root "$QUOBRA_KEEP_SCREENSHOT"
echo "theme and sounds answered their clicks"
