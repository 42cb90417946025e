#!/usr/bin/env bash
# EXTRACT and OPEN PACKAGE show their finished view as soon as the job has
# ended, under the test's X display (CTest label "window"): the time from
# the rename of the job's last output file to the frame whose check badge
# appears is read straight from the X server (region_probe.py) and must stay
# within 300 ms; a second click on Extract's place 0.5 s after the first,
# while the job runs, finds no live control there, and the finished view
# stays. Pictures of the finished views go to $QUOBRA_SHOTS when it is set.
#   finished_views_window_test.sh <quobra> <xdnd-send> <quobra-test-package> <region_probe.py>
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../../toolkit/window_test_lib.sh"
quobra=$(realpath "$1")
xdnd_send=$(realpath "$2")
make_package=$(realpath "$3")
probe=$(realpath "$4")
update=
window_test_scratch
export QUOBRA_GUI_SETTINGS=$work/settings/settings.txt QUOBRA_GUI_NO_UPDATE= QUOBRA_GUI_MUTE=1
export HOME=$work/home
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG QUOBRA_GUI_DEMO QUOBRA_GUI_ARCHIVE QUOBRA_GUI_MODAL
mkdir -p "$work/settings" "$work/in" "$work/bin" "$HOME"
# The desktop's opener is not this test's business.
printf '#!/bin/sh\nexit 0\n' >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH=$work/bin:$PATH

# Enough data that each job outlasts the second click: three files of
# noise, so that nothing compresses them away.
for n in 1 2 3; do head -c $((48 << 20)) /dev/urandom >"$work/in/f$n.bin"; done
(cd "$work" && "$quobra" a -y -m1 big.qob in >/dev/null)
printf 'pw\n' | "$make_package" "$work/big-package.qob" "Big" "$work/in"

start() {
  # The frame report lets the shared click helper wait for the window to see the pointer.
  areas=$work/areas.txt
  QUOBRA_AREAS_FILE=$areas "$quobra" >"$work/out.txt" 2>&1 &
  pid=$!
  pids+=("$pid")
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
  settled_window_shot started
}
stop() {
  kill -s TERM "$pid"
  wait "$pid" || { echo "the window did not close cleanly"; cat "$work/out.txt"; exit 1; }
}
# green_at X Y: the pixel is the check badge's colour, not the panel's.
green_at() {
  local r g b
  read -r r g b < <(convert "$work/check.png" -format '%[fx:int(255*p{'"$1,$2"'}.r)] %[fx:int(255*p{'"$1,$2"'}.g)] %[fx:int(255*p{'"$1,$2"'}.b)]' info:)
  (( g > r + 60 && g > b + 10 ))
}
# finished_view_shown: the badge's ring at its left and its top.
finished_view_shown() {
  import -window "$window" "$work/check.png"
  green_at 224 104 && green_at 250 78
}
# finished_within NAME LAST: clicks Extract, clicks its place again 0.5 s
# later, and checks that the finished view appears within 300 ms of LAST's
# arrival (the output's final rename) and then stays.
finished_within() {
  local name=$1 last=$2 ms
  # The badge's place is read once now and watched from LAST's arrival on.
  "$probe" "$window" 224 78 52 40 changed 120 -- \
    bash -c 'until [[ -f $0 ]]; do sleep 0.002; done' "$last" >"$work/ms.txt" &
  local watcher=$!
  xdotool mousemove --window "$window" 365 512
  xdotool click --window "$window" 1
  # The interval the test is about: a second click half a second later.
  sleep 0.5
  [[ ! -f $last ]] || { echo "$name: the job ended before the second click; the test's data is too small"; exit 1; }
  xdotool click --window "$window" 1
  wait "$watcher" || { echo "$name: the finished view never came"; exit 1; }
  ms=$(cat "$work/ms.txt")
  echo "$name: finished view $ms ms after the last output was in place"
  (( ms <= 300 )) || { window_shot "$name-late"; exit 1; }
  wait_until 10 finished_view_shown || { echo "$name: the finished view is not what shows"; exit 1; }
  window_shot "$name-finished"
  # Nothing the second click did closes it: a fresh frame still shows it.
  xdotool mousemove --window "$window" 250 300
  wait_until 5 finished_view_shown || { echo "$name: the second click closed the finished view"; exit 1; }
}

# EXTRACT, opened on the archive by the start-up switches.
QUOBRA_GUI_MODAL=extract QUOBRA_GUI_ARCHIVE=$work/big.qob start
finished_within extract "$work/big/in/f3.bin"
cmp -s "$work/in/f3.bin" "$work/big/in/f3.bin" || { echo "extract: the files differ from the sources"; exit 1; }
stop

# OPEN PACKAGE, opened by dropping the package; the password typed first.
printf 'sounds=off\npackage_dest=%s\n' "$work/unpacked" >"$QUOBRA_GUI_SETTINGS"
start
"$xdnd_send" --window "$window" --at 250,209 --drop "$work/big-package.qob" || { echo "the window refused the drop"; exit 1; }
settled_window_shot package-form
window_click 250 164
xdotool type --window "$window" --delay 40 "pw"
settled_window_shot package-typed
finished_within open-package "$work/unpacked/in/f3.bin"
cmp -s "$work/in/f3.bin" "$work/unpacked/in/f3.bin" || { echo "open-package: the files differ from the sources"; exit 1; }
stop
echo "both finished views came at once and stayed"
