#!/usr/bin/env bash
# Window test of right-to-left texts in the extractor (CTest label "window"):
# in Arabic, the browser's header and the delete confirmation of one file
# show the values set into their sentences in their own order ("8 B", the
# sizes and the method) and the Arabic question mark after a Latin name with
# its own glyph. Both are compared with kept pictures, with a tolerance.
#   rtl_texts_window_test.sh <oxtel> <quobra> <reference folder> [--update]
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../../toolkit/window_test_lib.sh"
oxtel=$(realpath "$1")
quobra=$(realpath "$2")
references=$(realpath "$3")
update=${4:-}
window_test_home
export QUOBRA_GUI_LANG=ar
unset QUOBRA_GUI_SKIN
printf 'sounds=0\n' >"$QUOBRA_GUI_SETTINGS"

# report.pdf of 8 bytes beside a folder, with fixed times.
tree=$work/tree
mkdir -p "$tree/docs"
printf '12345678' >"$tree/report.pdf"
printf 'readme\n' >"$tree/docs/a.txt"
find "$tree" -exec touch -d '2026-01-02 03:04:05' {} +
(cd "$tree" && "$quobra" a -y "$work/report.qob" report.pdf docs >/dev/null)

start_window_manager
start_window "$oxtel" "$work/report.qob"
wait_widget file-list 30
xdotool windowsize "$window" 1120 720
move_to_corner
sized() { [[ $(xdotool getwindowgeometry "$window" | sed -n 's/ *Geometry: //p') == 1120x720 ]]; }
wait_until 30 sized || fail "the window did not take the size 1120 x 720"
input_caught_up
point_at 1000 650
settled_window_shot browser
# The header: the archive's name and its summary beside the logo.
import -window root "$work/screen.png"
convert "$work/screen.png" -crop 560x44+120+6 +repage "$work/header-ar.png"
compare_window_shot header-ar
# report.pdf is the list's second row (after the folder); Delete is in the action bar.
click_widget "$(nth_widget check- 1)"
click_widget a-del
wait_widget del-cancel
point_at 1000 650
settled_window_shot delete
import -window root "$work/screen.png"
convert "$work/screen.png" -crop 412x332+354+194 +repage "$work/delete-report-ar.png"
compare_window_shot delete-report-ar
if [[ -n ${QUOBRA_SHOTS:-} ]]; then mkdir -p "$QUOBRA_SHOTS" && cp "$work"/*-ar.png "$QUOBRA_SHOTS/"; fi
echo "right-to-left texts: the Arabic header and delete confirmation as kept"
