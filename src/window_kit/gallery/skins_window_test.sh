#!/usr/bin/env bash
# Window test of the SKINS dialog through quobra-gallery --skins; needs a
# display (CTest label "window": scripts/test runs it under xvfb-run).
#   skins_window_test.sh <quobra-gallery> <reference.png>
# 1. The first frame matches the reference picture.
# 2. An xdotool click on a tile previews that skin and Escape restores the
#    current one; a second preview, then Import adds the chosen skin file and
#    applies it.
# 3. On a private bus, Import asks the (fake) desktop portal and applies the
#    file it answers.
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../../toolkit/window_test_lib.sh"
gallery=$1
reference=$2
work=$(mktemp -d)
pid=""
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export QUOBRA_GUI_SETTINGS=$work/config/settings.txt
export QUOBRA_GUI_MUTE=1
unset QUOBRA_GUI_SKIN

"$gallery" --skins --dump "$work/frame.pam" >/dev/null
matches_reference "$work/frame.pam" "$reference" frame 5 || {
  convert "$work/frame.pam" "$PWD/skins-frame-failed.png"; echo "frame kept in $PWD/skins-frame-failed.png"; exit 1; }

printf '{"name": "Imported Green", "id": "imported green", "vars": {"--bg": "#0b3d1a", "--app-bg": "#0b3d1a"}}' \
  >"$work/imported.json"
"$gallery" --skins --skin-file "$work/imported.json" >"$work/log" & pid=$!
window=$(xdotool search --sync --name '^Quobra skins$' | head -1)
# Lines of the log appear as the window acts on the events; wait for one.
wait_for() {
  for _ in $(seq 1 100); do
    grep -q "$1" "$work/log" && return 0
    sleep 0.1
  done
  echo "no line matching '$1' in the log:"; cat "$work/log"; exit 1
}
click_at() {
  xdotool mousemove --window "$window" "$1" "$2"
  sleep 0.3  # hover is judged against the previous frame's areas
  xdotool mousemove --window "$window" $(( $1 + 1 )) "$2" click 1
}
# The panel sits at (17, 57) in the 498 x 558 area; its grid starts 10 and 40
# points further in, with tiles 212 wide and 58 high, 8 apart: the fifth tile
# (third row, first column) has its centre at (133, 258).
click_at 133 258
wait_for '^preview '
previewed=$(sed -n 's/^preview //p' "$work/log" | tail -1)
[[ $previewed != felmora ]] || { echo "the click previewed the current skin"; exit 1; }
import -window root "$work/previewed.png"
[[ -n ${QUOBRA_KEEP_SCREENSHOT:-} ]] && cp "$work/previewed.png" "$QUOBRA_KEEP_SCREENSHOT"
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --clearmodifiers Escape
wait_for '^closed, current skin felmora$'
# The gallery opens the dialog again at once. Three notches of the wheel
# over the grid bring later tiles under the same point.
xdotool mousemove --window "$window" 133 258
sleep 0.3
xdotool click 5 click 5 click 5
sleep 0.3
click_at 133 258
for _ in $(seq 1 100); do (( $(grep -c '^preview ' "$work/log") >= 2 )) && break; sleep 0.1; done
scrolled=$(sed -n 's/^preview //p' "$work/log" | tail -1)
[[ $scrolled != "$previewed" ]] || { echo "the wheel did not scroll the grid: $scrolled again"; cat "$work/log"; exit 1; }
# Import a skin… at (17 + 16, 57 + 486 - 44) is 160 x 32.
click_at 110 515
wait_for '^closed, current skin imported green$'
[[ -f $work/config/skins/imported-green.skin.json ]] || { echo "the imported file is missing"; ls -R "$work/config"; exit 1; }
grep -q '^skin=imported green$' "$work/config/settings.txt" || { echo "the setting was not stored"; exit 1; }
echo "previewed $previewed, Escape restored felmora, after the wheel $scrolled; the import applied imported green"
kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""

dbus-run-session -- "$(dirname "$0")/skins_portal_import.sh" "$gallery" "$work"
