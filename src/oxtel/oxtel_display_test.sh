#!/usr/bin/env bash
# Window test of the extractor; needs a display (CTest label "window":
# scripts/test runs it under xvfb-run with Mesa's llvmpipe).
#   oxtel_display_test.sh <oxtel> <quobra>
# The window opens at 500 x 560 with the class and title "Oxtel" and the
# computed icon, also with the About dialog open; a later volume lists its
# set's first one, and an encrypted archive lists with the test password (the
# key derivation linked into the program works).
set -euo pipefail
oxtel=$1
quobra=$2
work=$(mktemp -d)
pid=""
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home TMPDIR=$work/tmp QUOBRA_GUI_SETTINGS=$work/settings.txt QUOBRA_GUI_NO_SFX=
mkdir -p "$HOME" "$TMPDIR"

for modal in "" about; do
  QUOBRA_GUI_MODAL=$modal "$oxtel" & pid=$!
  id=$(xdotool search --sync --name '^Oxtel$' | head -1)
  class=$(xprop -id "$id" WM_CLASS)
  [[ $class == 'WM_CLASS(STRING) = "Oxtel", "Oxtel"' ]] || { echo "window class: $class"; exit 1; }
  geometry=$(xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: //p')
  [[ $geometry == 500x560 ]] || { echo "window size: $geometry"; exit 1; }
  icon=$(xprop -id "$id" -notype -f _NET_WM_ICON 32c _NET_WM_ICON)
  kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""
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
  env "$@" & pid=$!
  for _ in $(seq 100); do
    grep -qx "oxtel_recent=$want" "$QUOBRA_GUI_SETTINGS" 2>/dev/null && break
    sleep 0.2
  done
  kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""
  grep -qx "oxtel_recent=$want" "$QUOBRA_GUI_SETTINGS" || { echo "not listed: $want"; exit 1; }
}
listed "$work/big.qob" "$oxtel" "$work/big.q02"
listed "$work/locked.qob" QUOBRA_GUI_PASSWORD=secret123 "$oxtel" "$work/locked.qob"
echo "oxtel window: class, size and icon as expected; volumes and encrypted archives list"
