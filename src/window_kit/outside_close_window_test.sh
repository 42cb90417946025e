#!/usr/bin/env bash
# Each window ends as its close button ends it whatever closes it from
# outside (CTest label "window"; needs openbox, xdotool and openssl):
#   outside_close_window_test.sh <quobra> <oxtel> <xdnd-send>
# Under a window manager, the window destroyed by another program (xdotool
# windowclose), its connection to the display killed (xdotool windowkill, as
# xkill does) and the manager's own close (Alt+F4, which asks the window to
# close): the program ends with status 0 and reports no X error. A job that
# runs then, a compression in the archiver, an extraction in the extractor,
# is cancelled and joined: nothing it wrote stays.
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../toolkit/window_test_lib.sh"
quobra=$(realpath "$1")
oxtel=$(realpath "$2")
xdnd_send=$(realpath "$3")
window_test_home
export QUOBRA_GUI_NO_UPDATE= QUOBRA_GUI_MUTE=1
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG QUOBRA_GUI_DEMO QUOBRA_GUI_MODAL QUOBRA_GUI_ARCHIVE QUOBRA_GUI_SKINMENU
mkdir -p "$work/out"
printf 'sounds=off\ndestination=%s\n' "$work/out" >"$QUOBRA_GUI_SETTINGS"

# 768 MiB of random bytes (a keystream, far quicker than the kernel's
# generator): Best takes minutes over them, an extraction seconds at least.
head -c 768M <(openssl enc -aes-128-ctr -pass pass:quobra -nosalt -pbkdf2 </dev/zero 2>/dev/null) >"$work/big.bin"
(cd "$work" && "$quobra" a -y -m1 big.qob big.bin >/dev/null)
mv "$work/big.bin" "$work/input.bin"

start_window_manager

# What a job of ours may leave while it writes where the file system holds
# no unnamed files; elsewhere its outputs grow unnamed.
temporaries() { find "$work" -path "$work/home" -prune -o \( -name '*.quobra-*' -o -name '*.tmp' \) -print; }
writing() { writes_unnamed_in "$pid" "$work" || [[ -n $(temporaries) ]]; }

# closed_from_outside NAME HOW: closes the window of `pid` the way HOW says
# and waits for the program to end with status 0, without an X error.
closed_from_outside() {
  local name=$1 how=$2 status=0 p kept=()
  case $how in
    windowclose) xdotool windowclose "$window" ;;
    windowkill) xdotool windowkill "$window" ;;
    alt+F4) timeout 30 xdotool windowactivate --sync "$window" key alt+F4 || fail "$name: the window manager did not activate the window" ;;
  esac
  wait_until 60 process_ended "$pid" || fail "$name: still running 60 s after $how"
  wait "$pid" || status=$?
  for p in "${pids[@]}"; do [[ $p == "$pid" ]] || kept+=("$p"); done
  pids=("${kept[@]}")
  [[ $status == 0 ]] || fail "$name: ended with status $status after $how: $(cat "$window_log")"
  if grep -E 'X Error|X connection|BadWindow' "$window_log"; then fail "$name: an X error after $how"; fi
}

# The archiver compressing the input at Best, dropped on its drop zone.
start_compression() {
  local cx cy
  start_window "$quobra"
  click_widget level/2
  wait_widget drop-target
  read -r cx cy < <(widget_centre drop-target)
  "$xdnd_send" --window "$window" --at "$cx,$cy" --drop "$work/input.bin" || fail "the archiver refused the drop"
  wait_until 30 writing || fail "the compression wrote nothing"
}
# The extractor extracting the archive into the folder it proposes beside it.
start_extraction() {
  start_window "$oxtel" "$work/big.qob"
  click_widget a-all
  click_widget x-go
  wait_until 30 writing || fail "the extraction wrote nothing"
}
nothing_left() {
  [[ -z $(ls "$work/out") ]] || fail "$1: the compression left $(ls "$work/out")"
  [[ -z $(find "$work" -name big.bin) ]] || fail "$1: the extraction left $(find "$work" -name big.bin)"
  [[ -z $(temporaries) ]] || fail "$1: left $(temporaries)"
}

for how in windowclose windowkill alt+F4; do
  start_window "$quobra"
  closed_from_outside "idle archiver" "$how"
  start_window "$oxtel"
  closed_from_outside "idle extractor" "$how"
done
for how in windowclose windowkill; do
  start_compression
  closed_from_outside "compressing archiver" "$how"
  nothing_left "compressing archiver, $how"
  start_extraction
  closed_from_outside "extracting extractor" "$how"
  nothing_left "extracting extractor, $how"
done
echo "closed from outside: both windows end with status 0, their jobs cancelled"
