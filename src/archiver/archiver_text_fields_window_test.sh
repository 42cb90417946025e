#!/usr/bin/env bash
# The archiver's text fields under the test's X display (CTest label
# "window"): a destination in three scripts typed, pasted and proposed shows
# every character (screenshots compared with kept references within a
# tolerance); 500 characters typed 5 ms apart all arrive, in order; Ctrl+A
# then typing replaces the proposal every time; a
# two-paragraph legal statement typed with Return, saved, reopened, edited in
# the middle and saved again gives exactly the expected bytes.
#   archiver_text_fields_window_test.sh <quobra> <reference folder> [--update]
# Every wait has a deadline, and nothing the test starts outlives it or holds
# its output open (ctest waits for that output to close).
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/../toolkit/window_test_lib.sh"
quobra=$(realpath "$1")
references=$(realpath "$2")
update=${3:-}
window_test_scratch
export QUOBRA_GUI_SETTINGS=$work/settings/settings.txt QUOBRA_GUI_NO_UPDATE= QUOBRA_GUI_MUTE=1
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG QUOBRA_GUI_DEMO QUOBRA_GUI_ARCHIVE QUOBRA_GUI_MODAL
mkdir -p "$work/settings"
printf 'sounds=off\n' >"$QUOBRA_GUI_SETTINGS"

start() { start_window "$quobra"; }
stop() { stop_window; }
setting() { sed -n "s/^$1=//p" "$QUOBRA_GUI_SETTINGS"; }
setting_is() { [[ $(setting "$1") == "$2" ]]; }
file_is() { printf '%s' "$2" | cmp -s - "$1"; }
# The destination row's field, and its part of the window's picture (a
# pixel around it).
field_crop() {
  local x y w h
  read -r x y w h < <(widget_rect destination-field)
  echo "$(( w + 2 ))x$(( h + 2 ))+$(( x - 1 ))+$(( y - 1 ))"
}
# Puts the caret in the destination field, selects all, types, ends with
# Enter, and waits until the destination is saved as typed.
replace_destination() {
  click_widget destination-field
  xdotool key --window "$window" ctrl+a
  xdotool type --window "$window" --delay "${2:-20}" "$1"
  xdotool key --window "$window" Return
  wait_until 30 setting_is destination "$1" || fail "the destination '$1' was saved as '$(setting destination)'"
}

typed="/tmp/Привет/照片 2024/مجلد"
pasted="/tmp/Ελλάδα/Привет/照片 2024/مجلد"
# Each character of the typed path gets a key of its own before the window
# opens, so xdotool types it like a plain letter.
bind_typed_characters "$typed"

echo "== a destination in three scripts, typed"
start
replace_destination "$typed"
settled_shot_matches destination-typed "$(field_crop)"

echo "== pasted"
# xclip kept in the foreground (-quiet), its output away from the test's: a
# clipboard owner forked into the background would hold ctest's pipe open
# after the test ended.
printf '%s' "$pasted" | xclip -quiet -selection clipboard >/dev/null 2>&1 &
clip_pid=$!
pids+=("$clip_pid")
wait_until 30 eval '[[ $(timeout 2 xclip -o -selection clipboard 2>/dev/null) == "$pasted" ]]' || fail "xclip did not take the clipboard"
click_widget destination-field
xdotool key --window "$window" ctrl+a ctrl+v Return
wait_until 30 setting_is destination "$pasted" || fail "the pasted destination was saved as '$(setting destination)'"
settled_shot_matches destination-pasted "$(field_crop)"
stop_process "$clip_pid" 5 || true
stop

echo "== proposed at the next start"
printf 'sounds=off\ndestination=%s\n' "$typed" >"$QUOBRA_GUI_SETTINGS"
start
wait_widget destination-field
settled_shot_matches destination-proposed "$(field_crop)"

echo "== Ctrl+A then typing replaces the proposal, ten times out of ten"
# The field shows the last destination, unfocused, each time. The click,
# Ctrl+A and the keys go out at once, as a quick hand's do, so that they
# may come in one frame: the pointer goes to the field's centre with them.
read -r field_x field_y < <(widget_centre destination-field)
for i in $(seq 1 10); do
  xdotool mousemove --window "$window" "$field_x" "$field_y" click 1 key ctrl+a type --delay 30 "/tmp/q$i"
  xdotool key --window "$window" Return
  wait_until 30 setting_is destination "/tmp/q$i" ||
    fail "try $i: Ctrl+A then typing gave the destination '$(setting destination)', not '/tmp/q$i'"
done

echo "== 500 characters typed 5 ms apart"
long=$(python3 -c 'import string; a = string.ascii_letters + string.digits; print("/tmp/" + "".join(a[(i * 7) % len(a)] for i in range(495)))')
click_widget destination-field
xdotool key --window "$window" ctrl+a
type_and_settle "$(field_crop)" "$long" || fail "500 typed characters kept the field changing"
xdotool key --window "$window" Return
wait_until 30 setting_is destination "$long" || fail "500 typed characters arrived as '$(setting destination)'"
stop

echo "== a two-paragraph legal statement"
legal=$work/settings/legal.txt
QUOBRA_GUI_MODAL=legal start
click_widget legal-editor
xdotool type --window "$window" --delay 20 "First paragraph."
xdotool key --window "$window" Return Return
xdotool type --window "$window" --delay 20 "Second paragraph."
settled_window_shot legal-typed
click_widget legal-save
wait_until 30 file_is "$legal" $'First paragraph.\n\nSecond paragraph.' ||
  fail "legal.txt holds '$(od -c "$legal" 2>&1)'"
stop
QUOBRA_GUI_MODAL=legal start
click_widget legal-editor
xdotool key --window "$window" ctrl+Home End
xdotool type --window "$window" --delay 20 " Added."
# The pointer's move to Save reaches a frame only after the keys before it.
click_widget legal-save
wait_until 30 file_is "$legal" $'First paragraph. Added.\n\nSecond paragraph.' ||
  fail "after the edit legal.txt holds '$(od -c "$legal" 2>&1)'"
stop
echo "archiver text fields: every script shown, fast typing kept, Ctrl+A replaces, statement bytes exact"
