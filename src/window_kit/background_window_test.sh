#!/usr/bin/env bash
# Backgrounds are painted off the window thread: with the moon scene and with
# a valid skin of 12,000 radial-gradient layers, each window shows a painted
# first frame (the skin's own colours at least) once mapped, and ends on
# SIGTERM, right at start and while the background is still being painted.
# The times are printed; bench/windows measures them against their goals.
#   background_window_test.sh <quobra> <oxtel> <region-probe>
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../toolkit/window_test_lib.sh"
quobra=$(realpath "$1")
oxtel=$(realpath "$2")
probe=$(realpath "$3")
window_test_scratch
export QUOBRA_GUI_SETTINGS=$work/settings.txt QUOBRA_GUI_NO_UPDATE= QUOBRA_GUI_MUTE=1 QUOBRA_GUI_NO_SFX=1
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG QUOBRA_GUI_DEMO QUOBRA_GUI_MODAL
mkdir -p "$work/skins"
python3 - "$work/skins/many.json" <<'PY'
import json, sys
layers = ", ".join(f"radial-gradient(circle at {(i * 37) % 100}% {(i * 61) % 100}%, "
                   f"rgba({i % 255},{(i * 7) % 255},200,.02), transparent {20 + i % 50}%)" for i in range(12000))
skin = {"name": "Many Layers", "id": "many-layers",
        "vars": {"app-bg": layers + ", linear-gradient(180deg, #102040 0%, #000010 100%)"}}
open(sys.argv[1], "w").write(json.dumps(skin))
PY
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
# run SKIN PROGRAM DELAY: start, wait until mapped and painted, then SIGTERM after DELAY s.
run() {
  local skin=$1 program=$2 delay=$3 window= mapped painted t0 t1
  printf 'sounds=off\nskin=%s\n' "$skin" >"$work/settings.txt"
  "$program" >"$work/log.txt" 2>&1 &
  pid=$!
  pids+=("$pid")
  shown() { window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true); [[ -n $window ]]; }
  wait_until 60 shown || fail "$(basename "$program") with $skin: no window within 60 s"
  painted=$(python3 "$probe" "$window" 100 200 300 150 painted 60) ||
    fail "$(basename "$program") with $skin: no painted frame within 60 s of the window showing"
  # The test's own subject: SIGTERM right after the first frame, or while
  # the background is still being painted half a second later.
  sleep "$delay"
  t0=$(now_ms)
  kill -TERM "$pid"
  poll_until 60 process_ended "$pid" || fail "$(basename "$program") with $skin: still running 60 s after SIGTERM"
  t1=$(now_ms)
  wait "$pid" || true
  echo "$(basename "$program"), skin $skin: painted $painted ms after showing; ended $((t1 - t0)) ms after SIGTERM (sent after ${delay} s)"
}
for program in "$quobra" "$oxtel"; do
  for skin in moon many-layers; do
    run "$skin" "$program" 0
    run "$skin" "$program" 0.5
  done
done
echo "backgrounds: both windows paint a first frame and close on SIGTERM with scene and many-layer skins"
