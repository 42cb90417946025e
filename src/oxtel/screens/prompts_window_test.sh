#!/usr/bin/env bash
# Window test of the password prompt and the legal-statement dialog (CTest
# label "window"; scripts/test runs it under xvfb-run). Needs openbox,
# xdotool and ImageMagick's import and compare.
#   prompts_window_test.sh <oxtel> <quobra> <reference folder> [--update]
# Archives made by quobra are opened as a user would: a wrong password typed
# and sent with Enter brings the prompt back with its error, the right one
# opens the archive; a statement is approved by a click and leads on to the
# prompt; a statement of 65,536 bytes scrolls in its box. An archive counts as
# opened once it is in oxtel_recent, which only a finished listing writes.
# QUOBRA_SHOTS, when set, keeps every screenshot for looking at; the empty
# prompt is compared with a reference within a tolerance.
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../../toolkit/window_test_lib.sh"
oxtel=$(realpath "$1")
quobra=$(realpath "$2")
references=$(realpath "$3")
update=${4:-}
window_test_scratch
export HOME=$work/home TMPDIR=$work/tmp QUOBRA_GUI_SETTINGS=$work/settings.txt
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG QUOBRA_GUI_PASSWORD QUOBRA_GUI_MODAL QUOBRA_GUI_NO_SFX
mkdir -p "$HOME" "$TMPDIR" "$work/in"
printf 'sounds=0\n' >"$QUOBRA_GUI_SETTINGS"

printf 'alpha\n' >"$work/in/a.txt"
printf 'Use these files kindly.\n' >"$work/terms.txt"
convert -size 400x400 gradient:orange-purple "$work/cover.jpg"
# The longest statement an archive may carry: numbered lines, 65,536 bytes.
for i in $(seq -w 1 4096); do printf 'Clause %s: fair.\n' "$i"; done >"$work/long.txt"
truncate -s 65536 "$work/long.txt"
(cd "$work" &&
  "$quobra" a -y '-pcorrect horse' sealed.qob in >/dev/null &&
  "$quobra" a -y '-pcorrect horse' -legal terms.txt locked.qob in >/dev/null &&
  "$quobra" a -y -legal long.txt long.qob in >/dev/null &&
  "$quobra" a -y '-pcorrect horse' -legal terms.txt -cover cover.jpg covered.qob in >/dev/null)

start_window_manager

shot() { settled_window_shot "$@"; }
compare_reference() { compare_window_shot "$@"; }
recent() { sed -n 's/^oxtel_recent=//p' "$QUOBRA_GUI_SETTINGS"; }
start() {
  start_window "$oxtel" "$work/$1"
  # The dialogs are placed for the window's first size, 500 × 560.
  move_to_corner
  # Keys go through the X server's input queue to the focused window, as a
  # keyboard's do, so they keep their order with the typed text.
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
}
stop() { stop_window; }
typed() { xdotool type --delay 60 "$1"; }
key() { xdotool key --clearmodifiers "$@"; }
# A listing takes its moment; oxtel_recent shows when it has finished.
opened() { [[ $(recent) == *"$1"* ]]; }
wait_recent() {
  wait_until 30 opened "$1" && return 0
  shot "not-opened-$1"
  return 1
}

# The prompt opens with the field focused: a wrong password typed and sent
# with Enter comes back with the prompt's error; the right one opens it.
start sealed.qob
wait_widget pw-field
point_at 2 2
shot password-prompt
compare_reference password-prompt
click_widget pw-ok  # Open with an empty field does nothing
shot password-empty
[[ -z $(recent) ]] || fail "Open with an empty field opened the archive"
click_widget pw-field  # back into the field, which the click on Open left
typed 'wrong pass'
key Return
# The check of the password ends with the prompt back and still.
input_caught_up
wait_widget pw-field 30
shot password-wrong
[[ -z $(recent) ]] || fail "a wrong password opened the archive"
typed 'correct horse'
key Return
wait_recent sealed.qob || fail "the right password did not open sealed.qob (recent: $(recent))"
shot password-opened
stop
# Escape closes the prompt even while its field has the focus and text in it.
start sealed.qob
wait_widget pw-field
point_at 2 2
typed 'abc'
key Escape
wait_widget_gone pw-field
shot password-escaped
gone=$(pixels_differing "$work/password-prompt.png" "$work/password-escaped.png")
[[ $gone =~ ^[0-9]+$ ]] && (( gone > 20000 )) || fail "Escape left the prompt open ($gone pixels changed)"
stop

# Approving the statement leads on to the prompt, whose password opens it.
start locked.qob
wait_widget legal-ok
shot statement
click_widget legal-ok
wait_widget pw-field
shot statement-approved
typed 'correct horse'
key Return
wait_recent locked.qob || fail "approval and password did not open locked.qob (recent: $(recent))"
stop

# With a cover both cards show it: the statement's 120 points square above
# its paragraph, the prompt's in a card 136 points taller, its field below.
start covered.qob
wait_widget legal-ok
shot statement-cover
click_widget legal-ok
wait_widget pw-field
shot password-cover
typed 'correct horse'
key Return
wait_recent covered.qob || fail "the covered archive did not open (recent: $(recent))"
stop

# The longest statement scrolls in its box: the wheel over it moves the text.
start long.qob
wait_widget legal-ok
thumb=$(awk -F'\t' '$1 == "area" && $2 ~ /#scroll-thumb$/ { print $2; exit }' "$areas")
[[ -n $thumb ]] || fail "the long statement has no scroll bar"
read -r tx ty _ _ < <(widget_rect "$thumb")
# Over the box's text, left of its bar.
point_at $(( tx - 150 )) $(( ty + 20 ))
shot statement-long
before=$(widget_rect "$thumb")
scrolled() { [[ $(widget_rect "$thumb") != "$before" ]]; }
xdotool click --repeat 12 --delay 50 5
wait_until 30 scrolled || fail "the wheel did not move the statement's bar"
shot statement-long-scrolled
box="400x200+40+250"
convert "$work/statement-long.png" -crop "$box" +repage "$work/box-before.png"
convert "$work/statement-long-scrolled.png" -crop "$box" +repage "$work/box-after.png"
moved=$(pixels_differing "$work/box-before.png" "$work/box-after.png")
[[ $moved =~ ^[0-9]+$ ]] && (( moved > 500 )) || fail "the wheel did not scroll the statement ($moved pixels moved)"
# The buttons stay where they are under the scrolled text.
click_widget legal-ok
wait_recent long.qob || fail "approving the long statement did not open long.qob (recent: $(recent))"
stop
echo "prompts window: all checks passed"
