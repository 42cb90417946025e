#!/usr/bin/env bash
# Window test of the toolkit's input through toolkit-input-probe: which area
# takes each click, double click, right click, drag, key and drop, read from
# the probe's log. Runs on a virtual display of its own with openbox as the
# window manager (window moves, maximise and minimise need one), so that the
# other window tests keep a display without a window manager.
#   input_window_test.sh <toolkit-input-probe> <xdnd-send>
set -euo pipefail
probe=$1
sender=$2
if [[ -z ${QUOBRA_INPUT_TEST_INNER:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24 -noreset" env QUOBRA_INPUT_TEST_INNER=1 "$0" "$@"
fi

work=$(mktemp -d)
pid="" wm="" hover_pid=""
cleanup() {
  for p in $hover_pid $pid $wm; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
log=$work/probe.log
fail() {
  echo "FAILED: $*"
  echo "--- probe log"; cat "$log"
  exit 1
}

# Waits (at most 10 s) until a line of the log after line $mark matches the
# extended regular expression.
mark=0
wait_for() {
  for _ in $(seq 100); do
    tail -n +$((mark + 1)) "$log" | grep -Eq -- "$1" && return 0
    sleep 0.1
  done
  fail "no line matching '$1'"
}
new_lines() { tail -n +$((mark + 1)) "$log"; }
set_mark() { mark=$(wc -l <"$log"); }

openbox >/dev/null 2>&1 & wm=$!
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done

"$probe" >"$log" 2>"$work/probe.err" & pid=$!
wid=$(xdotool search --sync --name '^Quobra input probe$' | head -1)
wait_for '^ready$'
grep -q '^monitor 1280x800$' "$log" || fail "the monitor's work area is not 1280 x 800"
# Hover is judged on the previous frame's areas: the pointer goes there first.
at() { xdotool mousemove --window "$wid" "$1" "$2"; sleep 0.2; }

echo "== clicks on overlapping areas"
while read -r x y want; do
  set_mark; at "$x" "$y"; xdotool click 1
  wait_for "^click "
  got=$(new_lines | grep -E '^click ' | head -1)
  [[ $got == "click $want" ]] || fail "a click at ($x, $y) went to '$got', not $want"
done <<'TABLE'
60 80 a
120 100 b
180 120 popup
300 250 backdrop
TABLE

echo "== double and right clicks"
set_mark; at 60 80; xdotool click --repeat 2 --delay 60 1
wait_for '^double a$'
set_mark; xdotool click 3
wait_for '^right a$'

echo "== keys with modifiers, in order"
set_mark; at 300 250
xdotool key ctrl+shift+e F3 Delete alt+Left Page_Down Escape
wait_for '^key Escape$'
[[ $(new_lines | grep '^key ' | tr '\n' '|') == 'key Ctrl+Shift+E|key F3|key Delete|key Alt+Left|key PageDown|key Escape|' ]] ||
  fail "keys out of order: $(new_lines | grep '^key ' | tr '\n' ' ')"

echo "== a focused text edit keeps its typing; Escape and shortcuts still reach the window"
set_mark; at 300 70; xdotool click 1
wait_for '^focus edit$'
xdotool type --delay 40 'hello'
xdotool key ctrl+e
wait_for '^key Ctrl\+E$'
xdotool key Escape
wait_for '^key Escape$'
wait_for '^focus-lost edit$'
new_lines | grep -q '^edit hello$' || fail "the edit did not get the typing"
if new_lines | grep -Eq '^key [HELO]$'; then fail "typed letters reached the window as keys"; fi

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
new_lines | grep -q '^secret 7 bytes$' || fail "the secret edit did not take 7 bytes"
if grep -q hunter2 "$log" "$work/probe.err"; then fail "the secret was printed"; fi

echo "== copy"
set_mark; at 300 250; xdotool key ctrl+c
wait_for '^copied$'
[[ $(xclip -o -selection clipboard) == "quobra probe copy" ]] || fail "the clipboard holds '$(xclip -o -selection clipboard)'"

echo "== wheel over the scroll area"
set_mark; at 100 200; xdotool click 5 click 5 click 5
wait_for '^scroll list 120$'

echo "== a drag on the band moves the window"
position() { xdotool getwindowgeometry "$wid" | sed -n 's/ *Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p'; }
read -r x0 y0 < <(position)
set_mark; at 200 20
xdotool mousedown 1
wait_for '^drag band$'
xdotool mousemove_relative 40 30; sleep 0.2; xdotool mousemove_relative 40 30; sleep 0.3
xdotool mouseup 1
moved=""
for _ in $(seq 50); do
  read -r x1 y1 < <(position)
  [[ $x1 == $((x0 + 80)) && $y1 == $((y0 + 60)) ]] && { moved=1; break; }
  sleep 0.1
done
[[ -n $moved ]] || fail "the window went from ($x0, $y0) to ($x1, $y1), not by (80, 60)"
set_mark; at 60 80; xdotool click 1
wait_for '^click a$'  # the pointer is ours again after the move

echo "== a drag on the grip resizes from the bottom-right corner"
size() { xdotool getwindowgeometry "$wid" | sed -n 's/ *Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p'; }
read -r w0 h0 < <(size)
set_mark; at 410 310
xdotool mousedown 1
wait_for '^drag grip$'
xdotool mousemove_relative 20 15; sleep 0.2; xdotool mousemove_relative 20 15; sleep 0.3
xdotool mouseup 1
resized=""
for _ in $(seq 50); do
  read -r w1 h1 < <(size)
  [[ $w1 == $((w0 + 40)) && $h1 == $((h0 + 30)) ]] && { resized=1; break; }
  sleep 0.1
done
[[ -n $resized ]] || fail "the window went from ${w0}x$h0 to ${w1}x$h1, not by 40 x 30"

echo "== maximise and back"
state() { xprop -id "$wid" _NET_WM_STATE; }
set_mark; xdotool key F5
wait_for '^maximised 1$'
state | grep -q _NET_WM_STATE_MAXIMIZED_VERT && state | grep -q _NET_WM_STATE_MAXIMIZED_HORZ ||
  fail "not maximised: $(state)"
set_mark; xdotool key F5
wait_for '^maximised 0$'
if state | grep -q MAXIMIZED; then fail "still maximised: $(state)"; fi

echo "== the outer corner moves where it is sent"
set_mark; xdotool key F8
wait_for '^outer 100,80 '

echo "== a zoom of 1.5 scales points, pointer included"
set_mark; at 300 250; xdotool key F10
wait_for '^ppp 1.50$'
set_mark; at 100 105; xdotool click 1  # (66, 70) in points: a alone
wait_for '^click a$'
set_mark; xdotool key F10
wait_for '^ppp 1.00$'

echo "== the inner size is set"
set_mark; xdotool key F9
for _ in $(seq 50); do [[ $(size) == "500 400" ]] && break; sleep 0.1; done
[[ $(size) == "500 400" ]] || fail "the inner size is $(size), not 500 400"

echo "== two files hover, then drop, in order"
touch "$work/a b.txt" "$work/c#1.txt"
mkfifo "$work/hold"
set_mark
"$sender" --window "$wid" --at 100,100 --hover-only --hold "$work/a b.txt" "$work/c#1.txt" <"$work/hold" &
hover_pid=$!
exec 7>"$work/hold"
wait_for "^hover 110,110 $work/a b.txt $work/c#1.txt$"
exec 7>&-
wait "$hover_pid" || fail "the hover sender failed"
hover_pid=""
wait_for '^hover-end$'
if new_lines | grep -q '^drop '; then fail "a hover dropped files"; fi
set_mark
"$sender" --window "$wid" --at 100,100 --drop "$work/a b.txt" "$work/c#1.txt" || fail "the drop was not finished"
wait_for "^drop $work/c#1.txt$"
[[ $(new_lines | grep '^drop ' | tr '\n' '|') == "drop $work/a b.txt|drop $work/c#1.txt|" ]] ||
  fail "drops out of order: $(new_lines | grep '^drop ' | tr '\n' ' ')"

echo "== minimise, then close with Ctrl+Q"
set_mark; xdotool key F6
for _ in $(seq 50); do state | grep -q _NET_WM_STATE_HIDDEN && break; sleep 0.1; done
state | grep -q _NET_WM_STATE_HIDDEN || fail "not minimised: $(state)"
xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || true
for _ in $(seq 50); do state | grep -q _NET_WM_STATE_HIDDEN || break; sleep 0.1; done
xdotool key ctrl+q
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then fail "Ctrl+Q did not close the window"; fi
wait "$pid" || fail "the probe exited with $?"
pid=""
echo "input window test passed"
