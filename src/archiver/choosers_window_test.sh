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
work=$(mktemp -d)
pids=()
pid=
cleanup() {
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
export QUOBRA_GUI_SETTINGS=$work/settings/settings.txt QUOBRA_GUI_NO_UPDATE=1 QUOBRA_GUI_MUTE=1
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG QUOBRA_GUI_DEMO QUOBRA_GUI_ARCHIVE QUOBRA_GUI_MODAL QUOBRA_GUI_SKINMENU
mkdir -p "$work/settings" "$work/dest" "$work/chosen"
printf 'sounds=off\ndestination=%s\n' "$work/dest" >"$QUOBRA_GUI_SETTINGS"
fail() { echo "choosers window: $*"; exit 1; }
shot() { window_shot "$@"; }
click() { window_click "$@"; }
setting() { sed -n "s/^$1=//p" "$QUOBRA_GUI_SETTINGS"; }
hex_of() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }

# A portal recent enough to take a start folder.
printf '{"version": 4, "response": 0, "uris": ["file://%s/chosen"]}' "$work" >"$work/portal-script.json"
/usr/bin/python3 "$portal" "$work/portal-script.json" "$work/portal-log" >"$work/portal-out" 2>&1 & pids+=($!)
for _ in $(seq 1 100); do grep -q ready "$work/portal-out" && break; sleep 0.1; done
grep -q ready "$work/portal-out" || fail "the fake portal did not start: $(cat "$work/portal-out")"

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
# The window's own id, as the portal names parents: "x11:" and lower-case hex.
parent_of_window() { printf 'x11:%x' "$window"; }

# Browse on the destination row: modal to the window, opened in the destination.
start
click 434 477
for _ in $(seq 1 50); do grep -q 'Where should the .qob archives be saved' "$work/portal-log" 2>/dev/null && break; sleep 0.1; done
ask=$(grep 'Where should the .qob archives be saved' "$work/portal-log") || fail "Browse did not ask the portal"
[[ $ask == *"\"parent\": \"$(parent_of_window)\""* ]] || fail "Browse named another parent than $(parent_of_window): $ask"
[[ $ask == *"\"current_folder\": \"$(hex_of "$work/dest")00\""* ]] || fail "Browse did not start in $work/dest: $ask"
sleep 0.5
[[ $(setting destination) == "$work/chosen" ]] || fail "the chosen folder was not kept: '$(setting destination)'"
stop

# In French, a skin file that takes a built-in skin's name is refused, and
# the whole message stands above the SKINS buttons.
printf '{"name": "Moon", "id": "moon", "vars": {"--bg": "#101020"}}' >"$work/moon.json"
printf '{"version": 4, "response": 0, "uris": ["file://%s/moon.json"]}' "$work" >"$work/portal-script.json"
: >"$work/portal-log"
QUOBRA_GUI_LANG=fr QUOBRA_GUI_SKINMENU=1 start
shot skins-fr
# Import a skin…, the panel's first button.
click "${SKIN_IMPORT_X:-610}" "${SKIN_IMPORT_Y:-516}"
for _ in $(seq 1 50); do [[ -s $work/portal-log ]] && break; sleep 0.1; done
ask=$(head -n 1 "$work/portal-log")
[[ $ask == *"\"parent\": \"$(parent_of_window)\""* ]] || fail "the skin import named another parent: $ask"
xdotool mousemove --window "$window" 5 300
sleep 0.8
shot skin-import-refused-fr
compare_window_shot skin-import-refused-fr
stop
echo "choosers window: modal to the window, Browse starts in the destination, the refused import is told in full"
