#!/usr/bin/env bash
# Window test of the extractor's Extract-to and delete dialogs (CTest label
# "window"; scripts/test runs it under xvfb-run). Needs openbox, xdotool,
# ImageMagick, dbus-run-session and python3-gi for the fake portal.
#   extract_delete_window_test.sh <oxtel> <quobra> [folder for the screenshots]
# An archive made by quobra is opened as a user would: "Extract all" opens
# EXTRACT, Browse asks the desktop portal (the fake one of the chooser's
# tests, on a private bus) for a folder, Extract writes files equal to the
# sources and hands the folder to xdg-open (a stand-in that notes it); then a
# folder is chosen and deleted through the confirmation. The confirmation's
# card is compared with a reference picture, with a tolerance.
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../../toolkit/window_test_lib.sh"
if [[ -z ${QUOBRA_PRIVATE_BUS:-} ]]; then
  QUOBRA_PRIVATE_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
oxtel=$(realpath "$1")
quobra=$(realpath "$2")
shots=${3:-}
[[ -z $shots ]] || mkdir -p "$shots"
here=$(cd "$(dirname "$0")" && pwd)
portal=$here/../../desktop/fake_portal.py
probe=$here/../../toolkit/tools/region_probe.py
reference=$here/window_refs/delete-docs-felmora-en.png
work=$(mktemp -d)
pids=()
cleanup() {
  # The window first, then the window manager and the portal; none may stop the rest.
  for (( i = ${#pids[@]} - 1; i >= 0; i-- )); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home TMPDIR=$work/tmp QUOBRA_GUI_SETTINGS=$work/settings.txt
mkdir -p "$HOME" "$TMPDIR" "$work/bin" "$work/chosen"
printf 'sounds=0\n' >"$QUOBRA_GUI_SETTINGS"
# The desktop opener, noted instead of run.
printf '#!/bin/sh\necho "$@" >>"%s/opened"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH=$work/bin:$PATH

fail() { echo "extract and delete window: $*"; exit 1; }
shot() { [[ -z $shots ]] || import -window root "$shots/$1.png"; }
click() { xdotool mousemove "$1" "$2"; sleep 0.3; xdotool click 1; sleep 0.5; }
wait_for() {  # wait_for SECONDS COMMAND...
  local tries=$(( $1 * 10 )); shift
  for _ in $(seq 1 "$tries"); do "$@" && return 0; sleep 0.1; done
  return 1
}
# The browser's "Extract all" (the action bar's first button), then a wait
# until EXTRACT's card has covered the place of its destination field: on a
# loaded machine the click into the field could otherwise come before the
# card, and what was typed next reached nothing.
open_extract() {
  xdotool mousemove 72 125; sleep 0.3
  python3 "$probe" "$id" 360 274 300 26 changed 20 -- xdotool click 1 >/dev/null || fail "EXTRACT did not open"
  sleep 0.3
}

# photos/{p1,p2,p3}.jpg, photos/trip/far.txt, docs/a.txt, with fixed times.
tree=$work/tree
mkdir -p "$tree/photos/trip" "$tree/docs"
for i in 1 2 3; do head -c $(( i * 3000 )) /dev/urandom >"$tree/photos/p$i.jpg"; done
echo far >"$tree/photos/trip/far.txt"
echo readme >"$tree/docs/a.txt"
find "$tree" -exec touch -d '2026-01-02 03:04:05' {} +
(cd "$tree" && "$quobra" a -y "$work/photos.qob" photos docs >/dev/null)

printf '{"version": 4, "response": 0, "uris": ["file://%s/chosen"]}' "$work" >"$work/portal-script.json"
/usr/bin/python3 "$portal" "$work/portal-script.json" "$work/portal-log" >"$work/portal-out" 2>&1 & pids+=($!)
wait_for 10 grep -q ready "$work/portal-out" || fail "the fake portal did not start: $(cat "$work/portal-out")"

openbox >/dev/null 2>&1 & pids+=($!)
sleep 0.5
"$oxtel" "$work/photos.qob" & pids+=($!)
id=$(timeout 20 xdotool search --sync --name '^Oxtel$' | head -1)
[[ -n $id ]] || fail "no window"
sleep 1
xdotool windowsize "$id" 1120 720
xdotool windowmove "$id" 0 0
sleep 1.5
shot browser

# The browser's "Extract all" opens EXTRACT, a 470-point card centred on
# the 1118 × 718 screen: left 325, top 125.
open_extract
shot extract
# Browse, then Extract.
click 720 286
wait_for 10 grep -q '"title": "Where should the files be extracted?"' "$work/portal-log" ||
  fail "the portal was not asked for a folder: $(cat "$work/portal-log" 2>/dev/null)"
# It opens in the nearest existing folder of the proposed one: the archive's.
start_hex=$(printf '%s' "$work" | od -An -tx1 | tr -d ' \n')
grep -q "$start_hex" "$work/portal-log" || fail "the chooser did not open in $work: $(cat "$work/portal-log")"
sleep 0.5
shot extract-browsed
click 655 546
wait_for 20 test -f "$work/opened" || fail "the folder was not shown after extracting"
[[ $(cat "$work/opened") == "$work/chosen" ]] || fail "xdg-open was given $(cat "$work/opened")"
diff -r "$tree" "$work/chosen" || fail "the extracted files differ from the sources"
grep -qx "oxtel_last_dest=$work/chosen" "$QUOBRA_GUI_SETTINGS" || fail "the destination was not remembered"
shot extracted

# Again, into a folder typed with blanks around it, skipping existing files:
# the job goes to the trimmed folder, which is remembered with the choice.
rm -f "$work/opened"
open_extract
# A click past the text's end puts the caret there; the proposal is erased.
click 650 287
proposal=$(sed -n 's/^oxtel_last_dest=//p' "$QUOBRA_GUI_SETTINGS")
xdotool key --delay 100 $(printf 'BackSpace %.0s' $(seq 1 $(( ${#proposal} + 10 )))); sleep 0.2
xdotool type --delay 20 "   $work/typed  "; sleep 0.3
click 698 416
click 655 546
wait_for 20 test -f "$work/opened" || fail "the second extraction did not finish"
[[ $(cat "$work/opened") == "$work/typed" ]] || fail "the typed folder was not trimmed: $(cat "$work/opened")"
diff -r "$tree" "$work/typed" || fail "the files extracted to the typed folder differ from the sources"
grep -qx "oxtel_last_dest=$work/typed" "$QUOBRA_GUI_SETTINGS" || fail "the typed folder was not remembered"
grep -qx "oxtel_exists=skip" "$QUOBRA_GUI_SETTINGS" || fail "Skip it was not remembered"
# Opened again, the dialog offers Skip it.
open_extract
xdotool mousemove 1000 650; sleep 0.5
shot extract-again
xdotool key Escape; sleep 0.5

# The second extraction's notice (8 s) and its glow over the card are gone
# before the card is compared.
sleep 6
# Choose docs (its check box on the list's first row), then Delete in the action bar.
click 289 212
click 475 125
xdotool mousemove 1000 650
sleep 0.5
shot delete
if [[ -f $reference ]]; then
  # The card, 410 × 330 centred on the screen: from (355, 195).
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop 412x332+354+194 +repage "$work/card.png"
  if ! matches_reference "$work/card.png" "$reference" "delete card"; then
    cp "$work/card.png" "$PWD/delete-card-failed.png"
    fail "the delete card differs from its reference (kept in $PWD/delete-card-failed.png)"
  fi
fi
# Escape deletes nothing; the second confirmation deletes docs and its file.
xdotool key Escape; sleep 0.5
"$quobra" l "$work/photos.qob" | grep -q 'docs/a.txt' || fail "Escape deleted"
click 475 125
click 642 477
wait_for 20 sh -c "! '$quobra' l '$work/photos.qob' | grep -q docs" || fail "docs was not deleted"
"$quobra" l "$work/photos.qob" | grep -q 'photos/trip/far.txt' || fail "more than docs was deleted"
sleep 1
shot deleted
echo "extract and delete window: Extract all, Browse through the portal, the extracted files, the delete confirmation as expected"
