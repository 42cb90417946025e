# What the extractor's text-field window tests share; sourced after
# src/toolkit/window_test_lib.sh, not run. They act on the test's `window`
# and need a window manager (start_window_manager) to place the window.
#
#   start_browser ARCHIVE   the browser on ARCHIVE, its window at (0, 0),
#                           1120 x 720, once its search field stands where it
#                           stays (`search_crop`, its crop_of)
#   crop_of ID              the area's part of the picture, a pixel around it
#   key KEY...              keys to the window, whatever modifiers are held
#   clipboard               the clipboard's text, or nothing
#   field_text_is TEXT      the focused field's whole text (Ctrl+A, Ctrl+C)
#                           is TEXT within 30 s; the field's text is left
#                           selected

crop_of() {
  local x y w h
  read -r x y w h < <(widget_rect "$1")
  echo "$(( w + 4 ))x$(( h + 2 ))+$(( x - 3 ))+$(( y - 1 ))"
}
start_browser() {
  start_window "$oxtel" "$1"
  wait_until 30 place_window ||
    fail "the window did not take 1120 x 720 at (0, 0): $(xdotool getwindowgeometry "$window" | tr '\n' ' ')"
  # Its screen laid out again at that size: the search field's place settled.
  input_caught_up
  wait_widget search
  search_crop=$(crop_of search)
  settled_window_shot placed "$search_crop"
}
# True once the window stands at (0, 0), 1120 x 720; else asks for that
# again (the program fits its window to its screen when it starts, which
# may come after the first request).
place_window() {
  local geometry
  geometry=$(xdotool getwindowgeometry "$window" 2>/dev/null) || return 1
  [[ $geometry == *"Position: 0,0 "* && $geometry == *"Geometry: 1120x720"* ]] && return 0
  xdotool windowsize "$window" 1120 720
  move_to_corner
  return 1
}
key() { xdotool key --clearmodifiers --window "$window" "$@"; }
clipboard() { timeout 2 xclip -o -selection clipboard 2>/dev/null || true; }
clipboard_is() { [[ $(clipboard) == "$1" ]]; }
field_text_is() {
  printf '' | xclip -selection clipboard
  key ctrl+a ctrl+c
  wait_until 30 clipboard_is "$1"
}
