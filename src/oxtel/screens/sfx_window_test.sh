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
work=$(mktemp -d)
pid=
cleanup() {
  if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "sfx window: $*"; exit 1; }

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

shot() {
  import -window "$window" "$work/$1.png"
  if [[ -n ${QUOBRA_SHOTS:-} ]]; then mkdir -p "$QUOBRA_SHOTS" && cp "$work/$1.png" "$QUOBRA_SHOTS/"; fi
}
compare_reference() {
  local name=$1
  if [[ $update == --update ]]; then cp "$work/$name.png" "$references/$name.png"; return; fi
  [[ -f $references/$name.png ]] || return 0
  matches_reference "$work/$name.png" "$references/$name.png" "$name" || {
    cp "$work/$name.png" "$PWD/$name-failed.png"; fail "kept in $PWD/$name-failed.png"; }
}
# Window coordinates: the screen is the window less a point on every side,
# so the screen's centre line is x 250 and its top edge y 1.
click() {
  xdotool mousemove --window "$window" "$1" "$2"
  sleep 0.3
  xdotool click --window "$window" 1
  sleep 0.5
}
start() {  # the .run file, without arguments
  "$work/bin/$1" >"$work/out.txt" 2>&1 &
  pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
  [[ -n $window ]] || fail "no window for $1"
  [[ $(xdotool getwindowname "$window") == "$1" ]] || fail "the window of $1 is named $(xdotool getwindowname "$window")"
  sleep 1.5
}
stop() {
  kill -s TERM "$pid"
  wait "$pid" || { cat "$work/out.txt"; fail "the window did not close cleanly"; }
  pid=
}
# Waits (bounded) until the opener was called `count` times in all.
wait_opened() {
  for _ in $(seq 1 150); do
    (( $(wc -l <"$opened") >= $1 )) && return 0
    sleep 0.2
  done
  fail "xdg-open was called $(wc -l <"$opened") times, not $1"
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
shot sfx-ready
compare_reference sfx-ready
click 250 323
wait_opened 1
sleep 1.2
shot sfx-done
[[ $(sed -n 1p "$opened") == "$work/bin/photos" ]] || fail "opened $(sed -n 1p "$opened")"
same_tree "$work/bin/photos"
click 250 463
wait_opened 2
[[ $(sed -n 2p "$opened") == "$work/bin/photos" ]] || fail "Open folder opened $(sed -n 2p "$opened")"
stop

# 2. A password: Extract does nothing until it is typed; the key derivation
#    keeps the ring up long enough to be seen.
make_sfx secret -psecret123
start secret.run
shot sfx-password
click 250 323
sleep 0.5
[[ ! -e $work/bin/secret ]] || fail "extracted without a password"
click 250 221
xdotool type --window "$window" --delay 40 secret123
sleep 0.4
shot sfx-password-typed
click 250 323
shot sfx-ring
wait_opened 3
sleep 1.2
shot sfx-password-done
same_tree "$work/bin/secret"
stop

# 3. A legal statement: no Extract until "I approve"; the approval lets the
#    core extract what the window could never accept by itself.
make_sfx terms -legal "$work/terms.txt"
start terms.run
shot sfx-terms
xdotool mousemove --window "$window" 250 300 click 5 click 5 click 5
sleep 0.5
shot sfx-terms-scrolled
click 250 323
sleep 0.5
[[ ! -e $work/bin/terms ]] || fail "extracted before the statement was approved"
click 250 497
shot sfx-approved
click 250 323
wait_opened 4
sleep 1.2
shot sfx-terms-done
same_tree "$work/bin/terms"
stop
echo "sfx window: every self-extracting file extracted"
