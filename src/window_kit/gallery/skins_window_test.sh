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
window_test_scratch
export QUOBRA_GUI_SETTINGS=$work/config/settings.txt
export QUOBRA_GUI_MUTE=1
unset QUOBRA_GUI_SKIN

"$gallery" --skins --dump "$work/frame.pam" >/dev/null
matches_reference "$work/frame.pam" "$reference" frame 5 || {
  convert "$work/frame.pam" "$window_test_keep/skins-frame-failed.png"; fail "frame kept in $window_test_keep/skins-frame-failed.png"; }

printf '{"name": "Imported Green", "id": "imported green", "vars": {"--bg": "#0b3d1a", "--app-bg": "#0b3d1a"}}' \
  >"$work/imported.json"
start_window "$gallery" --skins --skin-file "$work/imported.json"
log=$window_log
# Lines of the log appear as the window acts on the events; wait for one.
logged() { grep -q "$1" "$log"; }
wait_for() { wait_until 30 logged "$1" || fail "no line matching '$1' in the log: $(cat "$log")"; }
# The fifth tile (third row, first column).
wait_widget "$(nth_widget skin: 4)"
tile=$(nth_widget skin: 4)
click_widget "$tile"
wait_for '^preview '
previewed=$(sed -n 's/^preview //p' "$log" | tail -1)
[[ $previewed != felmora ]] || fail "the click previewed the current skin"
import -window root "$work/previewed.png"
[[ -n ${QUOBRA_KEEP_SCREENSHOT:-} ]] && cp "$work/previewed.png" "$QUOBRA_KEEP_SCREENSHOT"
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --clearmodifiers Escape
wait_for '^closed, current skin felmora$'
# The gallery opens the dialog again at once. Three notches of the wheel
# over the grid bring later tiles under the same point, the fifth tile's
# centre.
wait_widget "$tile"
read -r tx ty < <(widget_centre "$tile")
point_at "$tx" "$ty"
before=$(widget_rect "$tile")
xdotool click --repeat 3 --delay 50 5
moved() { [[ $(widget_rect "$tile" 2>/dev/null) != "$before" ]]; }
wait_until 30 moved || fail "the wheel did not move the grid"
window_click "$tx" "$ty"
previews() { (( $(grep -c '^preview ' "$log") >= 2 )); }
wait_until 30 previews || fail "the second click previewed nothing: $(cat "$log")"
scrolled=$(sed -n 's/^preview //p' "$log" | tail -1)
[[ $scrolled != "$previewed" ]] || fail "the wheel did not scroll the grid: $scrolled again"
click_widget skin-import
wait_for '^closed, current skin imported green$'
[[ -f $work/config/skins/imported-green.skin.json ]] || fail "the imported file is missing: $(ls -R "$work/config")"
grep -q '^skin=imported green$' "$work/config/settings.txt" || fail "the setting was not stored"
echo "previewed $previewed, Escape restored felmora, after the wheel $scrolled; the import applied imported green"
stop_window

dbus-run-session -- "$(dirname "$0")/skins_portal_import.sh" "$gallery"
