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
window_test_scratch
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
wait_until 30 grep -q ready "$work/portal-out" || fail "the fake portal did not start: $(cat "$work/portal-out")"

start_window "$quobra"

shot() { settled_window_shot "$@"; }
type_into() {
  click_widget "$1"
  xdotool type --window "$window" --delay 30 "$2"
}
setting() { sed -n "s/^$1=//p" "$QUOBRA_GUI_SETTINGS"; }

click_widget package-pill
settled_shot_matches package-empty

type_into pkg-name "Tones"
type_into pkg-author "Ann"
type_into pkg-password "correct horse"
type_into pkg-password-confirm "correct horse"
# The wheel over the description box, which has nothing to scroll of its
# own, scrolls the form around it.
description_top() { widget_rect pkg-description | awk '{ print $2 }'; }
top_before=$(description_top)
point_at_widget pkg-description
xdotool click 5
form_moved() { (( $(description_top) < top_before )); }
wait_until 10 form_moved || fail "the wheel over the description box left the form where it was"
# The files row lies below the fold: the wheel scrolls the form down.
scroll_to_widget pkg-choose-files pkg-password
click_widget pkg-choose-files
wait_until 30 grep -q '"title": "Choose files to package"' "$work/portal-log" ||
  fail "the portal was not asked: $(cat "$work/portal-log")"
# The chooser is modal to the window.
grep -q "\"parent\": \"$(printf 'x11:%x' "$window")\"" "$work/portal-log" ||
  fail "the chooser named another parent: $(cat "$work/portal-log")"
shot package-filled

click_widget pkg-go
wait_until 30 test -f "$work/out/Tones.qob" || fail "no package was written: $(ls -la "$work/out")"
[[ $(head -c 8 "$work/out/Tones.qob") == QUOBRAX2 ]] || fail "Tones.qob is not a package"
only_package() { [[ $(ls "$work/out") == Tones.qob ]]; }
wait_until 30 only_package || fail "something besides the package was left: $(ls -la "$work/out")"
[[ $(setting package_author) == Ann && $(setting package_dest) == "$work/out" ]] ||
  fail "remembered as author '$(setting package_author)', destination '$(setting package_dest)'"
# The main window's finished view: the dialog has gone and the result is on screen.
wait_widget_gone pkg-go
settled_shot_matches package-done
stop_window
echo "create package: the form filled by typing and the portal wrote Tones.qob, shown in the main window"
