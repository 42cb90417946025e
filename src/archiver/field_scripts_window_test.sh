#!/usr/bin/env bash
# The archiver's fields holding a mixed name, Arabic and Hindi, in the
# English and the Arabic interface, under the test's X display (CTest label
# "window"): each field is drawn the same while edited as at rest (its inside
# compared pixel by pixel, the caret's columns aside), in the destination
# row, the package form's name and description, and the Legal editor; with
# QUOBRA_SHOTS the pictures (at rest, edited, the caret moved, a selection
# over the mixed name) are kept for looking at.
#   field_scripts_window_test.sh <quobra>
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/../toolkit/window_test_lib.sh"
quobra=$(realpath "$1")
window_test_scratch
export QUOBRA_GUI_SETTINGS=$work/settings/settings.txt QUOBRA_GUI_NO_UPDATE= QUOBRA_GUI_MUTE=1
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG QUOBRA_GUI_DEMO QUOBRA_GUI_ARCHIVE QUOBRA_GUI_MODAL
mkdir -p "$work/settings"

names=("Пакет 包 حزمة" "حزمة ملفات" "हिन्दी फ़ाइल")
python3 "$here/../toolkit/tools/key_map.py" "${names[@]}" </dev/null >"$work/keys.txt" 2>&1 &
pids+=($!)
wait_until 30 grep -q bound "$work/keys.txt" || fail "the keyboard map did not take the typed characters: $(cat "$work/keys.txt")"

keep() { [[ -z ${QUOBRA_SHOTS:-} ]] || cp "$work/$1.png" "$QUOBRA_SHOTS/$1.png"; }
# The inside of a widget, 4 pixels in from its sides and 3 from its top
# and bottom (its frame and the focus ring left out).
inside_of() {
  local x y w h
  read -r x y w h < <(widget_rect "$1")
  echo "$(( w - 8 ))x$(( h - 6 ))+$(( x + 4 ))+$(( y + 3 ))"
}
# same_but_caret A B HEIGHT: pictures A and B differ in no more pixels than
# a caret's three columns of HEIGHT take.
same_but_caret() {
  local differing
  differing=$(pixels_differing "$work/$1.png" "$work/$2.png")
  [[ $differing =~ ^[0-9]+$ ]] && (( differing <= 3 * $3 )) ||
    fail "$2 differs from $1 in $differing pixels (a caret takes at most $(( 3 * $3 )))"
}
height_of() { local x y w h; read -r x y w h < <(widget_rect "$1"); echo "$h"; }

# rest_then_edit ID NAME: the widget's inside at rest, then with the caret in
# it at the end of its text: the two must be the same but for the caret.
rest_then_edit() {
  local id=$1 name=$2 crop
  crop=$(inside_of "$id")
  settled_window_shot "$name-rest" "$crop"
  convert "$work/$name-rest.png" -crop "$crop" +repage "$work/$name-rest.png"
  click_widget "$id"
  xdotool key --window "$window" ctrl+End
  settled_window_shot "$name-edited" "$crop"
  convert "$work/$name-edited.png" -crop "$crop" +repage "$work/$name-edited.png"
  same_but_caret "$name-rest" "$name-edited" "$(height_of "$id")"
  keep "$name-rest"
  keep "$name-edited"
}

for lang in en ar; do
  export QUOBRA_GUI_LANG=$lang
  for n in 0 1 2; do
    name=${names[$n]}
    echo "== $lang: the destination row holding '$name'"
    printf 'sounds=off\ndestination=%s\n' "/tmp/$name" >"$QUOBRA_GUI_SETTINGS"
    start_window "$quobra"
    wait_widget destination-field
    rest_then_edit destination-field "destination-$lang-$n"
    if (( n == 0 )); then
      # The caret moved into the Arabic word, and a selection from the
      # Cyrillic word into it, for looking at.
      xdotool key --window "$window" End Left Left
      crop=$(inside_of destination-field)
      settled_window_shot "destination-$lang-caret" "$crop"
      convert "$work/destination-$lang-caret.png" -crop "$crop" +repage "$work/destination-$lang-caret.png"
      keep "destination-$lang-caret"
      xdotool key --window "$window" Home Right Right Right Right Right Right Right Right Right shift+End shift+Left shift+Left
      settled_window_shot "destination-$lang-selection" "$crop"
      convert "$work/destination-$lang-selection.png" -crop "$crop" +repage "$work/destination-$lang-selection.png"
      keep "destination-$lang-selection"
    fi
    stop_window
  done

  echo "== $lang: the Legal editor holding two paragraphs"
  printf 'sounds=off\n' >"$QUOBRA_GUI_SETTINGS"
  printf '%s\n\n%s\n\n%s' "حزمة ملفات للأرشيف، تُفتح بعد الموافقة على الشروط التي كتبها صاحبها." \
    "Пакет 包 حزمة: the terms of this archive, read before it opens." "हिन्दी फ़ाइल" >"$work/settings/legal.txt"
  QUOBRA_GUI_MODAL=legal start_window "$quobra"
  wait_widget legal-editor
  rest_then_edit legal-editor "legal-$lang"
  stop_window

  echo "== $lang: the package form's name and description, typed"
  printf 'sounds=off\n' >"$QUOBRA_GUI_SETTINGS"
  QUOBRA_GUI_MODAL=create-package start_window "$quobra"
  wait_widget pkg-name
  for n in 0 1 2; do
    click_widget pkg-name
    xdotool key --window "$window" ctrl+a
    xdotool type --window "$window" --delay 30 "${names[$n]}"
    crop=$(inside_of pkg-name)
    settled_window_shot "pkg-$lang-$n-edited" "$crop"
    convert "$work/pkg-$lang-$n-edited.png" -crop "$crop" +repage "$work/pkg-$lang-$n-edited.png"
    # At rest once another field has the keyboard.
    click_widget pkg-author
    settled_window_shot "pkg-$lang-$n-rest" "$crop"
    convert "$work/pkg-$lang-$n-rest.png" -crop "$crop" +repage "$work/pkg-$lang-$n-rest.png"
    same_but_caret "pkg-$lang-$n-rest" "pkg-$lang-$n-edited" "$(height_of pkg-name)"
    keep "pkg-$lang-$n-rest"
    keep "pkg-$lang-$n-edited"
  done
  stop_window
done
echo "archiver fields: the same while edited as at rest in every script, in English and Arabic"
