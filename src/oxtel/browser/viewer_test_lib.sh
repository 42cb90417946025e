# What the file viewer's window tests share; sourced after the window test
# library, with a viewer shown in `window`.
#
#   measure_area              area_top, area_left, area_right: the text area
#                             from the viewer's find field and close button
#   ink_of PICTURE ROW        "left right" of what row ROW draws right of the
#                             line numbers, in window pixels (nothing: empty)
#   row_reads PICTURE ROW SIDE  fails unless the row's ink stands against the
#                             right of the text area (right) or starts at its
#                             left (left)
#   changed_in_row A B ROW    "left right" of the pixels of row ROW that differ
#                             between pictures A and B (nothing: none)
#   wheel_until_still BUTTON NAME  tilts or turns the wheel (X button 6 left,
#                             7 right) over the text until the picture holds
#                             still; that picture is NAME

# The text area: it starts 46 pixels below the find field's top and 8 more
# inside its frame, at the field's left; its frame ends 4 pixels left of the
# close button's right, and the text the scroll rail's 16 before that.
area_top= area_left= area_right=
measure_area() {
  local x y w h cx cy cw ch
  read -r x y w h < <(widget_rect v-find)
  read -r cx cy cw ch < <(widget_rect view-close)
  area_top=$(( y + 54 )) area_left=$x area_right=$(( cx + cw - 4 - 16 ))
}

ink_of() {
  local top=$(( area_top + 19 * $2 )) from=$(( area_left + 60 ))
  convert "$work/$1.png" -crop "$(( area_right - from ))x17+$from+$top" +repage -fuzz 25% -trim \
    -format '%X %w %h\n' info: 2>/dev/null | awk -v from="$from" '$3 > 1 { x = $1 + 0; print from + x, from + x + $2 }'
}

row_reads() {
  local left right
  read -r left right < <(ink_of "$1" "$2") || fail "$1: row $2 shows nothing"
  case $3 in
    right) (( area_right - right < 30 && left - area_left > 100 )) ||
             fail "$1: row $2 is drawn from $left to $right, not against the right edge at $area_right" ;;
    left) (( left - area_left < 100 )) || fail "$1: row $2 starts at $left, not at the left of the text area ($area_left)" ;;
  esac
}

changed_in_row() {
  local top=$(( area_top + 19 * $3 )) crop
  crop="$(( area_right - area_left ))x17+$area_left+$top"
  convert \( "$work/$1.png" -crop "$crop" +repage \) \( "$work/$2.png" -crop "$crop" +repage \) \
    -compose difference -composite -threshold 5% -trim -format '%X %w %h\n' info: 2>/dev/null |
    awk -v from="$area_left" '$3 > 1 { x = $1 + 0; print from + x, from + x + $2 }'
}

wheel_until_still() {
  local x y w h round
  read -r x y w h < <(widget_rect v-find)
  point_at $(( x + 400 )) $(( y + 250 ))
  for round in $(seq 1 40); do
    import -window "$window" "$work/$2.png"
    xdotool click --repeat 20 --delay 5 "$1"
    input_caught_up
    import -window "$window" "$work/$2-next.png"
    if [[ $(pixels_differing "$work/$2.png" "$work/$2-next.png") == 0 ]]; then
      [[ -z ${QUOBRA_SHOTS:-} ]] || cp "$work/$2.png" "$QUOBRA_SHOTS/"
      return 0
    fi
  done
  fail "the text still moved after 800 turns of wheel button $1"
}
