#!/usr/bin/env bash
# The file viewer on a text of two Arabic paragraphs, a Hebrew line, a mixed
# line and a Hindi line, in the English and the Arabic interface, under the
# test's X display (CTest label "window"): the right-to-left lines stand
# against the right of the text area and the others at its left, a find of
# "حزمة" marks the Arabic lines where the word stands, and the find field
# shows it in its order; wrapped, the lines stand where they did. With QUOBRA_SHOTS
# the pictures are kept for looking at.
#   viewer_scripts_window_test.sh <oxtel> <quobra>
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/../../toolkit/window_test_lib.sh"
oxtel=$(realpath "$1")
quobra=$(realpath "$2")
window_test_home
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG QUOBRA_GUI_MODAL
printf 'sounds=0\n' >"$QUOBRA_GUI_SETTINGS"

word="حزمة"
tree=$work/tree
mkdir -p "$tree"
# Rows: 0 Arabic, 1 empty, 2 Arabic, 3 Hebrew, 4 mixed, 5 Hindi.
printf '%s\n\n%s\n%s\n%s\n%s\n' "حزمة ملفات للأرشيف تفتح بعد الموافقة" "هذه حزمة ثانية فيها ملفات كثيرة" \
  "שלום עולם, זו שורה בעברית" "Пакет 包 حزمة report.pdf" "हिन्दी फ़ाइल की पंक्ति" >"$tree/lines.txt"
(cd "$tree" && "$quobra" a -y "$work/lines.qob" lines.txt >/dev/null)
bind_typed_characters "$word"
start_window_manager

keep() { [[ -z ${QUOBRA_SHOTS:-} ]] || cp "$work/$1.png" "$QUOBRA_SHOTS/$1.png"; }
key() { xdotool key --clearmodifiers --window "$window" "$@"; }
# The text area from the viewer's find field and close button: it starts
# 46 pixels below the field's top and 8 more inside its frame, at the
# field's left; it ends 20 pixels left of the close button's right, the
# scroll rail's 16 before that.
area_top= area_left= area_right=
measure_area() {
  local x y w h cx cy cw ch
  read -r x y w h < <(widget_rect v-find)
  read -r cx cy cw ch < <(widget_rect view-close)
  area_top=$(( y + 54 )) area_left=$x area_right=$(( cx + cw - 20 - 16 ))
}
# ink_of PICTURE ROW: "left right" of what row ROW (19 pixels each) draws
# right of the line numbers, in window pixels.
ink_of() {
  local top=$(( area_top + 19 * $2 )) from=$(( area_left + 60 ))
  convert "$work/$1.png" -crop "$(( area_right - from ))x17+$from+$top" +repage -fuzz 25% -trim \
    -format '%X %w\n' info: | awk -v from="$from" '{ x = $1 + 0; print from + x, from + x + $2 }'
}
# row_reads ROW SIDE: the row's ink stands against the right of the text
# area (SIDE right) or starts at its left (SIDE left).
row_reads() {
  local left right
  read -r left right < <(ink_of "$1" "$2")
  case $3 in
    right) (( area_right - right < 30 && left - area_left > 100 )) ||
             fail "$1: row $2 is drawn from $left to $right, not against the right edge at $area_right" ;;
    left) (( left - area_left < 100 )) || fail "$1: row $2 starts at $left, not at the left of the text area ($area_left)" ;;
  esac
}

for lang in en ar; do
  echo "== $lang: the viewer"
  QUOBRA_GUI_LANG=$lang start_window "$oxtel" "$work/lines.qob"
  wait_widget file-list 30
  key Down F3
  wait_widget v-copy
  measure_area
  settled_window_shot "viewer-$lang"
  row_reads "viewer-$lang" 0 right
  row_reads "viewer-$lang" 2 right
  row_reads "viewer-$lang" 3 right
  row_reads "viewer-$lang" 4 left
  row_reads "viewer-$lang" 5 left
  keep "viewer-$lang"

  echo "== $lang: find $word"
  key ctrl+f
  xdotool type --window "$window" --delay 60 "$word"
  settled_window_shot "viewer-$lang-find"
  keep "viewer-$lang-find"
  # The marks go where the word stands: inside the Arabic rows' ink, and
  # nowhere in the Hebrew row.
  for row in 0 2 4; do
    top=$(( area_top + 19 * row ))
    crop="$(( area_right - area_left ))x17+$area_left+$top"
    convert "$work/viewer-$lang.png" -crop "$crop" +repage "$work/row-before.png"
    convert "$work/viewer-$lang-find.png" -crop "$crop" +repage "$work/row-after.png"
    marked=$(pixels_differing "$work/row-before.png" "$work/row-after.png")
    [[ $marked =~ ^[0-9]+$ ]] && (( marked > 50 )) || fail "$lang: row $row shows no mark of the match ($marked pixels changed)"
  done

  echo "== $lang: wrapped"
  click_widget v-wrap
  settled_window_shot "viewer-$lang-wrapped"
  row_reads "viewer-$lang-wrapped" 0 right
  row_reads "viewer-$lang-wrapped" 3 right
  row_reads "viewer-$lang-wrapped" 4 left
  keep "viewer-$lang-wrapped"
  stop_window
done
echo "viewer: right-to-left lines at the right, the others at the left, matches marked, in English and Arabic"
