#!/usr/bin/env bash
# EXTRACT and OPEN PACKAGE show their finished view as soon as the job has
# ended, under the test's X display (CTest label "window"): the time from
# the rename of the job's last output file to the frame whose check badge
# appears is read straight from the X server (region_probe.py) and must stay
# within 300 ms; a second click where Extract was, 0.5 s after the first and
# while the job still runs, finds no live control there, and the finished
# view stays. Pictures of the finished views go to $QUOBRA_SHOTS when it is
# set.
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

# Enough data that each job outlasts the second click even on a fast disk,
# yet quick to make: three files of zeros, which both the archive and the
# package shrink to almost nothing, while extracting them still writes
# every byte. The sources go once both are made: the output is compared
# with zeros.
size=$((640 << 20))
for n in 1 2 3; do head -c "$size" /dev/zero >"$work/in/f$n.bin"; done
(cd "$work" && "$quobra" a -y -m1 big.qob in >/dev/null)
printf 'pw\n' | "$make_package" "$work/big-package.qob" "Big" "$work/in"
rm -r "$work/in"
same_as_source() { cmp -s <(head -c "$size" /dev/zero) "$1"; }

start() { start_window "$quobra"; }

# finished_view_shown ID: the finished view's button ID is on the window and
# its check badge is drawn (the ring's left and top in the badge's colour).
finished_view_shown() {
  widget_shown "$1" || return 1
  import -window "$window" "$work/check.png"
  green_at 224 104 && green_at 250 78
}
# green_at X Y: the pixel is the check badge's colour, not the panel's.
green_at() {
  local r g b
  read -r r g b < <(convert "$work/check.png" -format '%[fx:int(255*p{'"$1,$2"'}.r)] %[fx:int(255*p{'"$1,$2"'}.g)] %[fx:int(255*p{'"$1,$2"'}.b)]' info:)
  (( g > r + 60 && g > b + 10 ))
}
# finished_within NAME GO SHOWN LAST: clicks GO, clicks its place again 0.5 s
# later, and checks that the finished view (its button SHOWN) appears within
# 300 ms of LAST's arrival (the output's final rename) and then stays.
finished_within() {
  local name=$1 go=$2 shown=$3 last=$4 ms
  # The badge's place is read once now and watched from LAST's arrival on.
  "$probe" "$window" 224 78 52 40 changed 120 -- \
    bash -c 'until [[ -f $0 ]]; do sleep 0.002; done' "$last" >"$work/ms.txt" &
  local watcher=$!
  click_widget "$go"
  # The interval the test is about: a second click half a second later,
  # where the finished view's own buttons will be.
  sleep 0.5
  [[ ! -f $last ]] || fail "$name: the job ended before the second click; the test's data is too small"
  clicked_primary 1
  wait "$watcher" || fail "$name: the finished view never came"
  ms=$(cat "$work/ms.txt")
  echo "$name: finished view $ms ms after the last output was in place"
  (( ms <= 300 )) || { window_shot "$name-late"; exit 1; }
  wait_until 10 finished_view_shown "$shown" || fail "$name: the finished view is not what shows"
  window_shot "$name-finished"
  # Nothing the second click did closes it: a fresh frame still shows it.
  input_caught_up
  finished_view_shown "$shown" || fail "$name: the second click closed the finished view"
}

# EXTRACT, opened on the archive by the start-up switches.
QUOBRA_GUI_MODAL=extract QUOBRA_GUI_ARCHIVE=$work/big.qob start
wait_widget extract-go
finished_within extract extract-go extract-done-close "$work/big/in/f3.bin"
same_as_source "$work/big/in/f3.bin" || fail "extract: the files differ from the sources"
rm -r "$work/big" "$work/big.qob"
stop_window

# OPEN PACKAGE, opened by dropping the package; the password typed first.
printf 'sounds=off\npackage_dest=%s\n' "$work/unpacked" >"$QUOBRA_GUI_SETTINGS"
start
wait_widget drop-target
read -r drop_x drop_y < <(widget_centre drop-target)
"$xdnd_send" --window "$window" --at "$drop_x,$drop_y" --drop "$work/big-package.qob" || fail "the window refused the drop"
settled_window_shot package-form
click_widget extract-password
xdotool type --window "$window" --delay 40 "pw"
settled_window_shot package-typed
finished_within open-package pkgopen-go pkgopen-folder "$work/unpacked/in/f3.bin"
same_as_source "$work/unpacked/in/f3.bin" || fail "open-package: the files differ from the sources"
stop_window
echo "both finished views came at once and stayed"
