#!/usr/bin/env bash
# Cancel in the extractor's window (CTest labels "slow" and "window"; needs
# openbox, xdotool, ImageMagick and openssl), on an archive of one 2 GiB
# random entry and a small file:
#   cancel_window_test.sh <oxtel> <quobra> <region_probe.py> <references> [--update]
# For each long job (opening the archive on the start screen, Test, Extract
# all, deleting a file) a click on Cancel shows "Cancelled.", read from the
# X server's pixels against a kept picture, and leaves no output and no
# temporary file; the same job without Cancel then succeeds. The
# milliseconds from each click to "Cancelled." are printed (a figure, not a
# limit: bench/windows measures Cancel's answers).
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

# Files a job of ours may leave while it writes where the file system holds
# no unnamed files: staged extractions and the rewritten archive's
# temporary. Elsewhere its outputs grow unnamed.
temporaries() { find "$work" -path "$work/home" -prune -o \( -name '*.quobra-*' -o -name '*.tmp' \) -print; }

# The archive: 2 GiB of random bytes (a keystream, far quicker than the
# kernel's generator) and a small file.
head -c 2G <(openssl enc -aes-128-ctr -pass pass:quobra -nosalt -pbkdf2 </dev/zero 2>/dev/null) >"$work/big.bin"
echo small >"$work/small.txt"
(cd "$work" && "$quobra" a -y -m1 big.qob big.bin small.txt >/dev/null)
big_sum=$(cksum <"$work/big.bin")
rm "$work/big.bin"
archive_state() { stat -c '%i %s %Y' "$work/big.qob"; }

start_window_manager
start_oxtel() { start_window "$oxtel" "$@"; }
stop_oxtel() { stop_window; }
size_of_window() { eval "$(xdotool getwindowgeometry --shell "$window")"; }

keep_after=1.2

# cancel_job NAME: once the job has begun writing (or, for opening and
# testing, at once), a click on its Cancel; "Cancelled." must follow, and
# nothing the job wrote may stay.
declare -A latency
cancel_job() {
  local name=$1 button=busy-cancel picture=cancelled-browser
  writing() { writes_unnamed_in "$pid" "$work" || [[ -n $(temporaries) ]]; }
  if [[ $name != open && $name != test ]]; then
    wait_until 30 writing || fail "$name: the job wrote nothing"
  fi
  # The start screen's notice, or the browser's (the same for its three jobs).
  [[ $name != open ]] || { button=cancel-open picture=cancelled-start-screen; }
  point_at_widget "$button"
  latency[$name]=$(region_looks_like "$picture" 60 -- xdotool click 1) || fail "$name: no \"Cancelled.\""
  [[ -z $(temporaries) ]] || fail "$name: Cancel left $(temporaries)"
}
# notice_gone: the notice's region no longer looks like "Cancelled.", which
# it shows for its few seconds.
notice_gone() {
  window_shot notice
  convert "$work/notice.png" -crop "${region_w}x${region_h}+${region_x}+${region_y}" +repage "$work/notice-part.png"
  ! matches_reference "$work/notice-part.png" "$references/cancelled-browser.png" notice >/dev/null
}

# 1. Opening on the start screen (500 × 560): the ring's Cancel; the notice
#    stands under the drop zone.
start_oxtel "$work/big.qob"
region_x=170 region_y=362 region_w=160 region_h=48
wait_widget cancel-open
cancel_job open
size_of_window
(( WIDTH == 500 )) || fail "open: the browser came up after Cancel"
stop_oxtel
# Without Cancel the browser opens (the window grows to its size).
start_oxtel "$work/big.qob"
grown() { size_of_window; (( WIDTH > 500 )); }
wait_until 60 grown || fail "open: the archive never opened"
wait_widget a-test 30
input_caught_up
size_of_window
# The notice, centred on the window.
cx=$(( WIDTH / 2 )) cy=$(( HEIGHT / 2 ))
notice_region() { region_x=$(( cx - 150 )) region_y=$(( HEIGHT - 130 )) region_w=300 region_h=48; }

# start_job ID: the click on the widget ID that starts a job, then a wait
# for the busy card (drawn from the job's 0.3rd second on) and its Cancel: a
# click on Cancel before the card is drawn goes to the browser beneath it.
start_job() {
  click_widget "$1"
  wait_widget busy-cancel 30
}

# 2. Test, the action bar's last button: cancelled, then to its end.
notice_region
start_job a-test
cancel_job test
wait_until 30 notice_gone || fail "test: the notice stayed"
click_widget a-test
region_x=$(( cx - 200 )) region_y=$(( cy - 140 )) region_w=400 region_h=130
keep_after=6 region_looks_like intact 60 >/dev/null || fail "test: the archive was not reported intact"
xdotool key --window "$window" Return
notice_region
wait_widget a-all

# 3. Extract all into the proposed folder beside the archive.
click_widget a-all
start_job x-go
cancel_job extract
[[ -z $(find "$work" -name big.bin) ]] || fail "extract: Cancel left $(find "$work" -name big.bin)"
[[ ! -e $work/opened ]] || fail "extract: the folder was shown after Cancel"
wait_until 30 notice_gone || fail "extract: the notice stayed"
click_widget a-all
click_widget x-go
wait_until 120 test -f "$work/opened" || fail "extract: the extraction did not finish"
[[ $(cksum <"$(cat "$work/opened")/big.bin") == "$big_sum" ]] || fail "extract: the extracted file differs"
rm -rf "$(cat "$work/opened")" "$work/opened"
# The extraction's own notice lies where Cancel's would; it goes first.
wait_widget_gone busy-cancel 30
wait_until 30 notice_gone || fail "extract: the notice stayed"

# 4. Delete the small file (it follows the large one in the archive's solid
#    stream, so the rewrite encodes 2 GiB again: a long job): its check box,
#    Delete, the confirmation's Delete.
before=$(archive_state)
click_widget "$(nth_widget check- 1)"
click_widget a-del
start_job del-go
cancel_job delete
[[ $(archive_state) == "$before" ]] || fail "delete: Cancel changed the archive"
"$quobra" l "$work/big.qob" | grep -q small.txt || fail "delete: small.txt went despite Cancel"
wait_until 30 notice_gone || fail "delete: the notice stayed"
# Without Cancel, the large file instead (only what follows it is encoded
# again): the small one's check box off, the large one's on.
click_widget "$(nth_widget check- 1)"
click_widget "$(nth_widget check- 0)"
click_widget a-del
click_widget del-go
changed() { [[ $(archive_state) != "$before" ]]; }
wait_until 120 changed || fail "delete: the archive was not rewritten"
! "$quobra" l "$work/big.qob" | grep -q big.bin || fail "delete: big.bin was not deleted"
"$quobra" l "$work/big.qob" | grep -q small.txt || fail "delete: more than big.bin went"
no_temporaries() { [[ -z $(temporaries) ]]; }
wait_until 30 no_temporaries || fail "delete: temporaries left: $(temporaries)"

echo "cancel window: Cancel to \"Cancelled.\": open ${latency[open]} ms, test ${latency[test]} ms," \
     "extract ${latency[extract]} ms, delete ${latency[delete]} ms; each job succeeds without Cancel"
