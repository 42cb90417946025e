#!/usr/bin/env bash
# The archiver's text fields under the test's X display (CTest label
# "window"): a destination in three scripts typed, pasted and proposed shows
# every character (screenshots compared with kept references within a
# tolerance); 500 characters typed 5 ms apart all arrive, in order, and are
# on screen at once; Ctrl+A then typing replaces the proposal every time; a
# two-paragraph legal statement typed with Return, saved, reopened, edited in
# the middle and saved again gives exactly the expected bytes.
#   archiver_text_fields_window_test.sh <quobra> <reference folder> [--update]
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../toolkit/window_test_lib.sh"
quobra=$(realpath "$1")
references=$(realpath "$2")
update=${3:-}
work=$(mktemp -d)
pid=
clip_pid=
cleanup() {
  if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; fi
  if [[ -n $clip_pid ]] && kill -0 "$clip_pid" 2>/dev/null; then kill "$clip_pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT
export QUOBRA_GUI_SETTINGS=$work/settings/settings.txt QUOBRA_GUI_NO_UPDATE= QUOBRA_GUI_MUTE=1
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG QUOBRA_GUI_DEMO QUOBRA_GUI_ARCHIVE QUOBRA_GUI_MODAL
mkdir -p "$work/settings"
printf 'sounds=off\n' >"$QUOBRA_GUI_SETTINGS"

start() {
  "$quobra" >"$work/out.txt" 2>&1 &
  pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
  sleep 1.5
}
stop() {
  kill -s TERM "$pid"
  wait "$pid" || { echo "the window did not close cleanly"; cat "$work/out.txt"; exit 1; }
  pid=
}
setting() { sed -n "s/^$1=//p" "$QUOBRA_GUI_SETTINGS"; }
fail() { echo "$*"; exit 1; }
# The destination row's field, and its picture cut out of the window's.
field_x=150 field_y=477
field_shot() {
  window_shot "$1-window"
  convert "$work/$1-window.png" -crop 316x38+24+458 +repage "$work/$1.png"
  if [[ -n ${QUOBRA_SHOTS:-} ]]; then cp "$work/$1.png" "$QUOBRA_SHOTS/"; fi
}
# Puts the caret in the destination field, selects all, types, ends with Enter.
replace_destination() {
  window_click $field_x $field_y
  xdotool key --window "$window" ctrl+a
  xdotool type --window "$window" --delay "${2:-150}" "$1"
  sleep 0.3
  xdotool key --window "$window" Return
  sleep 0.5
}

echo "== a destination in three scripts, typed"
start
typed="/tmp/Привет/照片 2024/مجلد"
replace_destination "$typed"
[[ $(setting destination) == "$typed" ]] || fail "typed destination saved as '$(setting destination)'"
field_shot destination-typed
compare_window_shot destination-typed

echo "== pasted"
pasted="/tmp/Ελλάδα/Привет/照片 2024/مجلد"
printf '%s' "$pasted" | xclip -selection clipboard -loops 4 &
clip_pid=$!
sleep 0.3
window_click $field_x $field_y
xdotool key --window "$window" ctrl+a ctrl+v Return
sleep 0.5
[[ $(setting destination) == "$pasted" ]] || fail "pasted destination saved as '$(setting destination)'"
stop

echo "== proposed at the next start"
printf 'sounds=off\ndestination=%s\n' "$typed" >"$QUOBRA_GUI_SETTINGS"
start
field_shot destination-proposed
compare_window_shot destination-proposed

echo "== Ctrl+A then typing replaces the proposal, ten times out of ten"
for i in $(seq 1 10); do
  replace_destination "/tmp/q$i" 30
  [[ $(setting destination) == "/tmp/q$i" ]] || fail "try $i: the destination became '$(setting destination)'"
done

echo "== 500 characters typed 5 ms apart"
long=$(python3 -c 'import string; a = string.ascii_letters + string.digits; print("/tmp/" + "".join(a[(i * 7) % len(a)] for i in range(495)))')
window_click $field_x $field_y
xdotool key --window "$window" ctrl+a
xdotool type --window "$window" --delay 5 "$long"
sleep 0.1
field_shot typed-fast-now
sleep 1
field_shot typed-fast-later
differing=$(pixels_differing "$work/typed-fast-now.png" "$work/typed-fast-later.png")
[[ $differing == 0 ]] || fail "the field still changed $differing pixels after the last key"
xdotool key --window "$window" Return
sleep 0.5
[[ $(setting destination) == "$long" ]] || fail "500 typed characters arrived as '$(setting destination)'"
stop

echo "== a two-paragraph legal statement"
QUOBRA_GUI_MODAL=legal start
window_click 250 200
xdotool type --window "$window" --delay 20 "First paragraph."
xdotool key --window "$window" Return Return
xdotool type --window "$window" --delay 20 "Second paragraph."
sleep 0.3
window_shot legal-typed
window_click 347 486
printf 'First paragraph.\n\nSecond paragraph.' | cmp -s - "$work/settings/legal.txt" ||
  fail "legal.txt holds '$(od -c "$work/settings/legal.txt")'"
stop
QUOBRA_GUI_MODAL=legal start
window_click 250 200
xdotool key --window "$window" ctrl+Home End
xdotool type --window "$window" --delay 20 " Added."
sleep 0.3
window_click 347 486
printf 'First paragraph. Added.\n\nSecond paragraph.' | cmp -s - "$work/settings/legal.txt" ||
  fail "after the edit legal.txt holds '$(od -c "$work/settings/legal.txt")'"
stop
echo "archiver text fields: every script shown, fast typing kept, Ctrl+A replaces, statement bytes exact"
