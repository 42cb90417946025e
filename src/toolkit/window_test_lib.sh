# What the window tests of both programs share; sourced, not run.
#
# A window started by start_window reports the interaction areas of its
# frames (QUOBRA_AREAS_FILE, written by the toolkit: src/toolkit/area_report.h),
# so tests find what they click by its widget id and wait on what they can
# observe, never on a guessed pixel or a fixed sleep.
#
#   window_test_scratch          `work` (scratch folder) and `pids`; one EXIT trap,
#                                window_test_cleanup, stops every process in
#                                `pids` (last first) and removes `work`
#   window_test_home             window_test_scratch, and HOME, TMPDIR and
#                                QUOBRA_GUI_SETTINGS of the programs in `work`
#   bind_typed_characters TEXT...  a key for every character of the texts,
#                                held while the test runs, so xdotool types
#                                any script as surely as plain letters
#   start_window CMD...          starts a window in the background (its pid in
#                                `pid` and `pids`, its output in `window_log`),
#                                waits until it is shown and has drawn a frame;
#                                sets `window` (X id) and `areas` (its area file)
#   stop_window [STATUS]         SIGTERM to `pid`, waits; fails unless it ends
#                                with STATUS (0)
#   start_window_manager         openbox, once it manages the screen (its pid
#                                joins `pids`)
#   move_to_corner               the window to the screen's top-left corner,
#                                waited for (and sent again until it holds)
#   resize_window W H            the window to W x H, waited for the same way
#   fail MESSAGE                 says MESSAGE, keeps the window's picture and
#                                areas beside the test, ends the test
#   wait_until SECONDS CMD...    polls CMD until it succeeds; false, with a
#                                message on standard error, once SECONDS pass
#                                (so under `set -e` a bare call fails the test)
#   widget_rect ID               prints "X Y W H" of the area in window pixels
#   widget_centre ID             prints "X Y", its centre
#   widget_present ID            true when the window registered the area at all
#                                (covered, clipped away or not)
#   widget_shown ID              true when the area is on the window and takes
#                                the pointer at its centre (nothing covers it)
#   widget_enabled ID            widget_shown, and the area answers clicks
#   wait_widget ID [SECONDS]     waits until widget_shown (30 s unless given)
#   wait_widget_enabled ID [S]   waits until widget_enabled
#   wait_widget_gone ID [S]      waits until the window has no area ID
#   point_at_widget ID           puts the pointer on the area's centre and waits
#                                until a frame gave the pointer to it
#   point_at X Y [ID]            the pointer to window pixels (X, Y), waited for
#                                the same way
#   click_widget ID [--double|--right]
#                                waits until the area is enabled, points at it
#                                and clicks (the one click helper of all tests)
#   double_click_here            a double click where the pointer is
#   click_widget_at ID DX DY     the same at (DX, DY) from the area's top-left
#                                corner, for a test about a place in a widget
#   press_widget ID / release_primary
#                                the primary button down on the area / up
#   scroll_to_widget ID OVER     wheels down over the area OVER until ID is shown
#   input_caught_up              returns once a whole frame has run after every
#                                key and click sent so far (and their actions)
#   nth_widget PREFIX N          the id of the Nth (from 0) shown area whose id
#                                starts with PREFIX (rows of a list: row- 0)
#   window_click X Y             a click at window pixels (X, Y), only where the
#                                test is about that point
#   take_clipboard TEXT          the clipboard holds TEXT once this returns
#                                (served by an xclip of the test's, in `pids`)
#   process_ended PID, stop_process PID [SECONDS]
#   writes_unnamed_in PID FOLDER true while the process holds a file open
#                                below FOLDER that has no name there yet (how
#                                outputs grow until they are whole)
#   window_shot, settled_window_shot, settled_shot_matches, compare_window_shot,
#   matches_reference, region_looks_like, type_and_settle: pictures, below.
#   field_inside, field_shot, same_but_caret, field_alike_across: a text
#                                field drawn the same while edited as at rest,
#                                at the end.
# Every deadline is one only a hang misses (30 s and more): a loaded machine
# makes a test slower, never wrong. How fast a window answers is measured
# in bench/windows, not asserted here.
# A missing reference picture fails its test; QUOBRA_UPDATE_REFERENCES=1 (or a
# test's own --update) writes the references instead.

# How many pixels of two pictures differ by more than 6 %, or the comparison's
# error text. The fuzz covers FreeType and llvmpipe versions moving edge pixels.
pixels_differing() { compare -metric AE -fuzz 6% "$1" "$2" null: 2>&1 || true; }

# matches_reference PICTURE REFERENCE LABEL [PER-MILLE]: says how many pixels
# differ; true when at most PER-MILLE thousandths of them do (10, 1 %, unless
# given).
matches_reference() {
  local picture=$1 reference=$2 label=$3 limit=${4:-10} differing total
  differing=$(pixels_differing "$picture" "$reference")
  total=$(( $(identify -format '%w * %h' "$reference") ))
  echo "$label: $differing of $total pixels differ from the reference"
  [[ $differing =~ ^[0-9]+$ ]] && (( differing * 1000 <= total * limit ))
}

# Where a failing test keeps the window's picture and areas: the folder the
# test was started in (the build tree under CTest), not its scratch folder.
window_test_keep=$PWD

# nanoseconds_of SECONDS: "2", "0.5" or "1.25" as nanoseconds.
nanoseconds_of() {
  local whole=${1%%.*} part=
  [[ $1 == *.* ]] && part=${1#*.}
  part=${part}000000000
  echo $(( 10#${whole:-0} * 1000000000 + 10#${part:0:9} ))
}

# poll_until SECONDS COMMAND...: runs the command every twentieth of a second
# until it succeeds; false when SECONDS passed first.
poll_until() {
  local deadline=$(( $(date +%s%N) + $(nanoseconds_of "$1") )); shift
  until "$@"; do
    (( $(date +%s%N) < deadline )) || return 1
    sleep 0.05
  done
}

# wait_until SECONDS COMMAND...: poll_until that says what it waited for in
# vain. Tests wait on what they expect this way rather than sleeping a guess:
# a loaded machine only makes them slower, never wrong.
wait_until() {
  poll_until "$@" && return 0
  echo "waited $1 s in vain for: ${*:2}" >&2
  return 1
}

# process_ended PID: true once the process has ended (a child not yet
# reaped counts as ended).
process_ended() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null) || return 0
  [[ -z $state || $state == Z* ]]
}

# writes_unnamed_in PID FOLDER: the process has a file open below FOLDER
# whose name is gone or not given yet (the system shows it as "(deleted)").
writes_unnamed_in() {
  local fd target folder
  folder=$(realpath "$2")
  for fd in /proc/"$1"/fd/*; do
    target=$(readlink "$fd" 2>/dev/null) || continue
    [[ $target == "$folder"/*" (deleted)" ]] && return 0
  done
  return 1
}

# stop_process PID [SECONDS]: asks the process to end (SIGTERM) and waits for
# it at most SECONDS (30); false when it did not end cleanly in time, when it
# is killed.
stop_process() {
  local pid=$1 seconds=${2:-30}
  kill -s TERM "$pid" 2>/dev/null || true
  if ! wait_until "$seconds" process_ended "$pid"; then
    kill -s KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    return 1
  fi
  wait "$pid"
}

# The helpers below act on the calling test's variables: `window` (the X
# window id), `work` (its scratch folder), `references` (the folder of kept
# pictures) and `update` ("--update" rewrites the references).

# take_clipboard TEXT: the clipboard holds TEXT, served by an xclip kept in
# the foreground in the background (its pid joins `pids`; it ends when
# another program takes the clipboard), once a read gives TEXT back. An xclip
# left to itself forks and returns before the child it forked has taken the
# clipboard; on a loaded machine the child can take it only after the window
# has copied what the test waits for, which is then lost. Its output is kept
# away from the test's: an owner left behind would hold ctest's pipe open.
take_clipboard() {
  local text=$1
  printf '%s' "$text" | xclip -quiet -selection clipboard >/dev/null 2>&1 &
  pids+=($!)
  clipboard_holds() { [[ $(timeout 2 xclip -o -selection clipboard 2>/dev/null) == "$text" ]]; }
  wait_until 30 clipboard_holds || fail "xclip did not take the clipboard"
}

# window_test_scratch: sets `work` to a scratch folder and `pids` to an empty
# list for the processes the test starts; at exit they are stopped, the last
# started first (SIGTERM, SIGKILL after 30 s), and the folder is removed.
window_test_scratch() {
  work=$(mktemp -d)
  pids=()
  trap window_test_cleanup EXIT
}
# window_test_home: window_test_scratch, then a home, a temporary folder and
# a settings file for the programs in the scratch folder (HOME, TMPDIR and
# QUOBRA_GUI_SETTINGS, exported; the folders made), so that a test neither
# reads nor changes the user's.
window_test_home() {
  window_test_scratch
  export HOME=$work/home TMPDIR=$work/tmp QUOBRA_GUI_SETTINGS=$work/settings.txt
  mkdir -p "$HOME" "$TMPDIR"
}
window_test_cleanup() {
  local i
  for (( i = ${#pids[@]} - 1; i >= 0; i-- )); do
    stop_process "${pids[i]}" 30 2>/dev/null || true
  done
  rm -rf "$work"
}

# fail MESSAGE...: ends the test with MESSAGE; the window's picture, its last
# areas and the end of its output are kept beside the test.
fail() {
  local keep=$window_test_keep/$(basename "$0" .sh)
  echo "FAILED: $*" >&2
  if [[ -n ${window:-} ]] && timeout 10 import -window "$window" "$keep-failed.png" 2>/dev/null; then
    echo "the window as it was: $keep-failed.png" >&2
  fi
  if [[ -n ${areas:-} && -f $areas ]]; then
    cp "$areas" "$keep-areas.txt" && echo "its areas: $keep-areas.txt" >&2
  fi
  if [[ -n ${window_log:-} && -s $window_log ]]; then
    echo "--- the end of its output" >&2
    tail -n 20 "$window_log" >&2
  fi
  exit 1
}

# start_window COMMAND...: starts a window (a program, or `env … program`)
# that reports its areas; waits until it is shown and has drawn a frame. Sets
# `pid`, `window`, `areas` and `window_log`; the pid joins `pids`.
window_count=0
start_window() {
  window_count=$(( window_count + 1 ))
  areas=$work/areas-$window_count.txt
  window_log=$work/window-$window_count.log
  QUOBRA_AREAS_FILE=$areas "$@" </dev/null >"$window_log" 2>&1 &
  pid=$!
  pids+=("$pid")
  window=
  window_shown() {
    process_ended "$pid" && fail "$* ended before it showed a window"
    window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1) || true
    [[ -n $window ]]
  }
  wait_until 60 window_shown || fail "$* (process $pid) showed no window on $DISPLAY (its windows: $(top_level_windows))"
  wait_until 60 test -s "$areas" || fail "$* drew no frame"
}

# The display's named windows with their process ids, for messages.
top_level_windows() {
  local w
  for w in $(xdotool search --name . 2>/dev/null); do
    printf '%s "%s" pid %s, %s; ' "$w" "$(xdotool getwindowname "$w" 2>/dev/null)" \
      "$(xprop -id "$w" _NET_WM_PID 2>/dev/null | sed 's/.*= //')" \
      "$(xwininfo -id "$w" 2>/dev/null | sed -n 's/ *Map State: //p')"
  done
}

# stop_window [STATUS]: SIGTERM to the window of `pid`; fails unless it ends
# within 60 s with STATUS (0 unless given).
stop_window() {
  local want=${1:-0} status=0 p kept=()
  kill -s TERM "$pid" 2>/dev/null || true
  wait_until 60 process_ended "$pid" || fail "the window did not end within 60 s of SIGTERM"
  wait "$pid" || status=$?
  for p in "${pids[@]}"; do [[ $p == "$pid" ]] || kept+=("$p"); done
  pids=("${kept[@]}")
  [[ $status == "$want" ]] || fail "the window ended with status $status, not $want"
}

# start_window_manager: openbox for the tests that move, maximise or stack
# windows; returns once it has taken the screen.
start_window_manager() {
  openbox >/dev/null 2>&1 &
  pids+=($!)
  # The root names the manager's own window, which must still be there: a
  # server kept from an earlier test (-noreset) may name a gone one. The work
  # area comes last in openbox's start, once it manages the screen: a window
  # mapped before that can be left unmapped by it.
  wm_running() {
    local check
    check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # //p')
    [[ -n $check ]] && xprop -id "$check" _NET_WM_NAME >/dev/null 2>&1 &&
      xprop -root _NET_WORKAREA 2>/dev/null | grep -q '= [0-9]'
  }
  wait_until 60 wm_running || fail "openbox did not take the screen"
}

# move_to_corner: moves the window to the screen's top-left corner and waits
# until it is there; a window manager may drop a move that comes while it
# still places a window that grew, so the move is sent again until it holds.
move_to_corner() {
  at_corner() {
    local at
    at=$(xwininfo -id "$window" 2>/dev/null | awk '/Absolute upper-left [XY]:/ { printf "%s ", $4 }')
    [[ $at == "0 0 " ]] || { xdotool windowmove "$window" 0 0; return 1; }
  }
  wait_until 30 at_corner || fail "the window did not move into the screen's corner"
}

# resize_window W H: gives the window the size W x H and waits until it has
# it; sent again until it holds, as a move is.
resize_window() {
  has_size() {
    [[ $(xdotool getwindowgeometry "$window" | sed -n 's/ *Geometry: //p') == "$1x$2" ]] ||
      { xdotool windowsize "$window" "$1" "$2"; return 1; }
  }
  xdotool windowsize "$window" "$1" "$2"
  wait_until 30 has_size "$1" "$2" || fail "the window did not take the size $1 x $2"
}

# ---- Widgets by id, read from the areas the window reported last.

# widget_line ID: the area's line (tab-separated: area ID X Y W H ENABLED
# TOP); of several areas with the id, the last one on top, else the last.
widget_line() {
  [[ -n ${areas:-} && -f $areas ]] || return 1
  awk -F'\t' -v id="$1" '$1 == "area" && $2 == id { last = $0; if ($8 == 1) top = $0 }
    END { if (top != "") print top; else if (last != "") print last; else exit 1 }' "$areas"
}
widget_rect() {
  local line
  line=$(widget_line "$1") || { echo "the window has no widget $1" >&2; return 1; }
  awk -F'\t' '{ print $3, $4, $5, $6 }' <<<"$line"
}
widget_shown() { widget_line "$1" | awk -F'\t' '$5 > 0 && $6 > 0 && $8 == 1 { ok = 1 } END { exit !ok }'; }
widget_enabled() { widget_line "$1" | awk -F'\t' '$5 > 0 && $6 > 0 && $7 == 1 && $8 == 1 { ok = 1 } END { exit !ok }'; }
widget_present() { widget_line "$1" >/dev/null; }
# The ids the window shows, for messages.
widget_ids() { awk -F'\t' '$1 == "area" && $8 == 1 { printf "%s ", $2 }' "$areas" 2>/dev/null; }
report_field() { awk -F'\t' -v key="$1" '$1 == key { print $2; exit }' "$areas" 2>/dev/null; }

wait_widget() {
  wait_until "${2:-30}" widget_shown "$1" || fail "no widget $1 on the window (shown: $(widget_ids))"
}
wait_widget_enabled() {
  wait_until "${2:-30}" widget_enabled "$1" || fail "no enabled widget $1 on the window (shown: $(widget_ids))"
}
wait_widget_gone() {
  local id=$1
  absent() { ! widget_present "$id"; }
  wait_until "${2:-30}" absent || fail "the widget $id stayed on the window"
}

# pointer_seen_at X Y [ID]: the window's last frame saw the pointer at
# (X, Y), and gave it to the area ID when one is named.
pointer_seen_at() {
  awk -F'\t' -v x="$1" -v y="$2" -v id="${3-}" '$1 == "pointer" { at = $2 == x && $3 == y }
    $1 == "hovered" { hovered = $2 } END { exit !(at && (id == "" || hovered == id)) }' "$areas" 2>/dev/null
}

# point_at X Y [ID]: moves the pointer to window pixels (X, Y) and waits
# until a frame saw it there (over ID when named). A pointer already there
# is moved off a pixel and back, so that a frame judges it again.
point_at() {
  local x=$1 y=$2 id=${3-} tries
  for (( tries = 0; tries < 20; tries++ )); do
    xdotool mousemove --window "$window" "$x" "$y"
    poll_until 1.5 pointer_seen_at "$x" "$y" "$id" && return 0
    xdotool mousemove --window "$window" "$(( x + 1 ))" "$y"
    poll_until 1.5 pointer_seen_at "$(( x + 1 ))" "$y" || true
  done
  fail "the pointer at ($x, $y) was not given to ${id:-the window} (hovered: $(report_field hovered))"
}
widget_centre() {
  local x y w h
  read -r x y w h < <(widget_rect "$1") || return 1
  echo "$(( x + w / 2 )) $(( y + h / 2 ))"
}
point_at_widget() {
  local cx cy
  wait_widget "$1"
  read -r cx cy < <(widget_centre "$1")
  point_at "$cx" "$cy" "$1"
}

# clicks_taken COUNT CMD...: runs CMD, which clicks through the X server,
# and waits until frames of the window took COUNT more clicks.
clicks_taken() {
  local before count=$1
  shift
  before=$(report_field clicks)
  "$@"
  clicks_past() { [[ $(report_field clicks) -ge $(( before + count )) ]]; }
  wait_until 30 clicks_past || fail "the window took no click (hovered: $(report_field hovered))"
}
# clicked_primary BUTTON...: a click where the pointer is, waited for.
clicked_primary() { clicks_taken 1 xdotool click "$@"; }

# double_click_here: two primary clicks where the pointer is, 60 ms apart.
# The window gives every press and release a frame of its own and times
# them by the X server's clock, so a busy window still sees a double click.
double_click_here() { clicks_taken 2 xdotool click --repeat 2 --delay 60 1; }

# click_widget ID [--double|--right]: waits until the area is enabled and on
# top, points at its centre and clicks; returns once a frame took the click.
click_widget() {
  local id=$1
  wait_widget_enabled "$id"
  point_at_widget "$id"
  case ${2-} in
    --double) double_click_here ;;
    --right) xdotool click 3 ;;
    *) clicked_primary 1 ;;
  esac
}

# click_widget_at ID DX DY: a primary click at (DX, DY) from the area's
# top-left corner.
click_widget_at() {
  local x y w h
  wait_widget_enabled "$1"
  read -r x y w h < <(widget_rect "$1")
  point_at "$(( x + $2 ))" "$(( y + $3 ))" "$1"
  clicked_primary 1
}

# press_widget ID: the primary button goes down on the area's centre (a drag
# follows with xdotool mousemove_relative, then release_primary).
press_widget() {
  local before
  point_at_widget "$1"
  before=$(report_field presses)
  xdotool mousedown 1
  presses_past() { [[ $(report_field presses) -gt $before ]]; }
  wait_until 30 presses_past || fail "the window took no press on $1"
}
release_primary() { xdotool mouseup 1; }

# scroll_to_widget ID OVER: with the pointer on the area OVER (a scrolled
# form or list), turns the wheel down a notch at a time until the area ID is
# shown, at most 40 notches. Each notch is waited for, so that a slow frame
# does not take several at once and scroll past the area.
scroll_to_widget() {
  local id=$1 over=$2 notches
  point_at_widget "$over"
  for (( notches = 0; notches < 40; notches++ )); do
    poll_until 1 widget_shown "$id" && return 0
    xdotool click 5
    input_caught_up
  done
  fail "$id was not shown after 40 notches of the wheel over $over"
}

# input_caught_up: the pointer goes a pixel aside and back, each move
# waited for. Input reaches the window in order, so the frame that sees the
# second move comes after the one that took every key sent before, and after
# the actions that frame asked for.
input_caught_up() {
  local x y X Y SCREEN WINDOW wx wy
  # Where the pointer really is, not where the last frame saw it: a motion
  # the window has not drawn yet would otherwise be undone here.
  eval "$(xdotool getmouselocation --shell)"
  read -r wx wy < <(xwininfo -id "$window" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 } END { print x, y }')
  x=$(( X - wx )) y=$(( Y - wy ))
  if (( x < 0 || y < 0 )); then
    IFS=$'\t' read -r _ x y < <(grep '^pointer' "$areas")
    [[ -n $x ]] || { x=1; y=1; }
  fi
  point_at "$(( x + 1 ))" "$y"
  point_at "$x" "$y"
}

# nth_widget PREFIX N: the id of the Nth shown area whose id starts with
# PREFIX, in the order the window registered them; false when there is none.
nth_widget() {
  awk -F'\t' -v prefix="$1" -v n="$2" '$1 == "area" && $8 == 1 && index($2, prefix) == 1 {
      if (seen++ == n) { print $2; found = 1; exit } } END { exit !found }' "$areas"
}

# window_click X Y: a primary click at window pixels, for a test about that
# point; anything with an id takes click_widget.
window_click() {
  point_at "$1" "$2"
  clicked_primary 1
}

# region_looks_like NAME SECONDS [-- COMMAND...]: runs COMMAND, then prints the
# milliseconds until the window's region (region_x, region_y, region_w,
# region_h) looks like the kept picture NAME.png, read from the X server's
# pixels by `probe` (region_probe.py); false, with the window kept beside the
# test, when SECONDS pass first. With --update it runs COMMAND, waits
# `keep_after` seconds (1.2 unless set) and keeps the region as that picture.
region_looks_like() {
  local name=$1 seconds=$2 picture=$references/$1.png
  if updating_references; then
    [[ ${3:-} != -- ]] || "${@:4}"
    sleep "${keep_after:-1.2}"
    import -window "$window" "$work/shot.png"
    convert "$work/shot.png" -crop "${region_w}x${region_h}+${region_x}+${region_y}" +repage "$picture"
    echo 0
    return
  fi
  convert "$picture" ppm:"$work/picture.ppm"
  python3 "$probe" "$window" "$region_x" "$region_y" "$region_w" "$region_h" "like=$work/picture.ppm" "$seconds" \
    "${@:3}" || {
    import -window "$window" "$window_test_keep/$name-failed.png" 2>/dev/null || true
    echo "$name not shown within $seconds s (window kept in $window_test_keep/$name-failed.png)" >&2
    return 1; }
}

# window_shot NAME: the window's picture as $work/NAME.png, also copied to
# $QUOBRA_SHOTS when that is set.
window_shot() {
  import -window "$window" "$work/$1.png"
  if [[ -n ${QUOBRA_SHOTS:-} ]]; then mkdir -p "$QUOBRA_SHOTS" && cp "$work/$1.png" "$QUOBRA_SHOTS/"; fi
}

# settled_window_shot NAME [CROP]: like window_shot, once two pictures in a
# row are equal, so that it shows what the window settled on (a face loaded
# on demand, the frames still owed for the last keys); with CROP (an
# ImageMagick geometry, WxH+X+Y) only that part is compared, for windows
# with moving scenery. After 30 s the last picture, whatever it holds.
settled_window_shot() {
  local name=$1 crop=${2:-} deadline previous=
  deadline=$(( $(date +%s%N) + 30000000000 ))
  while :; do
    import -window "$window" "$work/$name.png"
    if [[ -n $crop ]]; then
      convert "$work/$name.png" -crop "$crop" +repage "$work/$name-part.png"
    else
      cp "$work/$name.png" "$work/$name-part.png"
    fi
    if [[ -n $previous && $(pixels_differing "$work/$name-part.png" "$work/$name-previous.png") == 0 ]]; then break; fi
    (( $(date +%s%N) < deadline )) || break
    mv "$work/$name-part.png" "$work/$name-previous.png"
    previous=1
    sleep 0.1
  done
  rm -f "$work/$name-part.png" "$work/$name-previous.png"
  if [[ -n ${QUOBRA_SHOTS:-} ]]; then mkdir -p "$QUOBRA_SHOTS" && cp "$work/$name.png" "$QUOBRA_SHOTS/"; fi
}

# updating_references: the test writes its reference pictures instead of
# comparing with them (QUOBRA_UPDATE_REFERENCES=1, or the test's --update).
updating_references() { [[ ${update:-} == --update || ${QUOBRA_UPDATE_REFERENCES:-} == 1 ]]; }

# compare_window_shot NAME: $work/NAME.png against its reference; a missing
# reference or a picture that differs is kept beside the test and ends it.
compare_window_shot() {
  local name=$1 kept=$window_test_keep/$1-failed.png
  if updating_references; then cp "$work/$name.png" "$references/$name.png"; return; fi
  if [[ ! -f $references/$name.png ]]; then
    cp "$work/$name.png" "$kept"
    fail "no reference picture $references/$name.png (the window's is in $kept; QUOBRA_UPDATE_REFERENCES=1 writes the references)"
  fi
  matches_reference "$work/$name.png" "$references/$name.png" "$name" || {
    cp "$work/$name.png" "$kept"; echo "kept in $kept"; exit 1; }
}

# settled_shot_matches NAME [CROP]: the window's picture (cut to CROP) taken
# until it matches its kept reference, for at most 30 s, then compared as
# compare_window_shot does; a window still drawing (a face loaded on demand)
# only makes it wait. With --update, the settled picture becomes the
# reference.
settled_shot_matches() {
  local name=$1 crop=${2:-} deadline
  deadline=$(( $(date +%s%N) + 30000000000 ))
  while :; do
    if updating_references; then settled_window_shot "$name" "$crop"; else window_shot "$name"; fi
    if [[ -n $crop ]]; then convert "$work/$name.png" -crop "$crop" +repage "$work/$name.png"; fi
    ! updating_references && [[ -f $references/$name.png ]] || break
    (( $(date +%s%N) < deadline )) || break
    matches_reference "$work/$name.png" "$references/$name.png" "$name" >/dev/null && break
    sleep 0.1
  done
  if [[ -n ${QUOBRA_SHOTS:-} ]]; then cp "$work/$name.png" "$QUOBRA_SHOTS/"; fi
  compare_window_shot "$name"
}

# type_and_settle CROP TEXT: types TEXT into $window 5 ms a key, then reads
# the window's CROP (WxH+X+Y) straight from the X server until it has not
# changed for a second, and says how long after the last key its last change
# came (only reported: how fast is a figure for a benchmark); false
# when the field still changed 60 s after the last key.
type_and_settle() {
  local crop=$1 text=$2 w h x y ms
  IFS='x+' read -r w h x y <<<"$crop"
  ms=$(python3 "$(dirname "${BASH_SOURCE[0]}")/tools/region_probe.py" "$window" "$x" "$y" "$w" "$h" settled 60 -- \
    xdotool type --window "$window" --delay 5 "$text") || { echo "the field still changed 60 s after the last key"; return 1; }
  echo "the last key on screen after $ms ms"
}

# bind_typed_characters TEXT...: gives every character of the texts a key of
# its own for as long as the test runs (tools/key_map.py), so that xdotool
# types Arabic or Hindi as fast and as surely as plain letters.
bind_typed_characters() {
  python3 "$(dirname "${BASH_SOURCE[0]}")/tools/key_map.py" "$@" </dev/null >"$work/keys.txt" 2>&1 &
  pids+=($!)
  wait_until 30 grep -q bound "$work/keys.txt" || fail "the keyboard map did not take the typed characters: $(cat "$work/keys.txt")"
}

# ---- A text field drawn the same while edited as at rest: the text stands
# where it stood, in the same shapes, whether the field has the keyboard or
# not; only the caret may tell them apart.

# field_inside ID [LEFT [RIGHT]]: the crop (WxH+X+Y) of the area's inside,
# LEFT pixels (4 unless given) in from its left side, RIGHT (LEFT unless
# given) from its right and 3 from its top and bottom: its frame and focus
# ring, which show the focus by design, left out, and with wider insets a
# rounded border's corners or an icon at an end of the field too.
field_inside() {
  local x y w h left=${2:-4} right=${3:-${2:-4}}
  read -r x y w h < <(widget_rect "$1")
  echo "$(( w - left - right ))x$(( h - 6 ))+$(( x + left ))+$(( y + 3 ))"
}

# field_shot NAME CROP: the window's CROP once it settled (settled_window_shot),
# as $work/NAME.png, also copied to $QUOBRA_SHOTS when that is set.
field_shot() {
  settled_window_shot "$1" "$2"
  convert "$work/$1.png" -crop "$2" +repage "$work/$1.png"
  if [[ -n ${QUOBRA_SHOTS:-} ]]; then cp "$work/$1.png" "$QUOBRA_SHOTS/"; fi
}

# same_but_caret FIRST SECOND HEIGHT: fails the test unless the pictures
# $work/FIRST.png and $work/SECOND.png differ in no more pixels than a
# caret's three columns of HEIGHT take.
same_but_caret() {
  local differing
  differing=$(pixels_differing "$work/$1.png" "$work/$2.png")
  [[ $differing =~ ^[0-9]+$ ]] && (( differing <= 3 * $3 )) ||
    fail "$2 differs from $1 in $differing pixels (a caret takes at most $(( 3 * $3 )))"
}

# field_alike_across ID CROP FIRST SECOND COMMAND...: the field ID's CROP
# (field_inside) pictured as FIRST once a frame ran after the keys and
# clicks sent so far (input_caught_up), then COMMAND run, which gives the
# field the keyboard or takes it away, and waited for the same way, then
# pictured as SECOND; fails the test unless the two differ only by a caret
# as high as the field, and by one at all (the caret does not blink, so
# pictures equal to the pixel say the keyboard neither came nor went).
field_alike_across() {
  local id=$1 crop=$2 first=$3 second=$4 x y w h
  shift 4
  input_caught_up
  field_shot "$first" "$crop"
  "$@"
  input_caught_up
  field_shot "$second" "$crop"
  read -r x y w h < <(widget_rect "$id")
  same_but_caret "$first" "$second" "$h"
  [[ $(pixels_differing "$work/$first.png" "$work/$second.png") != 0 ]] ||
    fail "$second is $first to the pixel: no caret came or went, so $id's keyboard did not change"
}
