#!/usr/bin/env bash
# How long the file-manager batching takes from the first process's start to
# the one window request, for selections of several sizes, and how long a
# leader waits when items keep arriving. Goals: about 0.4 s for a single
# selection with no followers, never much more than 4 s in all.
#   bench/desktop/shell_batching.sh [build-folder]
# No other archiver batches file-manager calls this way, so there is no peer
# to run beside it; the figures stand alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
probe=$build/src/desktop/desktop_probe
[[ -x $probe ]] || { echo "build $probe first (scripts/build build)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work/tmp QUOBRA_GUI_SETTINGS=$work/settings.txt HOME=$work/home
mkdir -p "$TMPDIR"

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

printf '%-34s %8s %9s %8s\n' "case" "seconds" "requests" "items"
run_selection() {  # count
  local n=$1 sel=$work/sel$1 log=$work/log$1 pids=()
  mkdir -p "$sel"
  for i in $(seq 1 "$n"); do : > "$sel/file$i"; done
  local start; start=$(now)
  for i in $(seq 1 "$n"); do QUOBRA_PROBE_WINDOW_LOG="$log" "$probe" --add-here "$sel/file$i" & pids+=($!); done
  wait "${pids[@]}"
  local end; end=$(now)
  printf '%-34s %8s %9s %8s\n' "$n concurrent processes" "$(elapsed "$start" "$end")" \
    "$(wc -l < "$log")" "$(awk -F'\t' '{ print NF - 2 }' "$log" | paste -sd+ | bc)"
}
for n in 1 10 50 200; do run_selection "$n"; done

# Followers arriving every 150 ms for 6 s: the leader stops waiting once more
# than 3 whole seconds have passed; later arrivals form a second batch.
sel=$work/trickle log=$work/log-trickle
mkdir -p "$sel"
for i in $(seq 1 40); do : > "$sel/file$i"; done
start=$(now)
QUOBRA_PROBE_WINDOW_LOG="$log" "$probe" --add-here "$sel/file1" & leader=$!
( for i in $(seq 2 40); do sleep 0.15; QUOBRA_PROBE_WINDOW_LOG="$log" "$probe" --add-here "$sel/file$i" & done; wait ) & trickle=$!
wait "$leader"
end=$(now)
wait "$trickle"
printf '%-34s %8s %9s %8s\n' "leader with a steady trickle" "$(elapsed "$start" "$end")" \
  "$(wc -l < "$log")" "$(head -1 "$log" | awk -F'\t' '{ print NF - 2 }')"
