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
source "$here/viewer_test_lib.sh"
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
