#!/usr/bin/env bash
# Window test of the extractor; needs a display (CTest label "window":
# scripts/test runs it under xvfb-run with Mesa's llvmpipe).
#   oxtel_display_test.sh <oxtel> <quobra> <quobra-test-stopped-placement>
# The window opens at 500 x 560 with the class and title "Oxtel" and the
# computed icon, also with the About dialog open; a later volume lists its
# set's first one, and an encrypted archive lists with the test password (the
# key derivation linked into the program works). A set whose writer was
# killed once it had put the first name aside opens whole by its first name
# and by a later volume's name, and the killed placement leaves nothing.
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../toolkit/window_test_lib.sh"
oxtel=$(realpath "$1")
quobra=$(realpath "$2")
stopper=$(realpath "$3")
window_test_scratch
export HOME=$work/home TMPDIR=$work/tmp QUOBRA_GUI_SETTINGS=$work/settings.txt QUOBRA_GUI_NO_SFX=
mkdir -p "$HOME" "$TMPDIR"

for modal in "" about; do
  QUOBRA_GUI_MODAL=$modal start_window "$oxtel"
  id=$window
  class=$(xprop -id "$id" WM_CLASS)
  [[ $class == 'WM_CLASS(STRING) = "Oxtel", "Oxtel"' ]] || { echo "window class: $class"; exit 1; }
  geometry=$(xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: //p')
  [[ $geometry == 500x560 ]] || { echo "window size: $geometry"; exit 1; }
  icon=$(xprop -id "$id" -notype -f _NET_WM_ICON 32c _NET_WM_ICON)
  stop_window
  read -r -a v <<<"$(sed 's/^_NET_WM_ICON = //; s/,//g' <<<"$icon")"
  [[ ${v[0]} == 64 && ${v[1]} == 64 ]] || { echo "icon is not 64 x 64"; exit 1; }
  # ARGB cardinals; pixel (column, row) is entry 2 + row x 64 + column.
  [[ ${v[$((2 + 32 * 64 + 32))]} == $((0xFFEAF4FF)) ]] || { echo "icon centre"; exit 1; }
  [[ $(( ${v[2]} >> 24 )) == 0 ]] || { echo "icon corner is not clear"; exit 1; }
done
# Listing ends in the recent list, which the settings file keeps.
mkdir -p "$work/in"
head -c 2500000 /dev/urandom > "$work/in/noise.bin"
"$quobra" a -y -m1 -v1m "$work/big.qob" "$work/in" > /dev/null
"$quobra" a -y -m1 -psecret123 "$work/locked.qob" "$work/in" > /dev/null
listed() {
  local want=$1; shift
  rm -f "$QUOBRA_GUI_SETTINGS"
  start_window env "$@"
  wait_until 30 grep -qx "oxtel_recent=$want" "$QUOBRA_GUI_SETTINGS" || fail "not listed: $want"
  stop_window
}
listed "$work/big.qob" "$oxtel" "$work/big.q02"
listed "$work/locked.qob" QUOBRA_GUI_PASSWORD=secret123 "$oxtel" "$work/locked.qob"
mkdir -p "$work/kept-in"
for opened in kept.qob kept.q07; do
  rm -rf "$work/kept" && mkdir -p "$work/kept/new"
  for set in kept new/kept; do
    head -c 500000 /dev/urandom > "$work/kept-in/noise.bin"
    "$quobra" a -y -m0 -v64k "$work/kept/$set.qob" "$work/kept-in" > /dev/null
  done
  volumes=$(find "$work/kept/new" -type f | wc -l)
  (( volumes == 8 )) || fail "the new set has $volumes volumes"
  # Stopped with every new file staged and the first name put aside.
  "$stopper" "$work/kept/new/kept.qob" "$work/kept/kept.qob" $((volumes + 1))
  [[ ! -e $work/kept/kept.qob && -e $work/kept/kept.quobra-journal ]] || fail "no killed placement to open"
  listed "$work/kept/kept.qob" "$oxtel" "$work/kept/$opened"
  left=$(find "$work/kept" -maxdepth 1 -type f ! -regex '.*/kept\.\(qob\|q0[1-7]\)' -printf '%f ')
  [[ -z $left ]] || fail "left beside the set opened as $opened: $left"
  for volume in qob q01 q02 q03 q04 q05 q06 q07; do
    cmp -s "$work/kept/kept.$volume" "$work/kept/new/kept.$volume" || fail "kept.$volume is not the new set's"
  done
done
echo "oxtel window: class, size and icon as expected; volumes, encrypted archives and killed placements list"
