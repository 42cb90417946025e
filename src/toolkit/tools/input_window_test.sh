#!/usr/bin/env bash
# Window test of the toolkit's input through toolkit-input-probe: which area
# takes each click, double click, right click, drag, key and drop, read from
# the probe's log. Runs on a virtual display of its own with openbox as the
# window manager (window moves, maximise and minimise need one), so that the
# other window tests keep a display without a window manager.
#   input_window_test.sh <toolkit-input-probe> <xdnd-send>
set -euo pipefail
probe=$(realpath "$1")
sender=$(realpath "$2")
if [[ -z ${QUOBRA_INPUT_TEST_INNER:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24 -noreset" env QUOBRA_INPUT_TEST_INNER=1 "$0" "$@"
fi

source "$(dirname "$(realpath "$0")")/../window_test_lib.sh"
window_test_scratch
log=$work/probe.log
probe_fail() {
  echo "--- probe log" >&2; cat "$log" >&2
  fail "$@"
}

# Waits (at most 10 s) until a line of the log after line $mark matches the
# extended regular expression.
mark=0
logged_since_mark() { tail -n +$((mark + 1)) "$log" | grep -Eq -- "$1"; }
wait_for() { wait_until 30 logged_since_mark "$1" || probe_fail "no line matching '$1'"; }
new_lines() { tail -n +$((mark + 1)) "$log"; }
set_mark() { mark=$(wc -l <"$log"); }

start_window_manager
start_window "$probe"
wid=$window
log=$window_log
wait_for '^ready$'
grep -q '^monitor 1280x800$' "$log" || probe_fail "the monitor's work area is not 1280 x 800"

echo "== the areas the window reports, in window pixels"
# b's centre lies under the popup's layer: b is not on top there.
wait_widget a
while read -r id want; do
  [[ $(widget_line "$id" | cut -f2-) == "$id"$'\t'"$want" ]] ||
    probe_fail "the area $id is reported as '$(widget_line "$id")', not '$want'"
done <<'TABLE'
a 20	60	120	60	1	1
b 100	80	120	60	1	0
popup 150	100	80	50	1	1
band 0	0	420	40	1	1
TABLE
# Hover is judged on the previous frame's areas: the pointer goes there
# first, and a frame has seen it there before the click.
at() { point_at "$1" "$2"; }
echo "== clicks on overlapping areas"
while read -r x y want; do
  set_mark; at "$x" "$y"; xdotool click 1
  wait_for "^click "
  got=$(new_lines | grep -E '^click ' | head -1)
  [[ $got == "click $want" ]] || probe_fail "a click at ($x, $y) went to '$got', not $want"
done <<'TABLE'
60 80 a
120 100 b
180 120 popup
300 250 backdrop
TABLE

echo "== double and right clicks"
set_mark; at 60 80; double_click_here
wait_for '^double a$'
[[ $(new_lines | grep -c '^click a$') == 1 ]] || probe_fail "a double click is not one click and one double"
# Clicks further apart than the double-click time are two clicks.
set_mark; clicks_taken 2 xdotool click --repeat 2 --delay 450 1
[[ $(new_lines | grep -c '^click a$') == 2 ]] && ! logged_since_mark '^double ' ||
  probe_fail "two clicks 450 ms apart were not two single clicks"
set_mark; xdotool click 3
wait_for '^right a$'

echo "== keys with modifiers, in order"
set_mark; at 300 250
xdotool key ctrl+shift+e F3 Delete alt+Left Page_Down Escape
wait_for '^key Escape$'
[[ $(new_lines | grep '^key ' | tr '\n' '|') == 'key Ctrl+Shift+E|key F3|key Delete|key Alt+Left|key PageDown|key Escape|' ]] ||
  probe_fail "keys out of order: $(new_lines | grep '^key ' | tr '\n' ' ')"

echo "== a focused text edit keeps its typing; Escape and shortcuts still reach the window"
set_mark; at 300 70; xdotool click 1
wait_for '^focus edit$'
xdotool type --delay 40 'hello'
xdotool key ctrl+e
wait_for '^key Ctrl\+E$'
xdotool key Escape
wait_for '^key Escape$'
wait_for '^focus-lost edit$'
new_lines | grep -q '^edit hello$' || probe_fail "the edit did not get the typing"
if new_lines | grep -Eq '^key [HELO]$'; then probe_fail "typed letters reached the window as keys"; fi

echo "== focus asked for by the program selects the text, so typing replaces it"
set_mark; at 300 250; xdotool key F7
wait_for '^focus edit$'
xdotool type --delay 40 'x'
wait_for '^edit x$'
xdotool key Escape
wait_for '^focus-lost edit$'

echo "== the masked edit; its text never reaches the log"
set_mark; at 300 110; xdotool click 1
wait_for '^focus secret$'
xdotool type --delay 40 'hunter2'
xdotool key Return
wait_for '^submit secret$'
new_lines | grep -q '^secret 7 bytes$' || probe_fail "the secret edit did not take 7 bytes"
if grep -q hunter2 "$log" "$areas"; then probe_fail "the secret was printed"; fi

echo "== copy"
set_mark; at 300 250; xdotool key ctrl+c
wait_for '^copied$'
[[ $(xclip -o -selection clipboard) == "quobra probe copy" ]] || probe_fail "the clipboard holds '$(xclip -o -selection clipboard)'"

echo "== wheel over the scroll area"
set_mark; at 100 200; xdotool click 5 click 5 click 5
wait_for '^scroll list 120$'

echo "== a drag on the band moves the window"
# The window manager takes the drag over when the window's message reaches
# it; a motion made before that (a busy machine) is not seen by it, and the
# window follows at the next one, as it does for a user whose drag goes on.
# So the pointer is nudged a pixel there and back while the first follow is
# waited for.
with_nudges() {
  "$@" && return 0
  xdotool mousemove_relative 1 0
  xdotool mousemove_relative -- -1 0
  return 1
}
position() { xdotool getwindowgeometry "$wid" | sed -n 's/ *Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p'; }
moved_by() { local x y; read -r x y < <(position); [[ $x == $((x0 + $1)) && $y == $((y0 + $2)) ]]; }
read -r x0 y0 < <(position)
set_mark; press_widget band
# A press alone is no drag: the pointer has to move past the threshold.
xdotool mousemove_relative 4 0
input_caught_up
if logged_since_mark '^drag band$'; then probe_fail "a move of 4 pixels started a drag"; fi
xdotool mousemove_relative 6 0
wait_for '^drag band$'
# The window manager moves the window with each motion; each is waited for.
# The move is measured from the press, so the 10 pixels travelled before the
# drag began are made up at the first motion: the grabbed spot stays under
# the pointer.
xdotool mousemove_relative 40 30
wait_until 30 with_nudges moved_by 50 30 || probe_fail "the window did not follow the first motion: $(position)"
xdotool mousemove_relative 40 30
wait_until 30 moved_by 90 60 || probe_fail "the window did not follow the second motion: $(position)"
xdotool mouseup 1
wait_until 30 moved_by 90 60 || probe_fail "the window went from ($x0, $y0) to ($(position)), not by (90, 60)"
set_mark; at 60 80; xdotool click 1
wait_for '^click a$'  # the pointer is ours again after the move

echo "== a drag on the grip resizes from the bottom-right corner"
size() { xdotool getwindowgeometry "$wid" | sed -n 's/ *Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p'; }
grown_by() { local w h; read -r w h < <(size); [[ $w == $((w0 + $1)) && $h == $((h0 + $2)) ]]; }
read -r w0 h0 < <(size)
set_mark; press_widget grip
xdotool mousemove_relative 8 0
wait_for '^drag grip$'
read -r w0 h0 < <(size)
xdotool mousemove_relative 20 15
wait_until 30 with_nudges grown_by 20 15 || probe_fail "the window did not follow the first motion: $(size)"
xdotool mousemove_relative 20 15
wait_until 30 grown_by 40 30 || probe_fail "the window did not follow the second motion: $(size)"
xdotool mouseup 1
wait_until 30 grown_by 40 30 || probe_fail "the window went from ${w0}x$h0 to $(size), not by 40 x 30"

echo "== maximise and back"
state() { xprop -id "$wid" _NET_WM_STATE; }
set_mark; xdotool key F5
wait_for '^maximised 1$'
state | grep -q _NET_WM_STATE_MAXIMIZED_VERT && state | grep -q _NET_WM_STATE_MAXIMIZED_HORZ ||
  probe_fail "not maximised: $(state)"
set_mark; xdotool key F5
wait_for '^maximised 0$'
if state | grep -q MAXIMIZED; then probe_fail "still maximised: $(state)"; fi

echo "== the outer corner moves where it is sent"
set_mark; xdotool key F8
wait_for '^outer 100,80 '

echo "== a zoom of 1.5 scales points, pointer included"
set_mark; at 300 250; xdotool key F10
wait_for '^ppp 1.50$'
zoomed() { [[ $(widget_rect a) == "30 90 180 90" ]]; }
wait_until 30 zoomed || probe_fail "at a zoom of 1.5 the area a is reported at $(widget_rect a)"
set_mark; at 100 105; xdotool click 1  # (66, 70) in points: a alone
wait_for '^click a$'
set_mark; xdotool key F10
wait_for '^ppp 1.00$'

echo "== the inner size is set"
set_mark; xdotool key F9
sized() { [[ $(size) == "500 400" ]]; }
wait_until 30 sized || probe_fail "the inner size is $(size), not 500 400"

echo "== a drag source gone before the answer reached it ends nothing"
# The answer to its position goes to a window that no longer exists; the
# server's error for it must not end the window, which goes on taking clicks.
set_mark
"$sender" --window "$wid" --at 100,100 --gone "$work/gone.txt" || probe_fail "the vanishing sender failed"
at 60 80; xdotool click 1
wait_for '^click a$'

echo "== two files hover, then drop, in order"
touch "$work/a b.txt" "$work/c#1.txt"
mkfifo "$work/hold"
set_mark
"$sender" --window "$wid" --at 100,100 --hover-only --hold "$work/a b.txt" "$work/c#1.txt" <"$work/hold" &
hover_pid=$!
pids+=("$hover_pid")
exec 7>"$work/hold"
wait_for "^hover 110,110 $work/a b.txt $work/c#1.txt$"
exec 7>&-
wait "$hover_pid" || probe_fail "the hover sender failed"
hover_pid=""
wait_for '^hover-end$'
if new_lines | grep -q '^drop '; then probe_fail "a hover dropped files"; fi
set_mark
"$sender" --window "$wid" --at 100,100 --drop "$work/a b.txt" "$work/c#1.txt" || probe_fail "the drop was not finished"
wait_for "^drop $work/c#1.txt$"
[[ $(new_lines | grep '^drop ' | tr '\n' '|') == "drop $work/a b.txt|drop $work/c#1.txt|" ]] ||
  probe_fail "drops out of order: $(new_lines | grep '^drop ' | tr '\n' ' ')"

echo "== minimise, then close with Ctrl+Q"
hidden() { state | grep -q _NET_WM_STATE_HIDDEN; }
shown_again() { ! hidden; }
set_mark; xdotool key F6
wait_until 30 hidden || probe_fail "not minimised: $(state)"
xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || true
wait_until 30 shown_again || true
xdotool key ctrl+q
wait_until 30 process_ended "$pid" || probe_fail "Ctrl+Q did not close the window"
wait "$pid" || probe_fail "the probe exited with $?"
echo "input window test passed"
