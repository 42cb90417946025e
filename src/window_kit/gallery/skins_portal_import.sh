#!/usr/bin/env bash
# Part of skins_window_test.sh, run on a private session bus
# (dbus-run-session): Import a skin… in quobra-gallery --skins asks the desktop
# portal, here the fake portal of the chooser's tests, and the chosen file
# becomes the current skin.
#   skins_portal_import.sh <quobra-gallery> <work folder>
set -euo pipefail
gallery=$1
work=$2
portal=$(cd "$(dirname "$0")/../../desktop" && pwd)/fake_portal.py
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
export QUOBRA_GUI_SETTINGS=$work/portal-config/settings.txt
printf '{"name": "Portal Pink", "id": "portal-pink", "vars": {"--bg": "#5a1040", "--app-bg": "#5a1040"}}' \
  >"$work/pink.json"
printf '{"response": 0, "uris": ["file://%s/pink.json"]}' "$work" >"$work/portal-script.json"
/usr/bin/python3 "$portal" "$work/portal-script.json" "$work/portal-log" >"$work/portal-out" 2>&1 & pids+=($!)
for _ in $(seq 1 100); do grep -q ready "$work/portal-out" && break; sleep 0.1; done
grep -q ready "$work/portal-out" || { echo "the fake portal did not start:"; cat "$work/portal-out"; exit 1; }
"$gallery" --skins >"$work/portal-gallery-log" 2>&1 & pids+=($!)
window=$(xdotool search --sync --name '^Quobra skins$' | head -1)
xdotool mousemove --window "$window" 110 515
sleep 0.3
xdotool mousemove --window "$window" 111 515 click 1
for _ in $(seq 1 100); do grep -q '^closed, current skin portal-pink$' "$work/portal-gallery-log" && break; sleep 0.1; done
grep -q '^closed, current skin portal-pink$' "$work/portal-gallery-log" || {
  echo "the portal's file was not imported:"; cat "$work/portal-gallery-log" "$work/portal-log"; exit 1; }
grep -q '"title": "Import a skin\\u2026"' "$work/portal-log" || { echo "the portal was asked otherwise:"; cat "$work/portal-log"; exit 1; }
grep -q '"Skin files", \[\[0, "\*.json"\]\]' "$work/portal-log" || { echo "no skin filter:"; cat "$work/portal-log"; exit 1; }
[[ -f $work/portal-config/skins/portal-pink.skin.json ]] || { echo "the imported file is missing"; exit 1; }
echo "the portal's file was imported and applied"
