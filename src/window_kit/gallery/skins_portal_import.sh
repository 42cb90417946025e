#!/usr/bin/env bash
# Part of skins_window_test.sh, run on a private session bus
# (dbus-run-session): Import a skin… in quobra-gallery --skins asks the desktop
# portal, here the fake portal of the chooser's tests, and the chosen file
# becomes the current skin.
#   skins_portal_import.sh <quobra-gallery>
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../../toolkit/window_test_lib.sh"
gallery=$1
window_test_scratch
portal=$(cd "$(dirname "$0")/../../desktop" && pwd)/fake_portal.py
export QUOBRA_GUI_SETTINGS=$work/portal-config/settings.txt
printf '{"name": "Portal Pink", "id": "portal-pink", "vars": {"--bg": "#5a1040", "--app-bg": "#5a1040"}}' \
  >"$work/pink.json"
printf '{"response": 0, "uris": ["file://%s/pink.json"]}' "$work" >"$work/portal-script.json"
/usr/bin/python3 "$portal" "$work/portal-script.json" "$work/portal-log" >"$work/portal-out" 2>&1 & pids+=($!)
wait_until 30 grep -q ready "$work/portal-out" || fail "the fake portal did not start: $(cat "$work/portal-out")"
start_window "$gallery" --skins
click_widget skin-import
wait_until 30 grep -q '^closed, current skin portal-pink$' "$window_log" ||
  fail "the portal's file was not imported: $(cat "$window_log" "$work/portal-log")"
grep -q '"title": "Import a skin\\u2026"' "$work/portal-log" || fail "the portal was asked otherwise: $(cat "$work/portal-log")"
grep -q '"Skin files", \[\[0, "\*.json"\]\]' "$work/portal-log" || fail "no skin filter: $(cat "$work/portal-log")"
[[ -f $work/portal-config/skins/portal-pink.skin.json ]] || fail "the imported file is missing"
echo "the portal's file was imported and applied"
