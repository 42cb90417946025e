#!/usr/bin/env bash
# Window test of the archive browser (CTest label "window"; scripts/test runs
# it under xvfb-run). Needs openbox, xdotool, xclip and ImageMagick's import.
#   browser_window_test.sh <oxtel> <quobra> [folder for the screenshots]
# An archive of nested folders made by quobra is opened as a user would: the
# window at widths 1000, 1001 and 900, in a dark and a bright skin and in
# Arabic, is captured; a keyboard walk and right-click menus are checked
# through "Copy the path" read back with xclip, and the viewer's "copy all"
# through the same clipboard.
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../../toolkit/window_test_lib.sh"
oxtel=$(realpath "$1")
quobra=$(realpath "$2")
shots=${3:-}
[[ -z $shots ]] || mkdir -p "$shots"
window_test_scratch
export HOME=$work/home TMPDIR=$work/tmp QUOBRA_GUI_SETTINGS=$work/settings.txt
mkdir -p "$HOME" "$TMPDIR"
printf 'sounds=0\n' >"$QUOBRA_GUI_SETTINGS"

# project/{docs,src/core/deep/er}, media; the root's rows: media, project.
tree=$work/tree
mkdir -p "$tree/project/src/core/deep/er" "$tree/project/docs" "$tree/media"
for i in $(seq 1 30); do echo "line $i" >"$tree/project/src/core/file$i.c"; done
printf 'first\tline\nsecond line\n' >"$tree/project/docs/readme.md"
seq 1 2000 >"$tree/project/docs/numbers.txt"
echo bottom >"$tree/project/src/core/deep/er/bottom.txt"
head -c 100000 /dev/urandom >"$tree/media/noise.bin"
(cd "$tree" && "$quobra" a -y "$work/big.qob" project media >/dev/null)

start_window_manager

shot() { [[ -z $shots ]] || import -window root "$shots/$1.png"; }
clipboard() { xclip -o -selection clipboard 2>/dev/null || true; }
# list_picture NAME: the file list's rows as they have settled, in NAME.png.
list_picture() {
  local x y w h
  settled_window_shot "$1-window"
  read -r x y w h < <(widget_rect file-list)
  convert "$work/$1-window.png" -crop "${w}x${h}+$x+$y" +repage "$work/$1.png"
}
clipboard_is() { [[ $(clipboard) == "$1" ]]; }
key() { xdotool key --clearmodifiers --window "$window" "$@"; }

start() { start_window "$oxtel" "$work/big.qob"; wait_widget file-list 30; }
stop() { stop_window; }
size() {  # the screen W is the window less 2 points
  resize_window "$1" "$2"
  move_to_corner
  input_caught_up
}
# copy_path_of_row I EXPECTED: right click on the list's row I (from 0), then
# the menu's "Copy the path" (its last row: a folder's menu has 4, a file's 6);
# the clipboard then holds EXPECTED.
copy_path_of_row() {
  local i=$1 expected=$2 row last
  input_caught_up
  row=$(nth_widget row- "$i") || fail "the list has no row $i (shown: $(widget_ids))"
  take_clipboard "(nothing copied)"
  click_widget "$row" --right
  wait_widget menu-0
  last=$(awk -F'\t' '$1 == "area" && $2 ~ /^menu-[0-9]+$/ { last = $2 } END { print last }' "$areas")
  click_widget "$last"
  wait_until 30 clipboard_is "$expected" || fail "row $i is $(clipboard), not $expected"
}

start
size 1002 700
shot w1000
size 1003 700
shot w1001
size 902 700
shot w900
size 1122 720

# Keyboard walk: Down to the first row (media), Down to project, Enter into it.
key Down Down Return
copy_path_of_row 0 project/docs
key BackSpace
copy_path_of_row 1 project
key alt+Left
copy_path_of_row 1 project/src
key BackSpace
# Ctrl+F, typing, Down to the first result.
key ctrl+f
xdotool type --window "$window" --delay 80 readme
input_caught_up
shot search
key Down
# The result's menu is a file's: View, Open, Open in Notepad, Extract…, Delete, Copy the path.
copy_path_of_row 0 project/docs/readme.md
# F3 views it; "copy all" puts its text (TAB as four spaces) on the clipboard.
key F3
wait_widget v-copy
shot viewer
click_widget v-copy
copied_all() { clipboard_is $'first    line\nsecond line' || clipboard_is $'first    line\nsecond line\n'; }
wait_until 30 copied_all || fail "copy all gave: $(clipboard)"
# Find in the viewer: Ctrl+F reaches its own field; Enter and F3 go to the next match.
key ctrl+f
xdotool type --window "$window" --delay 80 line
key Return F3
input_caught_up
shot viewer-find
# Escape closes the viewer even from its find field, and the keys are the
# list's again at once: Enter on the result views it once more.
key Escape
wait_widget_gone v-copy
input_caught_up
list_picture list-before-enter
key Return
wait_widget v-copy
# So after a click into the field and typing there, and after the close
# button: each time Enter views the result again.
click_widget v-find
xdotool type --window "$window" --delay 80 second
key Escape
wait_widget_gone v-copy
input_caught_up
shot viewer-left
# Enter viewed the result from the list, which held the keys, and Escape
# left the viewer from its find field: the list looks as it did, the
# result still selected.
list_picture list-after-viewer
[[ $(pixels_differing "$work/list-before-enter.png" "$work/list-after-viewer.png") == 0 ]] ||
  fail "the list changed between Enter and leaving the viewer (see $work/list-after-viewer.png)"
key Return
wait_widget v-copy
click_widget v-find
click_widget view-close
wait_widget_gone v-copy
key Return
wait_widget v-copy
key Escape
wait_widget_gone v-copy
# The list's menu answers again.
copy_path_of_row 0 project/docs/readme.md
# Escape clears the search, then Ctrl+E with nothing selected asks for the whole archive.
key Escape Escape ctrl+e
input_caught_up
shot extract
stop

# Bright skin and Arabic, for looking at.
printf 'sounds=0\nskin=felmora-light\n' >"$QUOBRA_GUI_SETTINGS"
start
size 1122 720
shot bright

# The header: a double click maximises the window and another restores it;
# the window manager's state says which.
wm_state() { xprop -id "$window" _NET_WM_STATE; }
maximised() { wm_state | grep -q _NET_WM_STATE_MAXIMIZED_VERT && wm_state | grep -q _NET_WM_STATE_MAXIMIZED_HORZ; }
restored() { ! wm_state | grep -q MAXIMIZED; }
click_widget header-drag --double
wait_until 30 maximised || fail "a double click on the header left the window at $(wm_state)"
click_widget header-drag --double
wait_until 30 restored || fail "a second double click on the header left the window at $(wm_state)"

# The tree: root, media, project (the only one with folders inside). A
# double click on the folded project shows it in the list and leaves it
# folded; a single click unfolds it (docs and src join the tree).
tree_rows() { awk -F'\t' '$1 == "area" && $2 ~ /^tree-[0-9]+$/ { n++ } END { print n + 0 }' "$areas"; }
tree_rows_are() { [[ $(tree_rows) == "$1" ]]; }
project=$(awk -F'\t' '$1 == "area" && $2 ~ /^tree-tri-/ { sub("tree-tri-", "", $2); print $2; exit }' "$areas")
[[ -n $project ]] || fail "the tree shows no folder with folders inside (shown: $(widget_ids))"
tree_rows_are 3 || fail "the tree starts with $(tree_rows) rows, not 3"
click_widget "tree-$project" --double
wait_widget "crumb-$project"
input_caught_up
tree_rows_are 3 || fail "a double click on the folded project unfolded it ($(tree_rows) tree rows)"
click_widget "tree-$project"
wait_until 30 tree_rows_are 5 || fail "a click on the folded project left $(tree_rows) tree rows, not 5"
shot tree
stop
QUOBRA_GUI_LANG=ar start
size 1122 720
shot arabic
# In Arabic too, out of the viewer's find field the keys are the list's:
# among the results of "txt" (bottom.txt, numbers.txt) the first is viewed,
# its field clicked and typed into, the viewer left with Escape; Enter views
# it again; Down and Enter then view numbers.txt, whose text "copy all" gives.
key ctrl+f
xdotool type --window "$window" --delay 80 txt
input_caught_up
key Down
key F3
wait_widget v-copy
click_widget v-find
xdotool type --window "$window" --delay 80 bot
input_caught_up
shot arabic-viewer-find
key Escape
wait_widget_gone v-copy
input_caught_up
shot arabic-viewer-left
key Return
wait_widget v-copy
key Escape
wait_widget_gone v-copy
key Down
input_caught_up
key Return
wait_widget v-copy
click_widget v-copy
copied_numbers() { [[ $(clipboard) == "$(seq 1 2000)" ]]; }
wait_until 30 copied_numbers || fail "Down and Enter after the viewer did not view numbers.txt: $(clipboard | head -3)"
stop
echo "browser window: widths, keyboard walk, menus, search, viewer copy as expected"
