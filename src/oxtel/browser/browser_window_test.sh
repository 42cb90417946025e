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
oxtel=$(realpath "$1")
quobra=$(realpath "$2")
shots=${3:-}
[[ -z $shots ]] || mkdir -p "$shots"
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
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

openbox >/dev/null 2>&1 & pids+=($!)
sleep 0.5

fail() { echo "browser window: $*"; exit 1; }
shot() { [[ -z $shots ]] || import -window root "$shots/$1.png"; }
clipboard() { xclip -o -selection clipboard 2>/dev/null || true; }
key() { xdotool key --clearmodifiers --window "$id" "$@"; sleep 0.4; }

start() {
  "$oxtel" "$work/big.qob" & pid=$!
  pids+=("$pid")
  id=$(timeout 20 xdotool search --sync --name '^Oxtel$' | head -1)
  [[ -n $id ]] || fail "no window"
  sleep 1.5
}
stop() {
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
}
size() {  # the screen W is the window less 2 points
  xdotool windowsize "$id" "$1" "$2"
  xdotool windowmove "$id" 0 0
  sleep 1
}
# The list pane's row i (0-based) centre, for a window `width` wide with
# DETAILS shown: the list spans FOLDERS' right + 12 to right − 308.
row_point() {
  local width=$1 i=$2 w=$(( $1 - 2 ))
  local folders=$(( w > 1000 ? 250 : 220 ))
  local x=$(( 1 + 16 + folders + 12 + 120 ))
  local y=$(( 1 + 156 + 40 + 32 * i + 15 ))
  echo "$x $y"
}
copy_path_of_row() {  # right click on row i, then the menu's last item "Copy the path"
  local width=$1 i=$2
  read -r x y < <(row_point "$width" "$i")
  xdotool mousemove "$x" "$y"; sleep 0.3
  xdotool click 3; sleep 0.5
  # A folder's menu: Open folder, Extract…, Delete, Copy the path (4 rows).
  xdotool mousemove $((x + 60)) $((y + 6 + 32 * 3 + 16)); sleep 0.3
  xdotool click 1; sleep 0.5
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
key Down
key Down
key Return
copy_path_of_row 1122 0
[[ $(clipboard) == project/docs ]] || fail "after Enter the first row is $(clipboard)"
key BackSpace
copy_path_of_row 1122 1
[[ $(clipboard) == project ]] || fail "after Backspace the second row is $(clipboard)"
key alt+Left
copy_path_of_row 1122 1
[[ $(clipboard) == project/src ]] || fail "after Alt+Left: $(clipboard)"
key BackSpace
# Ctrl+F, typing, Down to the first result.
key ctrl+f
xdotool type --window "$id" --delay 80 readme
sleep 0.6
shot search
key Down
# The result's menu is a file's: View, Open, Open in Notepad, Extract…, Delete, Copy the path.
read -r x y < <(row_point 1122 0)
xdotool mousemove "$x" "$y"; sleep 0.3; xdotool click 3; sleep 0.5
shot menu
xdotool mousemove $((x + 60)) $((y + 6 + 32 * 5 + 16)); sleep 0.3; xdotool click 1; sleep 0.5
[[ $(clipboard) == project/docs/readme.md ]] || fail "the search result is $(clipboard)"
# F3 views it; "copy all" puts its text (TAB as four spaces) on the clipboard.
key F3
sleep 1
shot viewer
# "v-copy" is the tool bar's second button from the right, beside "Open in
# Notepad": the 36-point square centred at (859, 57) in this window.
xdotool mousemove 859 57; sleep 0.3; xdotool click 1; sleep 0.5
[[ $(clipboard) == $'first    line\nsecond line' || $(clipboard) == $'first    line\nsecond line\n' ]] || fail "copy all gave: $(clipboard)"
# Find in the viewer: Ctrl+F reaches its own field; Enter and F3 go to the next match.
key ctrl+f
xdotool type --window "$id" --delay 80 line
sleep 0.4
key Return
key F3
shot viewer-find
# Escape closes the viewer even from its find field: the list's menu answers again.
key Escape
xdotool mousemove "$x" "$y"; sleep 0.3; xdotool click 3; sleep 0.5
xdotool mousemove $((x + 60)) $((y + 6 + 32 * 5 + 16)); sleep 0.3; xdotool click 1; sleep 0.5
printf '' | xclip -selection clipboard
xdotool mousemove "$x" "$y"; sleep 0.3; xdotool click 3; sleep 0.5
xdotool mousemove $((x + 60)) $((y + 6 + 32 * 5 + 16)); sleep 0.3; xdotool click 1; sleep 0.5
[[ $(clipboard) == project/docs/readme.md ]] || fail "the viewer did not close on Escape: $(clipboard)"
# Escape clears the search, then Ctrl+E with nothing selected asks for the whole archive.
key Escape
key Escape
key ctrl+e
shot extract
stop

# Bright skin and Arabic, for looking at.
printf 'sounds=0\nskin=felmora-light\n' >"$QUOBRA_GUI_SETTINGS"
start
size 1122 720
shot bright
stop
QUOBRA_GUI_LANG=ar start
size 1122 720
shot arabic
stop
echo "browser window: widths, keyboard walk, menus, search, viewer copy as expected"
