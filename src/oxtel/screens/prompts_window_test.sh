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
work=$(mktemp -d)
pids=()
pid=
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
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

openbox >/dev/null 2>&1 & pids+=($!)
sleep 0.5

fail() { echo "prompts window: $*"; exit 1; }
shot() {
  import -window "$id" "$work/$1.png"
  if [[ -n ${QUOBRA_SHOTS:-} ]]; then mkdir -p "$QUOBRA_SHOTS" && cp "$work/$1.png" "$QUOBRA_SHOTS/"; fi
}
compare_reference() {
  local name=$1
  if [[ $update == --update ]]; then cp "$work/$name.png" "$references/$name.png"; return; fi
  matches_reference "$work/$name.png" "$references/$name.png" "$name" || {
    cp "$work/$name.png" "$PWD/$name-failed.png"; fail "kept in $PWD/$name-failed.png"; }
}
recent() { sed -n 's/^oxtel_recent=//p' "$QUOBRA_GUI_SETTINGS"; }
start() {
  "$oxtel" "$work/$1" & pid=$!
  pids+=("$pid")
  id=$(timeout 20 xdotool search --sync --name '^Oxtel$' | head -1)
  [[ -n $id ]] || fail "no window"
  # The dialogs are placed for the window's first size, 500 × 560.
  xdotool windowmove "$id" 0 0
  # Keys go through the X server's input queue to the focused window, as a
  # keyboard's do, so they keep their order with the typed text.
  xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus --sync "$id"
  sleep 1.5
}
stop() {
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
  pid=
}
click() {
  xdotool mousemove --window "$id" "$1" "$2"; sleep 0.3
  xdotool click --window "$id" 1; sleep 0.6
}
typed() { xdotool type --delay 60 "$1"; sleep 0.3; }
key() { xdotool key --clearmodifiers "$@"; sleep 0.8; }
# A listing takes its moment; oxtel_recent shows when it has finished.
wait_recent() {
  for _ in $(seq 1 150); do [[ $(recent) == *"$1"* ]] && return 0; sleep 0.2; done
  shot "not-opened-$1"
  return 1
}

# In the 500 × 560 window the screen is inset by a point: the prompt's card
# (392 × 330) spans (54, 115)–(446, 445), the statement's (430 × 520)
# (35, 20)–(465, 540); "I approve" is centred at (350, 492), the statement
# box ends 84 points above the card's bottom.

# The prompt opens with the field focused: a wrong password typed and sent
# with Enter comes back with the prompt's error; the right one opens it.
start sealed.qob
shot password-prompt
compare_reference password-prompt
click 336 397  # Open with an empty field does nothing
[[ -z $(recent) ]] || fail "Open with an empty field opened the archive"
click 250 300  # back into the field, which the click on Open left
typed 'wrong pass'
key Return
sleep 1.5
shot password-wrong
[[ -z $(recent) ]] || fail "a wrong password opened the archive"
typed 'correct horse'
key Return
wait_recent sealed.qob || fail "the right password did not open sealed.qob (recent: $(recent))"
shot password-opened
stop
# Escape closes the prompt even while its field has the focus and text in it.
start sealed.qob
typed 'abc'
key Escape
shot password-escaped
gone=$(pixels_differing "$work/password-prompt.png" "$work/password-escaped.png")
[[ $gone =~ ^[0-9]+$ ]] && (( gone > 20000 )) || fail "Escape left the prompt open ($gone pixels changed)"
stop

# Approving the statement leads on to the prompt, whose password opens it.
start locked.qob
shot statement
click 350 492
shot statement-approved
typed 'correct horse'
key Return
wait_recent locked.qob || fail "approval and password did not open locked.qob (recent: $(recent))"
stop

# With a cover both cards show it: the statement's 120 points square above
# its paragraph, the prompt's in a card 136 points taller, its field below.
start covered.qob
shot statement-cover
click 350 492
shot password-cover
typed 'correct horse'
key Return
wait_recent covered.qob || fail "the covered archive did not open (recent: $(recent))"
stop

# The longest statement scrolls in its box: the wheel over it moves the text.
start long.qob
xdotool mousemove --window "$id" 250 300; sleep 0.6
shot statement-long
for _ in $(seq 1 12); do xdotool click --window "$id" 5; sleep 0.05; done
sleep 0.8
shot statement-long-scrolled
box="400x200+40+250"
convert "$work/statement-long.png" -crop "$box" +repage "$work/box-before.png"
convert "$work/statement-long-scrolled.png" -crop "$box" +repage "$work/box-after.png"
moved=$(pixels_differing "$work/box-before.png" "$work/box-after.png")
[[ $moved =~ ^[0-9]+$ ]] && (( moved > 500 )) || fail "the wheel did not scroll the statement ($moved pixels moved)"
# The buttons stay where they are under the scrolled text.
click 350 492
wait_recent long.qob || fail "approving the long statement did not open long.qob (recent: $(recent))"
stop
echo "prompts window: all checks passed"
