#!/usr/bin/env bash
# Frames follow clicks in the archiver window under the test's X display: the
# outcome of a click is on the screen in the next frame, read straight from
# the X server right after the click.
#  - "Compress more" on the results view shows the drop zone in the next
#    frame, also with every core busy;
#  - a click on the finished ring shows the drop zone (with its menu) as fast;
#  - Cancel during a compression shows its inert look in the next frame.
# The bound is 500 ms: a frame left to the idle timer comes after 1 or 2 s,
# and a loaded test machine must not fail a frame that came at once; the
# figures themselves (a few ms here) are printed and measured in bench/windows.
#   archiver_frames_window_test.sh <quobra> <region-probe>
set -euo pipefail
quobra=$1
probe=$2
work=$(mktemp -d)
pid=
hogs=()
cleanup() {
  for h in "${hogs[@]}"; do kill "$h" 2>/dev/null || true; done
  if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT
export QUOBRA_GUI_SETTINGS=$work/settings.txt QUOBRA_GUI_NO_UPDATE= QUOBRA_GUI_MUTE=1
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG QUOBRA_GUI_DEMO QUOBRA_GUI_MODAL
cd "$work"
mkdir -p out
printf 'alpha\n' > a.txt
printf 'destination=%s\nsounds=off\n' "$work/out" > settings.txt
fail() { echo "$*"; exit 1; }
start_window() {
  "$@" >"$work/log.txt" 2>&1 &
  pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
}
close_window() {
  kill -TERM "$pid"
  wait "$pid" || fail "the window ended with status $?"
  pid=
}
# within LIMIT-MS X Y W H MODE -- click at CX CY: the region reaches MODE
# within LIMIT ms of the click (the click tool's own start is not counted).
within() {
  local limit=$1 label=$2; shift 2
  local x=$1 y=$2 w=$3 h=$4 mode=$5 cx=$6 cy=$7 ms
  xdotool mousemove --window "$window" "$cx" "$cy"
  sleep 0.3
  ms=$(python3 "$probe" "$window" "$x" "$y" "$w" "$h" "$mode" 5 -- xdotool click --window "$window" 1) ||
    fail "$label: not on the screen within 5 s"
  echo "$label: on the screen $ms ms after the click"
  (( ms <= limit )) || fail "$label: $ms ms, more than $limit"
}
finished_view() {  # a small compression, then its results view
  rm -f out/*
  export QUOBRA_GUI_DEMO=a.txt
  start_window "$quobra"
  unset QUOBRA_GUI_DEMO
  for ((i = 0; i < 100; i++)); do [[ -f out/a.qob ]] && break; sleep 0.1; done
  python3 "$probe" "$window" 190 323 120 24 changed 0 >/dev/null 2>&1 || true
  sleep 1
}

# The results view's green "DONE" label sits at (190, 323), 120 x 24; the
# drop zone has no green there.
finished_view
within 500 '"Compress more"' 190 323 120 24 green 349 395
close_window

finished_view
within 500 'a click on the finished ring' 190 323 120 24 green 250 208
close_window

# Every core busy: the frame still comes at once.
for ((i = 0; i < $(nproc); i++)); do (while :; do :; done) & hogs+=($!); done
finished_view
within 500 '"Compress more" with every core busy' 190 323 120 24 green 349 395
close_window
for h in "${hogs[@]}"; do kill "$h"; done
hogs=()

# Cancel: 140 x 32 centred at (250, 404) while a compression runs. 1 GB of
# random bytes: 400 MB were stored in under 2 s on a quiet machine, before
# the click, which then landed on the results view.
head -c 1000000000 <(openssl enc -aes-128-ctr -pass pass:quobra -nosalt -pbkdf2 </dev/zero 2>/dev/null) > big.bin
export QUOBRA_GUI_DEMO=big.bin
start_window "$quobra"
unset QUOBRA_GUI_DEMO
for ((i = 0; i < 300; i++)); do find out -name '*.tmp*' | grep -q . && break; sleep 0.1; done
sleep 1
within 500 "Cancel's inert look" 182 390 136 28 changed 250 404
close_window
echo "archiver frames: clicks show their outcome in the next frame"
