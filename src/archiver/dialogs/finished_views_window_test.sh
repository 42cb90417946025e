#!/usr/bin/env bash
# EXTRACT and OPEN PACKAGE show their finished view once the job has ended,
# under the test's X display (CTest label "window"): while the job runs, no
# control of the form is live, and a second click where Extract was finds
# nothing there; the finished view then comes and that click does not close
# it. How soon after the job's end the view comes is measured in
# bench/windows. Pictures of the finished views go to $QUOBRA_SHOTS when it
# is set.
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
# live_widget_at X Y: the id of the dialog's topmost enabled area that holds
# the point (the backdrop, which takes every click off the dialog, aside).
live_widget_at() {
  awk -F'\t' -v x="$1" -v y="$2" '$1 == "area" && $2 != "dialog-backdrop" && $7 == 1 && $8 == 1 &&
    $5 > 0 && $6 > 0 && x >= $3 && x < $3 + $5 && y >= $4 && y < $4 + $6 { found = $2 }
    END { if (found == "") exit 1; print found }' "$areas"
}
# form_ids: the ids of the dialog's areas (those registered after its
# backdrop), one a line.
form_ids() {
  awk -F'\t' '$1 == "area" && dialog { print $2 } $1 == "area" && $2 == "dialog-backdrop" { dialog = 1 }' "$areas"
}
# finished_after NAME GO SHOWN LAST CLOSER: clicks GO and, once its frame has
# taken the click, clicks its place again while the job runs; the finished
# view (its button SHOWN) comes once LAST (the output's final file) is in
# place, with none of the form's controls live beside it (but the dialog's
# cross, CLOSER), and that second click leaves it shown. A machine that
# finishes the job before the second click reaches a frame gives nothing to
# judge about that click, which is then said, not failed.
finished_after() {
  local name=$1 go=$2 shown=$3 last=$4 closer=$5 gx gy live form
  read -r gx gy < <(widget_centre "$go")
  form=$(form_ids)
  click_widget "$go"
  running() { ! widget_enabled "$go"; }
  wait_until 60 running || fail "$name: $go stayed live after its click"
  if [[ ! -f $last ]] && ! widget_present "$shown" && live=$(live_widget_at "$gx" "$gy"); then
    fail "$name: while the job runs, $live is live where $go was"
  fi
  clicked_primary 1
  local judged=1
  # The areas after the frame that took the click: the finished view's
  # button among them means the job may have ended first.
  if widget_present "$shown"; then judged=; fi
  wait_until 120 test -f "$last" || fail "$name: the job never put $last in place"
  wait_until 60 finished_view_shown "$shown" || fail "$name: the finished view is not what shows"
  window_shot "$name-finished"
  local id stayed=
  for id in $form; do
    [[ $id != "$closer" ]] && widget_enabled "$id" && stayed+=" $id"
  done
  [[ -z $stayed ]] || fail "$name: the form's$stayed stayed live beside the finished view"
  if [[ -z $judged ]]; then
    echo "$name: the job ended before the second click reached a frame; that click is not judged"
    return
  fi
  # Nothing the second click did closes it: a fresh frame still shows it.
  input_caught_up
  finished_view_shown "$shown" || fail "$name: the second click closed the finished view"
}

# EXTRACT, opened on the archive by the start-up switches.
QUOBRA_GUI_MODAL=extract QUOBRA_GUI_ARCHIVE=$work/big.qob start
wait_widget extract-go
finished_after extract extract-go extract-done-close "$work/big/in/f3.bin" extract-close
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
finished_after open-package pkgopen-go pkgopen-folder "$work/unpacked/in/f3.bin" pkgopen-close
same_as_source "$work/unpacked/in/f3.bin" || fail "open-package: the files differ from the sources"
stop_window
echo "both finished views came once their jobs ended, and stayed"
