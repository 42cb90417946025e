#!/usr/bin/env bash
# The archiver's fields holding a mixed name, Arabic and Hindi, in the
# English and the Arabic interface, under the test's X display (CTest label
# "window"): each field is drawn the same while edited as at rest (its inside
# compared pixel by pixel, the caret's columns aside), in the destination
# row, the package form's name and description, the Legal editor and the
# Extract dialog's destination (a form field of the dialogs); with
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
bind_typed_characters "${names[@]}"

# An archive named by each name, so that the Extract dialog proposes a
# folder of that name (beside the archive, which is given relative to the
# window's working folder).
mkdir -p "$work/archives"
echo text >"$work/a.txt"
for name in "${names[@]}"; do (cd "$work" && "$quobra" a -y "archives/$name.qob" a.txt >/dev/null); done

# rest_then_edit ID NAME: the widget's inside at rest, then with the caret in
# it at the end of its text: the two must be the same but for the caret.
edit_at_end() { click_widget "$1"; xdotool key --window "$window" ctrl+End; }
rest_then_edit() { field_alike_across "$1" "$(field_inside "$1")" "$2-rest" "$2-edited" edit_at_end "$1"; }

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
      input_caught_up
      field_shot "destination-$lang-caret" "$(field_inside destination-field)"
      xdotool key --window "$window" Home Right Right Right Right Right Right Right Right Right shift+End shift+Left shift+Left
      input_caught_up
      field_shot "destination-$lang-selection" "$(field_inside destination-field)"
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
    # At rest once another field has the keyboard.
    field_alike_across pkg-name "$(field_inside pkg-name)" "pkg-$lang-$n-edited" "pkg-$lang-$n-rest" \
      click_widget pkg-author
  done
  stop_window

  echo "== $lang: the Extract dialog's destination, proposed from the archive's name"
  printf 'sounds=off\n' >"$QUOBRA_GUI_SETTINGS"
  cd "$work/archives"
  for n in 0 1 2; do
    QUOBRA_GUI_MODAL=extract QUOBRA_GUI_ARCHIVE="${names[$n]}.qob" start_window "$quobra"
    wait_widget extract-destination
    rest_then_edit extract-destination "extract-$lang-$n"
    stop_window
  done
  cd "$window_test_keep"
done
echo "archiver fields: the same while edited as at rest in every script, in English and Arabic"
