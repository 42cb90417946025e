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
source "$(dirname "$(realpath "$0")")/../toolkit/window_test_lib.sh"
quobra=$(realpath "$1")
probe=$(realpath "$2")
window_test_scratch
export QUOBRA_GUI_SETTINGS=$work/settings.txt QUOBRA_GUI_NO_UPDATE= QUOBRA_GUI_MUTE=1
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG QUOBRA_GUI_DEMO QUOBRA_GUI_MODAL
cd "$work"
mkdir -p out
printf 'alpha\n' > a.txt
printf 'destination=%s\nsounds=off\n' "$work/out" > settings.txt
# within LIMIT-MS LABEL X Y W H MODE ID: the region reaches MODE within
# LIMIT ms of a click on the widget ID (the click tool's own start is not
# counted).
within() {
  local limit=$1 label=$2 x=$3 y=$4 w=$5 h=$6 mode=$7 id=$8 ms
  point_at_widget "$id"
  ms=$(python3 "$probe" "$window" "$x" "$y" "$w" "$h" "$mode" 5 -- xdotool click 1) ||
    fail "$label: not on the screen within 5 s"
  echo "$label: on the screen $ms ms after the click"
  (( ms <= limit )) || fail "$label: $ms ms, more than $limit"
}
finished_view() {  # a small compression, then its results view
  rm -f out/*
  QUOBRA_GUI_DEMO=a.txt start_window "$quobra"
  wait_until 10 test -f out/a.qob || fail "the demo wrote no out/a.qob"
  wait_widget more
}
hogs=()
stop_hogs() {
  local h
  for h in "${hogs[@]}"; do kill "$h"; wait "$h" 2>/dev/null || true; done
  hogs=()
}

# The results view's green "DONE" label sits at (190, 323), 120 x 24; the
# drop zone has no green there.
finished_view
within 500 '"Compress more"' 190 323 120 24 green more
stop_window

finished_view
within 500 'a click on the finished ring' 190 323 120 24 green results-ring
stop_window

# Every core busy: the frame still comes at once.
for ((i = 0; i < $(nproc); i++)); do (while :; do :; done) & hogs+=($!); pids+=($!); done
finished_view
within 500 '"Compress more" with every core busy' 190 323 120 24 green more
stop_window
stop_hogs

# Cancel: 140 x 32 centred at (250, 404) while a compression runs. 1 GB of
# random bytes: 400 MB were stored in under 2 s on a quiet machine, before
# the click, which then landed on the results view.
head -c 1000000000 <(openssl enc -aes-128-ctr -pass pass:quobra -nosalt -pbkdf2 </dev/zero 2>/dev/null) > big.bin
QUOBRA_GUI_DEMO=big.bin start_window "$quobra"
writing() { find out -name '*.tmp*' | grep -q .; }
wait_until 30 writing || fail "the compression never started"
wait_widget cancel
within 500 "Cancel's inert look" 182 390 136 28 changed cancel
stop_window
echo "archiver frames: clicks show their outcome in the next frame"
