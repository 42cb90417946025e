#!/usr/bin/env bash
# OPEN PACKAGE under the test's X display (CTest label "window"): a package
# made at test time is dropped on a fresh window; Extract stays inert until
# the licence is approved and a password typed; the destination typed with
# spaces around it receives files equal to the sources; "Open folder" reaches
# a stand-in xdg-open. Screenshots go to $QUOBRA_SHOTS when it is set; the
# form before approval is compared with a reference within a tolerance.
#   open_package_window_test.sh <quobra> <xdnd-send> <quobra-test-package> <reference folder> [--update]
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../../toolkit/window_test_lib.sh"
quobra=$(realpath "$1")
xdnd_send=$(realpath "$2")
make_package=$(realpath "$3")
references=$(realpath "$4")
update=${5:-}
work=$(mktemp -d)
pid=
cleanup() {
  if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT
export QUOBRA_GUI_SETTINGS=$work/settings/settings.txt QUOBRA_GUI_NO_UPDATE= QUOBRA_GUI_MUTE=1
export HOME=$work/home
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG QUOBRA_GUI_DEMO QUOBRA_GUI_ARCHIVE QUOBRA_GUI_MODAL
mkdir -p "$work/settings" "$work/in/sub" "$work/bin" "$HOME"
# A relative remembered destination shows the same in every run.
printf 'sounds=off\npackage_dest=out\n' >"$QUOBRA_GUI_SETTINGS"
# The stand-in for the desktop's opener notes what it was asked to open.
printf '#!/bin/sh\nprintf "%%s" "$1" >"%s/opened.txt"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH=$work/bin:$PATH

printf 'alpha\n' >"$work/in/a.txt"
head -c 300000 /dev/urandom >"$work/in/sub/noise.bin"
printf 'Use these files kindly.' >"$work/eula.txt"
printf 'correct horse\n' | "$make_package" "$work/tools.qob" "Handy tools" --author Ada --eula "$work/eula.txt" "$work/in"
# A package with a cover picture and a description, and no licence text.
convert -size 256x256 gradient:'#3a7bd5-#f5a623' "$work/cover.png"
printf 'pw\n' | "$make_package" "$work/photos.qob" "Holiday photos" \
  --description "Pictures from the coast, sorted by day." --cover "$work/cover.png" "$work/in/a.txt"

start() {
  "$quobra" >"$work/out.txt" 2>&1 &
  pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
  sleep 1.5
}
stop() {
  kill -s TERM "$pid"
  wait "$pid" || { echo "the window did not close cleanly"; cat "$work/out.txt"; exit 1; }
  pid=
}
shot() { window_shot "$@"; }
compare_reference() { compare_window_shot "$@"; }
click() { window_click "$@"; }
setting() { sed -n "s/^$1=//p" "$QUOBRA_GUI_SETTINGS"; }

cd "$work"
start
"$xdnd_send" --window "$window" --at 250,209 --drop "$work/tools.qob" || { echo "the window refused the drop"; exit 1; }
sleep 1
shot open-package-form
compare_reference open-package-form

# Extract does nothing before the approval and the password.
click 365 512
sleep 1
[[ ! -e $work/out && $(setting package_dest) == out ]] || { echo "Extract acted without approval or password"; exit 1; }

click 78 279
shot open-package-approved
click 365 512
sleep 1
[[ ! -e $work/out ]] || { echo "Extract acted without a password"; exit 1; }
click 250 330
xdotool type --window "$window" --delay 40 "correct horse"
sleep 0.3
# The destination typed over the proposed one, with spaces around it.
click 185 381
xdotool keydown --window "$window" ctrl
sleep 0.2
xdotool key --window "$window" a
sleep 0.2
xdotool keyup --window "$window" ctrl
sleep 0.3
xdotool type --window "$window" --delay 20 "  $work/typed  "
sleep 0.5
shot open-package-filled
click 365 512
for _ in $(seq 300); do
  [[ -f $work/typed/in/a.txt ]] && cmp -s "$work/in/sub/noise.bin" "$work/typed/in/sub/noise.bin" && break
  sleep 0.2
done
sleep 0.5
diff -r "$work/in" "$work/typed/in" || { echo "the extracted files differ from the sources"; exit 1; }
[[ $(setting package_dest) == "$work/typed" ]] || { echo "package_dest saved as '$(setting package_dest)'"; exit 1; }
shot open-package-done
click 365 504
for _ in $(seq 50); do [[ -f $work/opened.txt ]] && break; sleep 0.2; done
[[ $(cat "$work/opened.txt" 2>/dev/null) == "$work/typed" ]] ||
  { echo "Open folder opened '$(cat "$work/opened.txt" 2>/dev/null)'"; exit 1; }
stop

# The cover and the description show; with no licence text there is nothing
# to approve, and the password field follows the summary.
start
"$xdnd_send" --window "$window" --at 250,209 --drop "$work/photos.qob" || { echo "the window refused the drop"; exit 1; }
sleep 1
shot open-package-cover
xdotool key --window "$window" Escape
sleep 0.5
shot open-package-closed
stop
# The window closed by SIGTERM right after Extract stops the unpacking and
# waits for it: once the process has ended, every file it left is whole and
# no temporary remains.
printf 'sounds=off\npackage_dest=%s\n' "$work/closed" >"$QUOBRA_GUI_SETTINGS"
start
"$xdnd_send" --window "$window" --at 250,209 --drop "$work/tools.qob" || { echo "the window refused the drop"; exit 1; }
sleep 1
click 78 279
click 250 330
xdotool type --window "$window" --delay 40 "correct horse"
xdotool mousemove --window "$window" 365 512
sleep 0.3
xdotool click --window "$window" 1
stop
if [[ -d $work/closed ]]; then
  while IFS= read -r -d '' file; do
    cmp -s "$file" "$work/in/${file#"$work/closed/in/"}" || { echo "closing during the unpacking left $file unfinished"; exit 1; }
  done < <(find "$work/closed" -type f -print0)
  [[ -z $(find "$work/closed" -name '*.quobra-*') ]] || { echo "closing during the unpacking left a temporary"; exit 1; }
fi
echo "open package: inert until approved and a password given; the files came out equal to the sources"
