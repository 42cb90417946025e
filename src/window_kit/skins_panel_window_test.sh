#!/usr/bin/env bash
# The SKINS panel leaves each window's title bar working (CTest label
# "window"; needs openbox, xdotool and ImageMagick's import):
#   skins_panel_window_test.sh <quobra> <oxtel> [folder for the screenshots]
# In the archiver and in the extractor's start screen, in English and in
# Arabic: with the panel open, the theme button switches to the other
# default skin and the panel stays open, a drag on the top band moves the
# window, and the skins button closes the panel again. The screenshots show
# the panel open, and open after the theme changed.
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../toolkit/window_test_lib.sh"
quobra=$(realpath "$1")
oxtel=$(realpath "$2")
shots=${3:-}
[[ -z $shots ]] || mkdir -p "$shots"
window_test_home
export QUOBRA_GUI_NO_UPDATE= QUOBRA_GUI_MUTE=1
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG QUOBRA_GUI_DEMO QUOBRA_GUI_MODAL QUOBRA_GUI_SKINMENU

start_window_manager

shot() { [[ -z $shots ]] || import -window "$window" "$shots/$1.png"; }
skin_setting_is() { grep -qx "skin=$1" "$QUOBRA_GUI_SETTINGS"; }
position() { xdotool getwindowgeometry "$window" | sed -n 's/ *Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p'; }
# The window manager takes the drag over when the window's message reaches
# it; a motion made before that is seen at the next one, so the pointer is
# nudged while the window's move is waited for.
moved_from() {
  local x y
  read -r x y < <(position)
  (( x != $1 || y != $2 )) && return 0
  xdotool mousemove_relative 1 0
  xdotool mousemove_relative -- -1 0
  return 1
}

placed_at() {
  [[ $(position) == "$1 $2" ]] || { xdotool windowmove "$window" "$1" "$2"; return 1; }
}

# title_bar_works NAME BAND: the panel opened by the skins button; the theme
# button, a drag on the band BAND (pressed 30 points in from its top-left
# corner, clear of the buttons and the panel) and the skins button again,
# each with the panel open.
title_bar_works() {
  local name=$1 band=$2 x y w h x0 y0
  # Away from the screen's edges, which the window manager makes a moved
  # window stick to.
  wait_until 30 placed_at 100 100 || fail "$name: the window did not move to (100, 100)"
  click_widget skins
  wait_widget skin-close
  input_caught_up
  shot "$name-panel"

  click_widget theme
  wait_until 30 skin_setting_is felmora-light || fail "$name: the theme button left $(grep skin= "$QUOBRA_GUI_SETTINGS" || echo no skin setting)"
  widget_shown skin-close || fail "$name: the theme button closed the panel"
  input_caught_up
  shot "$name-panel-bright"

  wait_widget "$band"
  read -r x y w h < <(widget_rect "$band")
  read -r x0 y0 < <(position)
  point_at "$(( x + 30 ))" "$(( y + 30 ))" "$band"
  xdotool mousedown 1
  xdotool mousemove_relative 10 0
  xdotool mousemove_relative 40 30
  wait_until 30 moved_from "$x0" "$y0" || { xdotool mouseup 1; fail "$name: a drag on the top band left the window at $(position)"; }
  xdotool mouseup 1
  widget_shown skin-close || fail "$name: moving the window closed the panel"

  click_widget skins
  wait_widget_gone skin-close
}

for language in en ar; do
  printf 'sounds=off\nskin=felmora\n' >"$QUOBRA_GUI_SETTINGS"
  QUOBRA_GUI_LANG=$language start_window "$quobra"
  title_bar_works "quobra-$language" drag-band
  stop_window

  printf 'sounds=off\nskin=felmora\n' >"$QUOBRA_GUI_SETTINGS"
  QUOBRA_GUI_LANG=$language start_window "$oxtel"
  title_bar_works "oxtel-$language" start-drag
  stop_window
done
echo "skins panel: theme, move and the skins button work with the panel open in both windows"
