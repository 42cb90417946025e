#!/usr/bin/env bash
# Frames follow clicks in the archiver window under the test's X display:
#  - "Compress more" on the results view shows the drop zone, also with
#    every core busy (read straight from the X server: the green "DONE"
#    label goes, and the drop zone's area is registered);
#  - a click on the finished ring shows the drop zone (with its menu);
#  - Cancel during a compression shows its inert look while the job still
#    runs: a frame without the live button comes before the job's end.
# The milliseconds from each click are printed; how fast they come is
# measured in bench/windows, against its goal, not bounded here.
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
# shows LABEL X Y W H MODE ID: a click on the widget ID brings the region
# to MODE (the click tool's own start is not counted).
shows() {
  local label=$1 x=$2 y=$3 w=$4 h=$5 mode=$6 id=$7 ms
  point_at_widget "$id"
  ms=$(python3 "$probe" "$window" "$x" "$y" "$w" "$h" "$mode" 60 -- xdotool click 1) ||
    fail "$label: not on the screen within 60 s"
  echo "$label: on the screen $ms ms after the click"
}
finished_view() {  # a small compression, then its results view
  rm -f out/*
  QUOBRA_GUI_DEMO=a.txt start_window "$quobra"
  wait_until 30 test -f out/a.qob || fail "the demo wrote no out/a.qob"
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
shows '"Compress more"' 190 323 120 24 green more
wait_widget drop-target
stop_window

finished_view
shows 'a click on the finished ring' 190 323 120 24 green results-ring
wait_widget drop-target
stop_window

# Every core busy: the frame still comes.
for ((i = 0; i < $(nproc); i++)); do (while :; do :; done) & hogs+=($!); pids+=($!); done
finished_view
shows '"Compress more" with every core busy' 190 323 120 24 green more
wait_widget drop-target
stop_window
stop_hogs

# Cancel while a compression of 1 GB of random bytes runs (400 MB were
# stored in under 2 s on a quiet machine). The frames after the click are
# followed through the areas they register, read as each frame rewrites
# them: the inert button registers none, the drop zone comes back once the
# job has ended. The inert look must come first. The job stops a tenth of a
# second or so after the click, and a machine too busy to draw a frame in
# that time leaves nothing to judge: that try is said and made again, and
# only an inert look that comes first in none of five tries fails.
head -c 1000000000 <(openssl enc -aes-128-ctr -pass pass:quobra -nosalt -pbkdf2 </dev/zero 2>/dev/null) > big.bin
# The archive grows unnamed, or under a temporary name where the file system
# holds no unnamed files.
writing() { writes_unnamed_in "$pid" out || find out -name '*.tmp*' | grep -q .; }
nothing_written() { [[ -z $(ls out) ]]; }
look=
for try in 1 2 3 4 5; do
  rm -f out/*
  QUOBRA_GUI_DEMO=big.bin start_window "$quobra"
  wait_until 60 writing || fail "the compression never started"
  point_at_widget cancel
  rm -f "$work/watching"
  python3 - "$areas" "$(report_field clicks)" "$work/watching" >"$work/look.txt" <<'PY' &
import sys, time
path, clicks = sys.argv[1], int(sys.argv[2])
open(sys.argv[3], "w").close()  # watching: the click may go
began, last = time.monotonic(), None
while time.monotonic() - began < 60:
    try:
        lines = open(path).read().splitlines()
    except OSError:
        continue
    if lines != last:
        last = lines
        taken = any(l == f"clicks\t{n}" for l in lines for n in range(clicks + 1, clicks + 3))
        ids = {l.split("\t")[1] for l in lines if l.startswith("area\t")}
        if taken and ("drop-target" in ids or "cancel" not in ids):
            print("ended" if "drop-target" in ids else "inert", round(1000 * (time.monotonic() - began)))
            sys.exit()
    time.sleep(0.0005)
print("none -")
PY
  watcher=$!
  wait_until 60 test -f "$work/watching" || fail "the watcher of the frames did not start"
  xdotool click 1
  wait "$watcher"
  read -r look ms <"$work/look.txt"
  [[ $look != none ]] || fail "Cancel's click was taken by no frame"
  wait_widget drop-target 60
  wait_until 60 nothing_written || fail "Cancel left $(ls out)"
  stop_window
  echo "Cancel, try $try: the button $([[ $look == inert ]] && echo "inert" || echo "gone with the job's end") $ms ms after the click"
  [[ $look == ended ]] || break
done
[[ $look == inert ]] || fail "the compression ended before Cancel's inert look was drawn, five times"
echo "archiver frames: clicks show their outcome, and Cancel's inert look comes before the job's end"
