#!/usr/bin/env bash
# Cancel in the extractor's window (CTest labels "slow" and "window"; needs
# openbox, xdotool, ImageMagick and openssl), on an archive of one 2 GiB
# random entry and a small file:
#   cancel_window_test.sh <oxtel> <quobra> <region_probe.py> <references> [--update]
# For each long job (opening the archive on the start screen, Test, Extract
# all, deleting a file) a click on Cancel shows "Cancelled." within
# a second, read from the X server's pixels against a kept picture, and
# leaves no output and no temporary file; the same job without Cancel then
# succeeds. The milliseconds from each click to "Cancelled." are printed.
# --update keeps new pictures of the notices instead of comparing.
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../../toolkit/window_test_lib.sh"
oxtel=$(realpath "$1")
quobra=$(realpath "$2")
probe=$(realpath "$3")
references=$(realpath "$4")
update=${5:-}
window_test_scratch
export HOME=$work/home TMPDIR=$work/tmp QUOBRA_GUI_SETTINGS=$work/settings.txt
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG
mkdir -p "$HOME" "$TMPDIR" "$work/bin"
printf 'sounds=0\n' >"$QUOBRA_GUI_SETTINGS"
printf '#!/bin/sh\necho "$@" >>"%s/opened"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH=$work/bin:$PATH

fail() { echo "cancel window: $*"; exit 1; }
# Files a job of ours may leave while it writes: staged extractions and the
# rewritten archive's temporary.
temporaries() { find "$work" -path "$work/home" -prune -o \( -name '*.quobra-*' -o -name '*.tmp' \) -print; }

# The archive: 2 GiB of random bytes (a keystream, far quicker than the
# kernel's generator) and a small file.
head -c 2G <(openssl enc -aes-128-ctr -pass pass:quobra -nosalt -pbkdf2 </dev/zero 2>/dev/null) >"$work/big.bin"
echo small >"$work/small.txt"
(cd "$work" && "$quobra" a -y -m1 big.qob big.bin small.txt >/dev/null)
big_sum=$(cksum <"$work/big.bin")
rm "$work/big.bin"
archive_state() { stat -c '%i %s %Y' "$work/big.qob"; }

openbox >/dev/null 2>&1 & pids+=($!)
sleep 0.5
start_oxtel() {
  "$oxtel" "$@" >>"$work/oxtel.log" 2>&1 & pids+=($!)
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "${pids[-1]}" | head -1)
  [[ -n $window ]] || fail "no window"
}
stop_oxtel() {
  kill "${pids[-1]}"; wait "${pids[-1]}" 2>/dev/null || true
  unset 'pids[-1]'
}
size_of_window() { eval "$(xdotool getwindowgeometry --shell "$window")"; }

keep_after=1.2

# cancel_job NAME X Y: once the job has begun writing (or, for opening, at
# once), a click on Cancel at (X, Y); "Cancelled." must follow within a
# second, and nothing the job wrote may stay.
declare -A latency
cancel_job() {
  local name=$1 x=$2 y=$3
  if [[ $name != open && $name != test ]]; then
    wait_until 20 sh -c "[ -n \"\$(find '$work' -path '$work/home' -prune -o \( -name '*.quobra-*' -o -name '*.tmp' \) -print)\" ]" ||
      fail "$name: the job wrote nothing"
  fi
  xdotool mousemove --window "$window" "$x" "$y"; sleep 0.2
  # The start screen's notice, or the browser's (the same for its three jobs).
  local picture=cancelled-browser
  [[ $name != open ]] || picture=cancelled-start-screen
  latency[$name]=$(region_looks_like "$picture" 5 -- xdotool click --window "$window" 1) || fail "$name: no \"Cancelled.\""
  [[ $update == --update ]] || (( latency[$name] <= 1000 )) || fail "$name: \"Cancelled.\" came ${latency[$name]} ms after the click"
  [[ -z $(temporaries) ]] || fail "$name: Cancel left $(temporaries)"
}

# 1. Opening on the start screen (500 × 560): the ring's Cancel; the notice
#    stands under the drop zone.
start_oxtel "$work/big.qob"
sleep 0.3
region_x=170 region_y=362 region_w=160 region_h=48
cancel_job open 250 403
size_of_window
(( WIDTH == 500 )) || fail "open: the browser came up after Cancel"
stop_oxtel
# Without Cancel the browser opens (the window grows to its size).
start_oxtel "$work/big.qob"
grown() { size_of_window; (( WIDTH > 500 )); }
wait_until 60 grown || fail "open: the archive never opened"
sleep 1
size_of_window
# The busy card's Cancel and the notice, both centred on the window.
cx=$(( WIDTH / 2 )) cy=$(( HEIGHT / 2 ))
busy_cancel=("$cx" $(( cy + 121 )))
notice_region() { region_x=$(( cx - 150 )) region_y=$(( HEIGHT - 130 )) region_w=300 region_h=48; }

# start_job X Y: the click at (X, Y) that starts a job, once the busy card
# (drawn from the job's 0.3rd second on) covers the place of its ring: a
# click on Cancel before the card is drawn goes to the browser beneath it.
start_job() {
  xdotool mousemove --window "$window" "$1" "$2"; sleep 0.3
  python3 "$probe" "$window" $(( cx - 50 )) $(( cy - 115 )) 100 100 changed 10 -- \
    xdotool click --window "$window" 1 >/dev/null || fail "no busy card after the click at $1,$2"
  sleep 0.2
}

# 2. Test, the action bar's last button: cancelled, then to its end.
notice_region
start_job 594 125
cancel_job test "${busy_cancel[@]}"
sleep 4.5  # until the notice has gone
window_click 594 125
region_x=$(( cx - 200 )) region_y=$(( cy - 140 )) region_w=400 region_h=130
keep_after=6 region_looks_like intact 60 >/dev/null || fail "test: the archive was not reported intact"
xdotool key --window "$window" Return; sleep 0.5

# 3. Extract all into the proposed folder beside the archive.
notice_region
window_click 72 125
window_click $(( cx + 95 )) $(( cy + 186 ))
cancel_job extract "${busy_cancel[@]}"
[[ -z $(find "$work" -name big.bin) ]] || fail "extract: Cancel left $(find "$work" -name big.bin)"
[[ ! -e $work/opened ]] || fail "extract: the folder was shown after Cancel"
sleep 4.5
window_click 72 125
window_click $(( cx + 95 )) $(( cy + 186 ))
wait_until 120 test -f "$work/opened" || fail "extract: the extraction did not finish"
[[ $(cksum <"$(cat "$work/opened")/big.bin") == "$big_sum" ]] || fail "extract: the extracted file differs"
rm -rf "$(cat "$work/opened")" "$work/opened"
sleep 8.5  # the notice of the extraction goes

# 4. Delete the small file (it follows the large one in the archive's solid
#    stream, so the rewrite encodes 2 GiB again: a long job): its check box,
#    Delete, the confirmation's Delete.
before=$(archive_state)
window_click 298 244
window_click 485 125
window_click $(( cx + 82 )) $(( cy + 117 ))
cancel_job delete "${busy_cancel[@]}"
[[ $(archive_state) == "$before" ]] || fail "delete: Cancel changed the archive"
"$quobra" l "$work/big.qob" | grep -q small.txt || fail "delete: small.txt went despite Cancel"
sleep 4.5
# Without Cancel, the large file instead (only what follows it is encoded
# again): the small one's check box off, the large one's on.
window_click 298 244
window_click 298 212
window_click 485 125
window_click $(( cx + 82 )) $(( cy + 117 ))
changed() { [[ $(archive_state) != "$before" ]]; }
wait_until 120 changed || fail "delete: the archive was not rewritten"
! "$quobra" l "$work/big.qob" | grep -q big.bin || fail "delete: big.bin was not deleted"
"$quobra" l "$work/big.qob" | grep -q small.txt || fail "delete: more than big.bin went"
[[ -z $(temporaries) ]] || fail "delete: temporaries left: $(temporaries)"

echo "cancel window: Cancel to \"Cancelled.\": open ${latency[open]} ms, test ${latency[test]} ms," \
     "extract ${latency[extract]} ms, delete ${latency[delete]} ms; each job succeeds without Cancel"
