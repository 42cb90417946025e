#!/usr/bin/env bash
# The extractor's text fields holding a mixed name, Arabic and Hindi, in the
# English and the Arabic interface, under the test's X display (CTest label
# "window"): the browser's search and EXTRACT's destination (a skinned
# field) are each drawn the same while edited as at rest (their inside
# compared pixel by pixel, the caret's columns aside), and the breadcrumb's
# crumb of the archive holds its name beside the search's caption. With QUOBRA_SHOTS the
# pictures (edited, at rest, the caret moved inside the mixed name, a
# selection over it) are kept for looking at.
#   oxtel_field_scripts_window_test.sh <oxtel> <quobra>
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/../toolkit/window_test_lib.sh"
source "$here/text_field_helpers.sh"
oxtel=$(realpath "$1")
quobra=$(realpath "$2")
window_test_home
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG QUOBRA_GUI_MODAL
printf 'sounds=0\n' >"$QUOBRA_GUI_SETTINGS"

names=("Пакет 包 حزمة" "حزمة ملفات" "हिन्दी फ़ाइल")
# An archive named by each name, holding a file of that name: the search
# for the name finds it, and EXTRACT proposes a folder of the name (beside
# the archive, which is given relative to the window's working folder).
mkdir -p "$work/archives"
for name in "${names[@]}"; do
  mkdir -p "$work/tree/$name"
  echo text >"$work/tree/$name/$name.txt"
  (cd "$work/tree/$name" && "$quobra" a -y "$work/archives/$name.qob" "$name.txt" >/dev/null)
done
bind_typed_characters "${names[@]}"
start_window_manager

# The skinned fields' insides keep 8 pixels from their sides, clear of the
# rounded border, which shows the focus; the search keeps 30 from its right
# end, where its magnifier lights while it has the keyboard.
edit_at_end() { click_widget "$1"; key End; }
# While a search runs, its caption follows the archive's crumb in the
# breadcrumb: the crumb must hold its name as drawn (a shaped script is
# drawn larger than plain text), so that no ink crosses the crumb's end.
crumb_holds_its_name() {
  local x y w h spread
  read -r x y w h < <(widget_rect crumb-0)
  settled_window_shot crumbs "${w}x${h}+${x}+${y}"
  spread=$(convert "$work/crumbs.png" -crop "6x$(( h - 4 ))+$(( x + w - 3 ))+$(( y + 2 ))" +repage -colorspace gray \
    -format '%[fx:round((maxima - minima) * 255)]' info:)
  (( spread < 24 )) || fail "the crumb of '$name' ends inside its drawn name (a contrast of $spread at its end)"
}
cd "$work/archives"
for lang in en ar; do
  export QUOBRA_GUI_LANG=$lang
  for n in 0 1 2; do
    name=${names[$n]}
    echo "== $lang: the search and EXTRACT's destination holding '$name'"
    start_browser "$name.qob"
    key ctrl+f
    xdotool type --window "$window" --delay 20 "$name"
    field_text_is "$name" || fail "the search '$name' arrived as '$(clipboard)'"
    key End
    input_caught_up
    crumb_holds_its_name
    # At rest once Down took the keyboard to the list of what it found.
    field_alike_across search "$(field_inside search 8 30)" "search-$lang-$n-edited" "search-$lang-$n-rest" key Down

    # The action bar's first button, "Extract all", opens EXTRACT.
    click_widget a-all
    wait_widget x-dest
    field_alike_across x-dest "$(field_inside x-dest 8)" "x-dest-$lang-$n-rest" "x-dest-$lang-$n-edited" \
      edit_at_end x-dest
    if (( n == 0 )); then
      # The caret moved into the Arabic word, and a selection from inside
      # the Cyrillic word into the Arabic one (two pieces on the screen),
      # for looking at.
      key Left Left
      input_caught_up
      field_shot "x-dest-$lang-caret" "$(field_inside x-dest 8)"
      key Home Right Right Right shift+End shift+Left shift+Left
      input_caught_up
      field_shot "x-dest-$lang-selection" "$(field_inside x-dest 8)"
    fi
    stop_window
  done
done
cd "$window_test_keep"
echo "extractor fields: the same while edited as at rest in every script, in English and Arabic"
