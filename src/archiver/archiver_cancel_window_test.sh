#!/usr/bin/env bash
# Cancel in the archiver's window (CTest labels "slow" and "window"; needs
# openbox, xdotool, ImageMagick and openssl), with 2 GiB of random bytes:
#   archiver_cancel_window_test.sh <quobra> <xdnd-send> <region_probe.py> <references> [--update]
# Extracting an archive of them in the Extract dialog, and compressing them
# at Best: a click on Cancel shows "Cancelled." (read from the X server's
# pixels against a kept picture) and leaves no output and no
# temporary file; the same jobs without Cancel succeed (the compression on a
# small file: Best on 2 GiB of random bytes takes minutes). The milliseconds
# from each click to "Cancelled." are printed (a figure, not a limit:
# bench/windows measures Cancel's answers). --update keeps new pictures.
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../toolkit/window_test_lib.sh"
quobra=$(realpath "$1")
xdnd_send=$(realpath "$2")
probe=$(realpath "$3")
references=$(realpath "$4")
update=${5:-}
window_test_scratch
export HOME=$work/home QUOBRA_GUI_SETTINGS=$work/settings.txt QUOBRA_GUI_NO_UPDATE= QUOBRA_GUI_MUTE=1
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG QUOBRA_GUI_DEMO QUOBRA_GUI_MODAL QUOBRA_GUI_ARCHIVE
mkdir -p "$HOME" "$work/out"
printf 'destination=%s\n' "$work/out" >"$QUOBRA_GUI_SETTINGS"
cd "$work"

temporaries() { find "$work" -path "$work/home" -prune -o \( -name '*.quobra-*' -o -name '*.tmp' \) -print; }
# Outputs grow unnamed, or under a temporary name where the file system
# holds no unnamed files.
writing() { writes_unnamed_in "$pid" "$work" || [[ -n $(temporaries) ]]; }

head -c 2G <(openssl enc -aes-128-ctr -pass pass:quobra -nosalt -pbkdf2 </dev/zero 2>/dev/null) >big.bin
big_sum=$(cksum <big.bin)
"$quobra" a -y -m1 big.qob big.bin >/dev/null
echo small >small.txt

start_window_manager

# cancel_job NAME ID: once the job writes, a click on its Cancel button ID;
# "Cancelled." must follow, and nothing written may stay.
declare -A latency
cancel_job() {
  local name=$1 id=$2
  wait_until 30 writing || fail "$name: the job wrote nothing"
  point_at_widget "$id"
  latency[$name]=$(region_looks_like "cancelled-$name" 60 -- xdotool click 1) || fail "$name: no \"Cancelled.\""
  [[ -z $(temporaries) ]] || fail "$name: Cancel left $(temporaries)"
}
# drop_on_window PATH: a file manager's drag of PATH onto the drop zone.
drop_on_window() {
  local cx cy
  wait_widget drop-target
  read -r cx cy < <(widget_centre drop-target)
  "$xdnd_send" --window "$window" --at "$cx,$cy" --drop "$1" || fail "the window refused the drop"
}

# 1. The Extract dialog (470 × 544 on the 500 × 560 window): Extract, then
#    Cancel in its place; the message stands above the buttons.
QUOBRA_GUI_MODAL=extract QUOBRA_GUI_ARCHIVE=$work/big.qob start_window "$quobra"
rm big.bin
region_x=100 region_y=470 region_w=300 region_h=24
click_widget extract-go
cancel_job extract extract-cancel
[[ -z $(find "$work" -name big.bin) ]] || fail "extract: Cancel left $(find "$work" -name big.bin)"
click_widget extract-go
wait_until 120 test -f "$work/big/big.bin" || fail "extract: the extraction did not finish"
wait_until 30 sh -c "! find '$work' -name '*.quobra-*' | grep -q ." || fail "extract: temporaries stayed"
[[ $(cksum <"$work/big/big.bin") == "$big_sum" ]] || fail "extract: the extracted file differs"
stop_window

# 2. Best, then the random bytes dropped on the drop zone: the progress
#    view's Cancel; the failure line stands under the drop zone.
start_window "$quobra"
region_x=20 region_y=372 region_w=460 region_h=24
click_widget level/2  # Best
drop_on_window "$work/big/big.bin"
cancel_job best cancel
[[ -z $(ls out) ]] || fail "best: Cancel left $(ls out)"
drop_on_window "$work/small.txt"
wait_until 60 test -f out/small.qob || fail "best: the small file was not compressed"
wait_until 30 sh -c "! find '$work/out' -name '*.tmp' | grep -q ." || fail "best: temporaries stayed"
"$quobra" t out/small.qob >/dev/null || fail "best: quobra t fails on the archive"
stop_window

echo "archiver cancel window: Cancel to \"Cancelled.\": extract ${latency[extract]} ms," \
     "best ${latency[best]} ms; both succeed without Cancel"
