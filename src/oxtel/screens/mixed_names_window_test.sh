#!/usr/bin/env bash
# Window test of names that mix Cyrillic, Han and Arabic inside the
# extractor's interface lines (CTest label "window"), in English, Chinese,
# Hindi and Arabic: the Extract-to headline of the folder "Пакет 包 حزمة",
# the delete headline of the file "ملف 文件 file.txt" and the start screen's
# two recent archives (a name and its folder each) are compared with kept
# pictures, with a tolerance. The words of a name stay in their own order and
# the interface's words where the template puts them.
#   mixed_names_window_test.sh <oxtel> <quobra> <reference folder> [--update]
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../../toolkit/window_test_lib.sh"
oxtel=$(realpath "$1")
quobra=$(realpath "$2")
references=$(realpath "$3")
update=${4:-}
window_test_home
export TZ=UTC
unset QUOBRA_GUI_SKIN

folder='Пакет 包 حزمة'
file='ملف 文件 file.txt'
tree=$work/tree
mkdir -p "$tree/$folder"
printf 'inside\n' >"$tree/$folder/a.txt"
printf '12 bytes ok\n' >"$tree/$file"
find "$tree" -exec touch -d '2026-01-02 03:04:05' {} +
(cd "$tree" && "$quobra" a -y "$work/mixed.qob" "$folder" "$file" >/dev/null)
# The recent archives, stored relative to the folder the window starts in so
# that the shown folders do not hold the scratch folder's random name.
mkdir -p "$work/archives/$folder" "$work/حزمة/Пакет"
cp "$work/mixed.qob" "$work/archives/$folder/$folder.qob"
cp "$work/mixed.qob" "$work/حزمة/Пакет/$file.qob"
recent="archives/$folder/$folder.qob|حزمة/Пакет/$file.qob"
cd "$work"

start_window_manager
for language in en zh hi ar; do
  export QUOBRA_GUI_LANG=$language
  printf 'sounds=0\n' >"$QUOBRA_GUI_SETTINGS"
  start_window "$oxtel" "$work/mixed.qob"
  wait_widget file-list 20
  resize_window 1120 720
  move_to_corner
  input_caught_up
  # The folder is the list's first row: Extract the selection.
  click_widget "$(nth_widget check- 0)"
  click_widget a-sel
  wait_widget x-dest
  point_at 1100 700
  # The card's left edge is 30 points before the destination field, its top 144 above it.
  read -r x y _ _ < <(widget_rect x-dest)
  settled_shot_matches "extract-$language" "440x40+$(( x - 15 ))+$(( y - 94 ))"
  xdotool key Escape
  wait_widget_gone x-dest
  # The file, second row; the first is chosen no more.
  click_widget "$(nth_widget check- 0)"
  click_widget "$(nth_widget check- 1)"
  click_widget a-del
  wait_widget del-cancel
  point_at 1100 700
  # Cancel starts 30 points right of the card's left edge, 70 above its bottom; the card is 330 high.
  read -r x y _ _ < <(widget_rect del-cancel)
  settled_shot_matches "delete-$language" "390x36+$(( x - 20 ))+$(( y + 70 - 330 + 104 ))"
  stop_window

  printf 'sounds=0\noxtel_recent=%s\n' "$recent" >"$QUOBRA_GUI_SETTINGS"
  start_window "$oxtel"
  wait_widget recent1 20
  point_at 10 300
  read -r x y w _ < <(widget_rect recent0)
  settled_shot_matches "recent-$language" "${w}x58+$x+$y"
  stop_window
done
echo "mixed-script names: the headlines and recent archives as kept in four languages"
