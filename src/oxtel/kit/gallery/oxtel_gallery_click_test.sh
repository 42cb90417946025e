#!/usr/bin/env bash
# Window test of the kit's header buttons in a real window: clicks sent with
# xdotool switch the theme (the setting "skin" is written), turn the sounds on
# (the "on" sound plays through a stand-in player and "sounds" is written);
# QUOBRA_KEEP_SCREENSHOT keeps a picture of the screen after the clicks.
#   oxtel_gallery_click_test.sh <oxtel-gallery>
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../../../toolkit/window_test_lib.sh"
gallery=$(realpath "$1")
window_test_scratch
export QUOBRA_GUI_SETTINGS="$work/settings.txt"
unset QUOBRA_GUI_MUTE
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "$1" >> "%s/played"\n' "$work" > "$work/bin/paplay"
chmod +x "$work/bin/paplay"
export PATH="$work/bin:$PATH"

start_window "$gallery" --ppp 1 --skin felmora
click_widget theme
wait_until 30 grep -qx 'skin=felmora-light' "$QUOBRA_GUI_SETTINGS" || fail "the bright skin was not saved"
click_widget sounds
wait_until 30 grep -qx 'sounds=on' "$QUOBRA_GUI_SETTINGS" || fail "the sounds were not switched on"
wait_until 30 grep -q '/on\.wav$' "$work/played" || fail "the on sound did not play"
[[ -n ${QUOBRA_KEEP_SCREENSHOT:-} ]] && import -window root "$QUOBRA_KEEP_SCREENSHOT"
echo "theme and sounds answered their clicks"
