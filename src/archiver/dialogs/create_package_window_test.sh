#!/usr/bin/env bash
# The CREATE PACKAGE dialog under the test's X display (CTest label
# "window"), as a new user meets it: the Package pill opens the form, files
# come from the desktop portal (the chooser tests' fake portal on a private
# session bus), the fields are typed, Create Package writes the package and
# the main window shows it with its size. The empty form and the main
# window's finished view are compared with references within a tolerance; screenshots go to $QUOBRA_SHOTS when set.
#   create_package_window_test.sh <quobra> <reference folder> [--update]
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../../toolkit/window_test_lib.sh"
if [[ -z ${DBUS_SESSION_BUS_ADDRESS:-} || -z ${QUOBRA_PRIVATE_BUS:-} ]]; then
  QUOBRA_PRIVATE_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
quobra=$(realpath "$1")
references=$(realpath "$2")
update=${3:-}
portal=$(cd "$(dirname "$0")/../../desktop" && pwd)/fake_portal.py
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
export QUOBRA_GUI_SETTINGS=$work/settings/settings.txt QUOBRA_GUI_NO_UPDATE=1 QUOBRA_GUI_MUTE=1
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG QUOBRA_GUI_DEMO QUOBRA_GUI_ARCHIVE QUOBRA_GUI_MODAL
mkdir -p "$work/settings" "$work/in/sub" "$work/out"
# The destination is remembered from an earlier package.
printf 'sounds=off\npackage_dest=%s\n' "$work/out" >"$QUOBRA_GUI_SETTINGS"
printf 'alpha\n' >"$work/in/a.txt"
head -c 200000 /dev/urandom >"$work/in/sub/noise.bin"

printf '{"response": 0, "uris": ["file://%s/in/a.txt", "file://%s/in/sub/noise.bin"]}' "$work" "$work" \
  >"$work/portal-script.json"
/usr/bin/python3 "$portal" "$work/portal-script.json" "$work/portal-log" >"$work/portal-out" 2>&1 & pids+=($!)
for _ in $(seq 1 100); do grep -q ready "$work/portal-out" && break; sleep 0.1; done
grep -q ready "$work/portal-out" || { echo "the fake portal did not start:"; cat "$work/portal-out"; exit 1; }

"$quobra" >"$work/out.txt" 2>&1 & pids+=($!)
pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
sleep 1.5

shot() { window_shot "$@"; }
compare_reference() { compare_window_shot "$@"; }
click() { window_click "$@"; }
type_into() {
  click "$1" "$2"
  xdotool type --window "$window" --delay 30 "$3"
  sleep 0.3
}
setting() { sed -n "s/^$1=//p" "$QUOBRA_GUI_SETTINGS"; }

click 382 95  # the Package pill
shot package-empty
compare_reference package-empty

type_into 287 127 "Tones"
type_into 287 177 "Ann"
type_into 240 312 "correct horse"
type_into 240 362 "correct horse"
# The files row lies below the fold: the wheel scrolls the form down.
xdotool mousemove --window "$window" 240 300
for _ in 1 2 3 4 5 6; do xdotool click --window "$window" 5; sleep 0.1; done
sleep 0.5
click 80 462  # Choose files
grep -q '"title": "Choose files to package"' "$work/portal-log" || { echo "the portal was not asked:"; cat "$work/portal-log"; exit 1; }
# The chooser is modal to the window.
grep -q "\"parent\": \"$(printf 'x11:%x' "$window")\"" "$work/portal-log" ||
  { echo "the chooser named another parent:"; cat "$work/portal-log"; exit 1; }
shot package-filled

click 365 512  # Create Package
for _ in $(seq 100); do [[ -f $work/out/Tones.qob ]] && break; sleep 0.2; done
[[ -f $work/out/Tones.qob ]] || { echo "no package was written:"; ls -la "$work/out"; cat "$work/out.txt"; exit 1; }
[[ $(head -c 8 "$work/out/Tones.qob") == QUOBRAX2 ]] || { echo "Tones.qob is not a package"; exit 1; }
[[ $(ls "$work/out") == Tones.qob ]] || { echo "something besides the package was left:"; ls -la "$work/out"; exit 1; }
[[ $(setting package_author) == Ann && $(setting package_dest) == "$work/out" ]] ||
  { echo "remembered as author '$(setting package_author)', destination '$(setting package_dest)'"; exit 1; }
sleep 1
shot package-done
compare_reference package-done
# The main window's finished view: the dialog has gone and the result is on screen.
kill -s TERM "$pid"
wait "$pid" || { echo "the window did not close cleanly"; cat "$work/out.txt"; exit 1; }
echo "create package: the form filled by typing and the portal wrote Tones.qob, shown in the main window"
