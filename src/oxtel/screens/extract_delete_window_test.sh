#!/usr/bin/env bash
# Window test of the extractor's Extract-to and delete dialogs (CTest label
# "window"; scripts/test runs it under xvfb-run). Needs openbox, xdotool,
# ImageMagick, dbus-run-session and python3-gi for the fake portal.
#   extract_delete_window_test.sh <oxtel> <quobra> [folder for the screenshots]
# An archive made by quobra at -m3 (a Zstandard stream) is opened as a user
# would: "Extract all" opens EXTRACT, Browse asks the desktop portal (the fake
# one of the chooser's tests, on a private bus) for a folder, Extract writes
# files equal to the sources and hands the folder to xdg-open (a stand-in
# that notes it); then a folder is chosen and deleted through the
# confirmation, which writes the bytes `quobra d` writes of the same archive.
# The confirmation's card is compared with a reference picture, with a
# tolerance.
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
window_test_scratch
export HOME=$work/home TMPDIR=$work/tmp QUOBRA_GUI_SETTINGS=$work/settings.txt
mkdir -p "$HOME" "$TMPDIR" "$work/bin" "$work/chosen"
printf 'sounds=0\n' >"$QUOBRA_GUI_SETTINGS"
# The desktop opener, noted instead of run.
printf '#!/bin/sh\necho "$@" >>"%s/opened"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH=$work/bin:$PATH

shot() { [[ -z $shots ]] || import -window root "$shots/$1.png"; }
# The browser's "Extract all" (the action bar's first button), then a wait
# until EXTRACT's card is there with its destination field.
open_extract() {
  click_widget a-all
  wait_widget x-dest
}

# photos/{p1,p2,p3}.jpg, photos/list.txt, photos/trip/far.txt, docs/a.txt,
# with fixed times.
tree=$work/tree
mkdir -p "$tree/photos/trip" "$tree/docs"
for i in 1 2 3; do head -c $(( i * 3000 )) /dev/urandom >"$tree/photos/p$i.jpg"; done
echo far >"$tree/photos/trip/far.txt"
# 1.5 MB of lines of random words, every sixth or so one of 64 lines that
# come back again and again: the far repeats that long-distance matching
# finds, which the library's workers and its own thread code into different
# bytes.
awk 'function word(  w, n) { n = 2 + int(rand() * 8); w = ""; while (n-- > 0) w = w sprintf("%c", 97 + int(rand() * 26)); return w }
  BEGIN {
    srand(3)
    for (i = 0; i < 64; i++) { l = ""; while (length(l) < 100) l = l word() " "; refrain[i] = l }
    while (size < 1500000) {
      if (rand() < 1 / 6) line = refrain[int(rand() * 64)]
      else { line = word(); for (n = int(rand() * 12); n > 0; n--) line = line " " word() }
      print line; size += length(line) + 1
    }
  }' >"$tree/photos/list.txt"
echo readme >"$tree/docs/a.txt"
find "$tree" -exec touch -d '2026-01-02 03:04:05' {} +
(cd "$tree" && "$quobra" a -y -m3 "$work/photos.qob" photos docs >/dev/null)

printf '{"version": 4, "response": 0, "uris": ["file://%s/chosen"]}' "$work" >"$work/portal-script.json"
/usr/bin/python3 "$portal" "$work/portal-script.json" "$work/portal-log" >"$work/portal-out" 2>&1 & pids+=($!)
wait_until 30 grep -q ready "$work/portal-out" || fail "the fake portal did not start: $(cat "$work/portal-out")"

start_window_manager
start_window "$oxtel" "$work/photos.qob"
wait_widget file-list 30
xdotool windowsize "$window" 1120 720
move_to_corner
placed() { [[ $(xdotool getwindowgeometry "$window" | tr '\n' ' ') == *"Position: 0,0 "*"Geometry: 1120x720"* ]]; }
wait_until 30 placed || fail "the window did not take 1120 x 720 at (0, 0)"
input_caught_up
shot browser

# The browser's "Extract all" opens EXTRACT; Browse, then Extract.
open_extract
shot extract
click_widget x-browse
wait_until 30 grep -q '"title": "Where should the files be extracted?"' "$work/portal-log" ||
  fail "the portal was not asked for a folder: $(cat "$work/portal-log" 2>/dev/null)"
# It opens in the nearest existing folder of the proposed one: the archive's.
start_hex=$(printf '%s' "$work" | od -An -tx1 | tr -d ' \n')
grep -q "$start_hex" "$work/portal-log" || fail "the chooser did not open in $work: $(cat "$work/portal-log")"
input_caught_up
shot extract-browsed
click_widget x-go
wait_until 30 test -f "$work/opened" || fail "the folder was not shown after extracting"
[[ $(cat "$work/opened") == "$work/chosen" ]] || fail "xdg-open was given $(cat "$work/opened")"
diff -r "$tree" "$work/chosen" || fail "the extracted files differ from the sources"
grep -qx "oxtel_last_dest=$work/chosen" "$QUOBRA_GUI_SETTINGS" || fail "the destination was not remembered"
shot extracted

# Again, into a folder typed with blanks around it, skipping existing files:
# the job goes to the trimmed folder, which is remembered with the choice.
rm -f "$work/opened"
wait_widget_gone busy-cancel 30
open_extract
# The proposal is selected whole, so the typing replaces it wherever the
# click put the caret: a long proposal scrolls within the field.
click_widget x-dest
xdotool key ctrl+a
xdotool type --delay 20 "   $work/typed  "
click_widget x-exists-2  # Skip it
click_widget x-go
wait_until 30 test -f "$work/opened" || fail "the second extraction did not finish"
[[ $(cat "$work/opened") == "$work/typed" ]] || fail "the typed folder was not trimmed: $(cat "$work/opened")"
diff -r "$tree" "$work/typed" || fail "the files extracted to the typed folder differ from the sources"
grep -qx "oxtel_last_dest=$work/typed" "$QUOBRA_GUI_SETTINGS" || fail "the typed folder was not remembered"
grep -qx "oxtel_exists=skip" "$QUOBRA_GUI_SETTINGS" || fail "Skip it was not remembered"
# Opened again, the dialog offers Skip it.
wait_widget_gone busy-cancel 30
open_extract
point_at 1000 650
settled_window_shot extract-again
shot extract-again
xdotool key Escape
wait_widget_gone x-dest

# Choose docs (its check box on the list's first row), then Delete in the action bar.
click_widget "$(nth_widget check- 0)"
click_widget a-del
wait_widget del-go
point_at 1000 650
# The second extraction's notice (8 s) and its glow over the card are gone
# before the card is compared: the card's part of the screen settles on its
# reference.
# The card, 410 × 330 centred on the screen: from (355, 195).
card_matches() {
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop 412x332+354+194 +repage "$work/card.png"
  matches_reference "$work/card.png" "$reference" "delete card" >/dev/null
}
if ! wait_until 30 card_matches; then
  matches_reference "$work/card.png" "$reference" "delete card" || true
  cp "$work/card.png" "$window_test_keep/delete-card-failed.png"
  fail "the delete card differs from its reference (kept in $window_test_keep/delete-card-failed.png)"
fi
matches_reference "$work/card.png" "$reference" "delete card"
shot delete
# Escape deletes nothing; the second confirmation deletes docs and its file.
xdotool key Escape
wait_widget_gone del-go
"$quobra" l "$work/photos.qob" | grep -q 'docs/a.txt' || fail "Escape deleted"
# What `quobra d` writes of the same archive, for the window's delete to match.
cp "$work/photos.qob" "$work/by-command.qob"
"$quobra" d -q "$work/by-command.qob" docs
click_widget a-del
click_widget del-go
docs_gone() { ! "$quobra" l "$work/photos.qob" | grep -q docs; }
wait_until 30 docs_gone || fail "docs was not deleted"
"$quobra" l "$work/photos.qob" | grep -q 'photos/trip/far.txt' || fail "more than docs was deleted"
wait_widget_gone busy-cancel 30
cmp -s "$work/photos.qob" "$work/by-command.qob" || fail "the window's delete wrote other bytes than quobra d"
input_caught_up
shot deleted
echo "extract and delete window: Extract all, Browse through the portal, the extracted files, the delete confirmation as expected"
