#!/usr/bin/env bash
# Statements of two paragraphs in the archiver's EXTRACT dialog and OPEN
# PACKAGE (CTest label "window"): Arabic, Hindi and English terms, and one
# paragraph mixing Latin, Cyrillic, Han, Arabic and Hindi. The paragraphs
# stand on lines of their own, the Arabic ones at the right edge; the Arabic
# and the mixed statement are compared with kept pictures, with a tolerance,
# and every picture is kept in $QUOBRA_SHOTS (when set) for looking at.
#   statement_paragraphs_window_test.sh <quobra> <xdnd-send> <quobra-test-package> <reference folder> [--update]
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../../toolkit/window_test_lib.sh"
quobra=$(realpath "$1")
xdnd_send=$(realpath "$2")
make_package=$(realpath "$3")
references=$(realpath "$4")
update=${5:-}
window_test_scratch
export HOME=$work/home QUOBRA_GUI_SETTINGS=$work/settings/settings.txt QUOBRA_GUI_NO_UPDATE= QUOBRA_GUI_MUTE=1
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG QUOBRA_GUI_DEMO QUOBRA_GUI_ARCHIVE QUOBRA_GUI_MODAL
mkdir -p "$work/settings" "$work/in" "$HOME"
# Destinations that read the same in every run.
printf 'sounds=off\npackage_dest=out\n' >"$QUOBRA_GUI_SETTINGS"
printf 'alpha\n' >"$work/in/a.txt"

# name and two paragraphs (the Hindi one with CR LF line ends).
printf 'الفقرة الأولى من الشروط.\n\nالفقرة الثانية من الشروط.\n' >"$work/ar.txt"
printf 'शर्तों का पहला अनुच्छेद।\r\n\r\nशर्तों का दूसरा अनुच्छेद।\r\n' >"$work/hi.txt"
printf 'The first paragraph of the terms.\n\nThe second paragraph of the terms.\n' >"$work/en.txt"
printf 'Terms Условия 条款 الشروط शर्तें: read them.\n\nSecond paragraph.\n' >"$work/mixed.txt"
compared=" ar mixed "

start() {
  "$quobra" >"$work/out.txt" 2>&1 &
  pid=$!
  pids+=("$pid")
  window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
  [[ -n $window ]] || { echo "no window"; cat "$work/out.txt"; exit 1; }
}
stop() {
  stop_process "$pid" || { echo "the window did not close cleanly"; cat "$work/out.txt"; exit 1; }
}
# The dialog's panel (470 × 544 centred on the 500 × 560 card).
panel=470x544+15+8
# The panel as it is now differs from the picture BEFORE (a dialog opened
# over it) and is more than a blank or half-drawn window.
panel_drawn() {
  import -window "$window" "$work/now.png" 2>/dev/null || return 1
  convert "$work/now.png" -crop "$panel" +repage "$work/now.png"
  [[ $(identify -format '%k' "$work/now.png") -gt 200 ]] || return 1
  [[ -z ${1:-} || $(pixels_differing "$work/now.png" "$1") -gt 2000 ]]
}

cd "$work"
for name in ar hi en mixed; do
  "$quobra" a -y -legal "$name.txt" "st-$name.qob" in >/dev/null
  QUOBRA_GUI_MODAL=extract QUOBRA_GUI_ARCHIVE=st-$name.qob start
  wait_until 30 panel_drawn || { echo "EXTRACT was not drawn"; exit 1; }
  settled_window_shot "extract-$name" "$panel"
  convert "$work/extract-$name.png" -crop "$panel" +repage "$work/extract-$name.png"
  [[ $compared == *" $name "* ]] && compare_window_shot "extract-$name"
  stop

  printf 'pw\n' | "$make_package" "$work/pkg-$name.qob" "Пакет 包 حزمة" --author Ada --eula "$work/$name.txt" "$work/in"
  start
  wait_until 30 panel_drawn || { echo "the window was not drawn"; exit 1; }
  cp "$work/now.png" "$work/before.png"
  "$xdnd_send" --window "$window" --at 250,209 --drop "$work/pkg-$name.qob" || { echo "the window refused the drop"; exit 1; }
  wait_until 30 panel_drawn "$work/before.png" || { echo "OPEN PACKAGE did not open"; exit 1; }
  settled_window_shot "open-package-$name" "$panel"
  convert "$work/open-package-$name.png" -crop "$panel" +repage "$work/open-package-$name.png"
  [[ $compared == *" $name "* ]] && compare_window_shot "open-package-$name"
  stop
done
if [[ -n ${QUOBRA_SHOTS:-} ]]; then mkdir -p "$QUOBRA_SHOTS" && cp "$work"/extract-*.png "$work"/open-package-*.png "$QUOBRA_SHOTS/"; fi
echo "statement paragraphs: each on its own lines, in its own direction, as kept"
