#!/usr/bin/env bash
# The archiver window's choosers under the test's X display (CTest label
# "window"), on a private session bus whose desktop portal is the fake one of
# the chooser's tests: every chooser names the window as its parent
# ("x11:<id>"), the destination row's Browse opens in the current
# destination, and in French a refused skin import is told in full above the
# SKINS buttons (compared with a kept picture, with a tolerance).
#   choosers_window_test.sh <quobra> <reference folder> [--update]
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../toolkit/window_test_lib.sh"
if [[ -z ${DBUS_SESSION_BUS_ADDRESS:-} || -z ${QUOBRA_PRIVATE_BUS:-} ]]; then
  QUOBRA_PRIVATE_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
quobra=$(realpath "$1")
references=$(realpath "$2")
update=${3:-}
portal=$(cd "$(dirname "$0")/../desktop" && pwd)/fake_portal.py
window_test_scratch
export QUOBRA_GUI_SETTINGS=$work/settings/settings.txt QUOBRA_GUI_NO_UPDATE=1 QUOBRA_GUI_MUTE=1
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG QUOBRA_GUI_DEMO QUOBRA_GUI_ARCHIVE QUOBRA_GUI_MODAL QUOBRA_GUI_SKINMENU
mkdir -p "$work/settings" "$work/dest" "$work/chosen"
printf 'sounds=off\ndestination=%s\n' "$work/dest" >"$QUOBRA_GUI_SETTINGS"
setting() { sed -n "s/^$1=//p" "$QUOBRA_GUI_SETTINGS"; }
hex_of() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }

# A portal recent enough to take a start folder.
printf '{"version": 4, "response": 0, "uris": ["file://%s/chosen"]}' "$work" >"$work/portal-script.json"
/usr/bin/python3 "$portal" "$work/portal-script.json" "$work/portal-log" >"$work/portal-out" 2>&1 & pids+=($!)
wait_until 30 grep -q ready "$work/portal-out" || fail "the fake portal did not start: $(cat "$work/portal-out")"

start() { start_window "$quobra"; }
stop() { stop_window; }
# The window's own id, as the portal names parents: "x11:" and lower-case hex.
parent_of_window() { printf 'x11:%x' "$window"; }

# Browse on the destination row: modal to the window, opened in the destination.
start
click_widget destination-browse
wait_until 30 grep -q 'Where should the .qob archives be saved' "$work/portal-log" || true
ask=$(grep 'Where should the .qob archives be saved' "$work/portal-log") || fail "Browse did not ask the portal"
[[ $ask == *"\"parent\": \"$(parent_of_window)\""* ]] || fail "Browse named another parent than $(parent_of_window): $ask"
[[ $ask == *"\"current_folder\": \"$(hex_of "$work/dest")00\""* ]] || fail "Browse did not start in $work/dest: $ask"
kept() { [[ $(setting destination) == "$work/chosen" ]]; }
wait_until 30 kept || fail "the chosen folder was not kept: '$(setting destination)'"
stop

# In French, a skin file that takes a built-in skin's name is refused, and
# the whole message stands above the SKINS buttons.
printf '{"name": "Moon", "id": "moon", "vars": {"--bg": "#101020"}}' >"$work/moon.json"
printf '{"version": 4, "response": 0, "uris": ["file://%s/moon.json"]}' "$work" >"$work/portal-script.json"
: >"$work/portal-log"
QUOBRA_GUI_LANG=fr QUOBRA_GUI_SKINMENU=1 start
settled_window_shot skins-fr
click_widget skin-import
wait_until 30 test -s "$work/portal-log" || true
ask=$(head -n 1 "$work/portal-log")
[[ $ask == *"\"parent\": \"$(parent_of_window)\""* ]] || fail "the skin import named another parent: $ask"
# The pointer off the buttons, so that none is drawn hovered.
point_at 5 300
settled_shot_matches skin-import-refused-fr
stop
echo "choosers window: modal to the window, Browse starts in the destination, the refused import is told in full"
