#!/usr/bin/env bash
# The file viewer on lines wider than its text area, unwrapped, in the
# English and the Arabic interface, under the test's X display (CTest label
# "window"): an Arabic, a Hebrew and an Arabic-led mixed line show their
# start at the right edge (a find of their first word marks it there) and a
# Latin line at the left; the wheel tilted left brings the right-to-left
# lines' ends in from the left until the widest stands inside the left edge,
# the Latin line gone off to the right; tilted right, the Latin line's end
# comes in and stands inside the right edge; wrapped, the Arabic line stands
# at the right. A line of a megabyte in Arabic and one in Latin start where
# theirs do. With QUOBRA_SHOTS the pictures are kept for looking at.
#   viewer_long_lines_window_test.sh <oxtel> <quobra>
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/../../toolkit/window_test_lib.sh"
source "$here/viewer_test_lib.sh"
oxtel=$(realpath "$1")
quobra=$(realpath "$2")
window_test_home
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG QUOBRA_GUI_MODAL
printf 'sounds=0\n' >"$QUOBRA_GUI_SETTINGS"

first="بداية"
tree=$work/tree
mkdir -p "$tree"
# lines.txt, rows: 0 Arabic, 1 Hebrew, 2 mixed led by Arabic, 3 Latin; big.txt:
# 0 Arabic, 1 Latin, a megabyte each.
python3 - "$tree" "$first" <<'PY'
import sys
tree, first = sys.argv[1], sys.argv[2]
def line(start, words, size, end):
    out = start
    while len(out.encode()) < size: out += " " + words
    return out + " " + end
lines = [line(first, "هذه حزمة ملفات للأرشيف تفتح بعد الموافقة", 1500, "نهاية"),
         line("התחלה", "שלום עולם, זו שורה ארוכה בעברית", 1200, "סוף"),
         line(first, "حزمة report.pdf بحجم 3.5 MB و包 文件 مع Пакет", 1200, "نهاية"),
         line("Start", "the quick brown fox jumps over the lazy dog", 1200, "end")]
open(tree + "/lines.txt", "w").write("\n".join(lines) + "\n")
big = [line(first, "حزمة ملفات للأرشيف report.pdf 2024 تفتح", 1 << 20, "نهاية"),
       line("Start", "the quick brown fox 2024 jumps", 1 << 20, "end")]
open(tree + "/big.txt", "w").write("\n".join(big) + "\n")
PY
(cd "$tree" && "$quobra" a -y "$work/long.qob" lines.txt big.txt >/dev/null)
bind_typed_characters "$first"
start_window_manager

key() { xdotool key --clearmodifiers --window "$window" "$@"; }
# find_first NAME: the picture NAME before and NAME-find after a find of the
# first word; the find field emptied again afterwards.
find_first() {
  settled_window_shot "$1"
  key ctrl+f
  xdotool type --window "$window" --delay 60 "$first"
  settled_window_shot "$1-find"
  key ctrl+a BackSpace
  input_caught_up
}
# starts_at_right NAME ROW: the find marked the row's first word against the
# right edge of the text.
starts_at_right() {
  local left right
  read -r left right < <(changed_in_row "$1" "$1-find" "$2") || fail "$1: the find marked nothing in row $2"
  (( area_right - right < 12 )) || fail "$1: row $2's first word is marked from $left to $right, not at the right edge $area_right"
}
# ends_inside NAME ROW SIDE: the row's end stands inside the text area's
# left or right edge, clear of it; shows_nothing NAME ROW: the row has gone.
ends_inside() {
  local left right
  read -r left right < <(ink_of "$1" "$2") || fail "$1: row $2 shows nothing"
  case $3 in
    left) (( left - area_left > 64 )) || fail "$1: row $2 runs on past the left edge (ink from $left)" ;;
    right) (( area_right - right > 25 )) || fail "$1: row $2 runs on past the right edge (ink to $right)" ;;
  esac
}
shows_nothing() {
  local span
  span=$(ink_of "$1" "$2")
  [[ -z $span ]] || fail "$1: row $2 still shows at $span"
}

for lang in en ar; do
  echo "== $lang: long lines"
  QUOBRA_GUI_LANG=$lang start_window "$oxtel" "$work/long.qob"
  wait_widget file-list 30
  resize_window 1122 720
  key Down Down F3  # big.txt, lines.txt: the second
  wait_widget v-copy
  measure_area
  find_first "long-$lang"
  starts_at_right "long-$lang" 0
  starts_at_right "long-$lang" 2
  row_reads "long-$lang" 3 left

  echo "== $lang: scrolled to the left end"
  # The widest right-to-left row's end stands inside the left edge; the
  # narrower ones stand so too or have passed on to the right.
  wheel_until_still 6 "long-$lang-left"
  ended=0
  for row in 0 1 2; do
    [[ -z $(ink_of "long-$lang-left" $row) ]] && continue
    ends_inside "long-$lang-left" $row left
    ended=$(( ended + 1 ))
  done
  (( ended > 0 )) || fail "long-$lang-left: no right-to-left row shows its end"
  shows_nothing "long-$lang-left" 3

  echo "== $lang: scrolled to the right end"
  wheel_until_still 7 "long-$lang-right"
  ends_inside "long-$lang-right" 3 right
  for row in 0 1 2; do shows_nothing "long-$lang-right" $row; done

  echo "== $lang: wrapped"
  click_widget v-wrap
  settled_window_shot "long-$lang-wrapped"
  row_reads "long-$lang-wrapped" 0 right
  click_widget v-wrap

  echo "== $lang: a megabyte a line"
  key Escape
  wait_widget_gone v-copy
  key Up F3
  wait_widget v-copy
  measure_area
  find_first "big-$lang"
  starts_at_right "big-$lang" 0
  row_reads "big-$lang" 1 left
  stop_window
done
echo "viewer: long right-to-left lines start at the right and scroll in from the left, long left-to-right lines the other way, in English and Arabic"
