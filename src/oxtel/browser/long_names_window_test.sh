#!/usr/bin/env bash
# Window test of long names in every script (CTest label "window"), in
# English, Arabic, Hindi and Chinese: an archive made by quobra holds files
# whose names are too long for the list, in Latin, Cyrillic with Han and
# Arabic, Arabic, Devanagari and Han. Every row's name is cut before the
# SIZE column (the stretch between the name's room and the size holds no
# text), and the EXTRACT and DELETE headlines that name the Arabic and the
# Hindi file stay inside their cards (the card's margins beside the headline
# hold no text). Pictures read in the default skin, whose text is light on
# dark panes. With QUOBRA_SHOTS set the window's pictures are kept there.
#   long_names_window_test.sh <oxtel> <quobra>
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../../toolkit/window_test_lib.sh"
oxtel=$(realpath "$1")
quobra=$(realpath "$2")
window_test_home
export TZ=UTC
unset QUOBRA_GUI_SKIN

# In the list's order (by name): Latin, Cyrillic, Arabic, Devanagari, Han.
names=(
  'Quarterly report for the board with every appendix and all the tables.pdf'
  'Пакет 包 حزمة ملفات طويلة جدا جدا جدا جدا.qob'
  'تقرير الربع السنوي لمجلس الإدارة مع جميع الملاحق والجداول.pdf'
  'बोर्ड के लिए तिमाही रिपोर्ट सभी परिशिष्ट और तालिकाओं के साथ.pdf'
  '董事会季度报告最终版本的全部附件以及所有相关的表格和说明.pdf'
)
arabic_row=2 hindi_row=3
tree=$work/tree
mkdir -p "$tree"
for name in "${names[@]}"; do printf 'the content of %s\n' "$name" >"$tree/$name"; done
find "$tree" -exec touch -d '2026-01-02 03:04:05' {} +
(cd "$tree" && "$quobra" a -y "$work/names.qob" ./* >/dev/null)

# ink SHOT X Y W H: how many pixels of the region are as bright as text.
ink() {
  convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -colorspace Gray -threshold 50% \
    -format '%[fx:round(mean*w*h)]' info:
}
# no_text_in SHOT X Y W H WHAT: fails when the region of the window's
# picture $work/SHOT.png holds text; the picture is then kept beside the test.
no_text_in() {
  local pixels kept=$window_test_keep/long-names-$1.png
  pixels=$(ink "$work/$1.png" "$2" "$3" "$4" "$5")
  [[ $pixels == 0 ]] && return
  cp "$work/$1.png" "$kept"
  fail "$6 ($pixels bright pixels in ${4}x${5}+${2}+${3} of $kept)"
}

# The list's rows: each name ends before its row's SIZE column. A row spans
# the list area less 12 on the right, the area the pane less 6 and 4; the
# size is right-aligned at S and the name has the room up to S - 104.
check_rows() {
  local n id x y w h x0 x1 s
  settled_window_shot "list-$1"
  for (( n = 0; n < ${#names[@]}; n++ )); do
    id=$(nth_widget row- "$n") || fail "no row $n (shown: $(widget_ids))"
    read -r x y w h < <(widget_rect "$id")
    x0=$(( x - 6 )) x1=$(( x + w + 16 ))
    if (( x1 - x0 >= 620 )); then s=$(( x1 - 154 - 120 - 18 )); else s=$(( x1 - 154 - 18 )); fi
    no_text_in "list-$1" $(( s - 100 )) $(( y + 4 )) 52 $(( h - 8 )) \
      "in $1, the name of row $n runs into its size column"
  done
}

# A headline centred on the card at HEADLINE below its top: the card's
# margins beside it (from 3 to MARGIN points in from either edge) hold no text.
check_headline() {
  local shot=$1 left=$2 top=$3 width=$4 headline=$5 margin=$6 what=$7
  no_text_in "$shot" $(( left + 3 )) $(( top + headline - 10 )) $(( margin - 3 )) 20 \
    "$what runs past the card's left edge"
  no_text_in "$shot" $(( left + width - margin )) $(( top + headline - 10 )) \
    $(( margin - 3 )) 20 "$what runs past the card's right edge"
}

# EXTRACT (470 wide, the headline at 70, fitted to 420) and DELETE (410 wide,
# at 122, fitted to 370) of the file in row N.
check_dialogs() {
  local language=$1 row=$2 label=$3 check x y w h
  check=$(nth_widget check- "$row")
  click_widget "$check"
  click_widget a-sel
  wait_widget x-dest
  point_at 1100 700
  settled_window_shot "extract-$label-$language"
  read -r x y w h < <(widget_rect x-dest)
  check_headline "extract-$label-$language" $(( x - 30 )) $(( y - 144 )) 470 70 25 \
    "in $language, the EXTRACT headline of the $label name"
  xdotool key Escape
  wait_widget_gone x-dest
  click_widget a-del
  wait_widget del-cancel
  point_at 1100 700
  settled_window_shot "delete-$label-$language"
  read -r x y w h < <(widget_rect del-cancel)
  check_headline "delete-$label-$language" $(( x - 30 )) $(( y + h + 26 - 330 )) 410 122 20 \
    "in $language, the DELETE headline of the $label name"
  xdotool key Escape
  wait_widget_gone del-cancel
  click_widget "$check"
}

start_window_manager
for language in en ar hi zh; do
  export QUOBRA_GUI_LANG=$language
  printf 'sounds=0\n' >"$QUOBRA_GUI_SETTINGS"
  start_window "$oxtel" "$work/names.qob"
  wait_widget file-list 30
  resize_window 1120 720
  move_to_corner
  point_at 1100 700
  input_caught_up
  check_rows "$language"
  check_dialogs "$language" "$arabic_row" arabic
  check_dialogs "$language" "$hindi_row" hindi
  stop_window
done
echo "long names: cut before the size column and inside the EXTRACT and DELETE cards in four languages"
