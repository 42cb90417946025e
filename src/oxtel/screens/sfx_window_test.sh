#!/usr/bin/env bash
# Self-extracting files tried as a new user would, under the test's X display
# (CTest label "window"). The real quobra and oxtel sit in one folder, so
# `quobra a -sfx` finds the extractor; each .run file is started without
# arguments and clicked through Ready, Extract, the ring and Done, and
# "Open folder" reaches a stand-in xdg-open. Plain, with a password, and with
# a legal statement; what each extracts must equal its source folder.
# Screenshots go to $QUOBRA_SHOTS (when set); Ready is compared with a
# reference within a tolerance.
#   sfx_window_test.sh <quobra> <oxtel> <reference folder> [--update]
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../../toolkit/window_test_lib.sh"
quobra=$(realpath "$1")
oxtel=$(realpath "$2")
references=$(realpath "$3")
update=${4:-}
window_test_scratch
export QUOBRA_GUI_SETTINGS=$work/settings/settings.txt QUOBRA_GUI_MUTE=1 TMPDIR=$work/tmp HOME=$work/home
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG QUOBRA_GUI_MODAL QUOBRA_GUI_NO_SFX QUOBRA_GUI_PASSWORD
mkdir -p "$work/settings" "$work/tmp" "$HOME" "$work/bin" "$work/stand-in"
printf 'sounds=off\n' >"$QUOBRA_GUI_SETTINGS"
# The desktop opener is a stand-in that notes what it was asked to open.
opened=$work/opened.txt
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s"\n' "$opened" >"$work/stand-in/xdg-open"
chmod +x "$work/stand-in/xdg-open"
export PATH=$work/stand-in:$PATH
: >"$opened"

ln "$quobra" "$work/bin/quobra" 2>/dev/null || cp "$quobra" "$work/bin/quobra"
ln "$oxtel" "$work/bin/oxtel" 2>/dev/null || cp "$oxtel" "$work/bin/oxtel"
src=$work/src
mkdir -p "$src/photos/trip"
printf 'meow\n' >"$src/photos/cat.txt"
head -c 300000 /dev/urandom >"$src/photos/trip/noise.bin"
# A statement longer than its box, which then scrolls.
{ printf 'Use these photos kindly.\n\n'; for i in $(seq 1 60); do printf '%s. Keep the names of the people in them.\n' "$i"; done; } >"$work/terms.txt"

shot() { settled_window_shot "$@"; }
start() {  # the .run file, without arguments, and the widget its screen shows first
  start_window "$work/bin/$1"
  [[ $(xdotool getwindowname "$window") == "$1" ]] || fail "the window of $1 is named $(xdotool getwindowname "$window")"
  wait_widget "${2:-sfx-go}"
}
stop() { stop_window; }
# Waits (bounded) until the opener was called `count` times in all.
opened_times() { (( $(wc -l <"$opened") >= $1 )); }
wait_opened() {
  wait_until 30 opened_times "$1" || fail "xdg-open was called $(wc -l <"$opened") times, not $1"
}
same_tree() {
  diff -r "$src/photos" "$1/photos" >/dev/null || fail "$1 does not hold what was packed"
}
make_sfx() {  # name, then options
  local name=$1; shift
  (cd "$src" && "$work/bin/quobra" a -y -m1 -sfx "$@" "$work/bin/$name.qob" photos >/dev/null)
  [[ -f $work/bin/$name.run ]] || fail "no $name.run"
}

# 1. Plain: Ready with Extract selected, then the ring, then Done; the folder
#    opens at once and again from "Open folder".
make_sfx photos
start photos.run
point_at 2 2
settled_shot_matches sfx-ready
click_widget sfx-go
wait_opened 1
wait_widget sfx-open
shot sfx-done
[[ $(sed -n 1p "$opened") == "$work/bin/photos" ]] || fail "opened $(sed -n 1p "$opened")"
same_tree "$work/bin/photos"
click_widget sfx-open
wait_opened 2
[[ $(sed -n 2p "$opened") == "$work/bin/photos" ]] || fail "Open folder opened $(sed -n 2p "$opened")"
stop

# 2. A password: Extract does nothing until it is typed (once the frame that
#    took the click has settled, nothing was written); the key derivation
#    keeps the ring up long enough to be seen.
make_sfx secret -psecret123
start secret.run
shot sfx-password
click_widget sfx-go
shot sfx-password-inert
[[ ! -e $work/bin/secret ]] || fail "extracted without a password"
click_widget sfx-password
xdotool type --window "$window" --delay 40 secret123
shot sfx-password-typed
click_widget sfx-go
window_shot sfx-ring
wait_opened 3
wait_widget sfx-open
shot sfx-password-done
same_tree "$work/bin/secret"
stop

# 3. A legal statement: no Extract until "I approve"; the approval lets the
#    core extract what the window could never accept by itself.
make_sfx terms -legal "$work/terms.txt"
start terms.run sfx-approve
shot sfx-terms
thumb=$(awk -F'\t' '$1 == "area" && $2 ~ /#scroll-thumb$/ { print $2; exit }' "$areas")
[[ -n $thumb ]] || fail "the statement has no scroll bar"
read -r tx ty _ _ < <(widget_rect "$thumb")
point_at $(( tx - 150 )) $(( ty + 10 ))
before=$(widget_rect "$thumb")
scrolled() { [[ $(widget_rect "$thumb") != "$before" ]]; }
xdotool click --repeat 3 --delay 50 5
wait_until 30 scrolled || fail "the wheel did not scroll the statement"
shot sfx-terms-scrolled
! widget_present sfx-go || fail "Extract is offered before the statement was approved"
[[ ! -e $work/bin/terms ]] || fail "extracted before the statement was approved"
click_widget sfx-approve
shot sfx-approved
click_widget sfx-go
wait_opened 4
wait_widget sfx-open
shot sfx-terms-done
same_tree "$work/bin/terms"
stop
echo "sfx window: every self-extracting file extracted"
