#!/usr/bin/env bash
# Statements of two paragraphs in the extractor (CTest label "window"): the
# legal prompt of an archive and the package panel's terms, for Arabic, Hindi
# and English terms and one paragraph mixing Latin, Cyrillic, Han, Arabic and
# Hindi. The paragraphs stand on lines of their own, the Arabic ones at the
# right edge; the Arabic and the mixed statement are compared with kept
# pictures, with a tolerance, and every picture is kept in $QUOBRA_SHOTS
# (when set) for looking at.
#   statement_paragraphs_window_test.sh <oxtel> <quobra> <quobra-test-package> <reference folder> [--update]
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../../toolkit/window_test_lib.sh"
oxtel=$(realpath "$1")
quobra=$(realpath "$2")
make_package=$(realpath "$3")
references=$(realpath "$4")
update=${5:-}
window_test_scratch
export HOME=$work/home TMPDIR=$work/tmp QUOBRA_GUI_SETTINGS=$work/settings.txt
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG
mkdir -p "$HOME" "$TMPDIR" "$work/in"
printf 'sounds=0\npackage_dest=out\n' >"$QUOBRA_GUI_SETTINGS"
printf 'alpha\n' >"$work/in/a.txt"

printf 'الفقرة الأولى من الشروط.\n\nالفقرة الثانية من الشروط.\n' >"$work/ar.txt"
printf 'शर्तों का पहला अनुच्छेद।\r\n\r\nशर्तों का दूसरा अनुच्छेद।\r\n' >"$work/hi.txt"
printf 'The first paragraph of the terms.\n\nThe second paragraph of the terms.\n' >"$work/en.txt"
printf 'Terms Условия 条款 الشروط शर्तें: read them.\n\nSecond paragraph.\n' >"$work/mixed.txt"
compared=" ar mixed "

# The window as it is now is more than a blank or half-drawn one.
window_drawn() {
  import -window "$window" "$work/now.png" 2>/dev/null || return 1
  [[ $(identify -format '%k' "$work/now.png") -gt 200 ]]
}
show() {
  "$oxtel" "$1" >"$work/out.txt" 2>&1 &
  pid=$!
  pids+=("$pid")
  window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
  [[ -n $window ]] || { echo "no window"; cat "$work/out.txt"; exit 1; }
  wait_until 30 window_drawn || { echo "the window was not drawn"; exit 1; }
  settled_window_shot "$2"
  [[ $compared == *" $3 "* ]] && compare_window_shot "$2"
  stop_process "$pid" || { echo "the window did not close cleanly"; cat "$work/out.txt"; exit 1; }
}

cd "$work"
for name in ar hi en mixed; do
  "$quobra" a -y -legal "$name.txt" "st-$name.qob" in >/dev/null
  show "$work/st-$name.qob" "legal-$name" "$name"
  printf 'pw\n' | "$make_package" "$work/pkg-$name.qob" "Пакет 包 حزمة" --author Ada --eula "$work/$name.txt" "$work/in"
  show "$work/pkg-$name.qob" "package-$name" "$name"
done
echo "statement paragraphs: each on its own lines, in its own direction, as kept"
