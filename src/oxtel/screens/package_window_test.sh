#!/usr/bin/env bash
# Window test of the extractor's package dialog (CTest label "window";
# scripts/test runs it under xvfb-run), on a private session bus
# (dbus-run-session) where the file chooser's fake portal answers Browse.
# Needs openbox, xdotool, ImageMagick's import and compare, and python3-gi.
#   package_window_test.sh <oxtel> <quobra-test-package> <reference.png> [folder for the screenshots]
# A package with a licence and a password, made at test time, is opened as a
# user would: its first frame must match the reference within a tolerance;
# Extract does nothing before I approve; then the terms are approved, the
# password typed, a folder chosen with Browse, Extract clicked, and the files
# unpacked there must equal the sources. A second run with a wrong password
# keeps the form and writes nothing.
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../../toolkit/window_test_lib.sh"
oxtel=$(realpath "$1")
maker=$(realpath "$2")
reference=$(realpath "$3")
shots=${4:-}
[[ -z $shots ]] || { mkdir -p "$shots"; shots=$(realpath "$shots"); }
window_test_scratch
export HOME=$work/home TMPDIR=$work/tmp QUOBRA_GUI_SETTINGS=$work/settings.txt
mkdir -p "$HOME" "$TMPDIR"
# A relative destination keeps the path the dialog shows the same on every run.
printf 'sounds=0\npackage_dest=out\n' >"$QUOBRA_GUI_SETTINGS"

tree=$work/tree
mkdir -p "$tree/sub"
echo hello >"$tree/a.txt"
head -c 30000 /dev/urandom >"$tree/sub/b.bin"
for i in $(seq 1 200); do printf 'These are the terms. '; done >"$work/eula.txt"
echo "open sesame" | "$maker" "$work/photos.qop" "Holiday photos" --eula "$work/eula.txt" \
  --author "Ann Lee" --description "Pictures from the trip." "$tree"

start_window_manager

# Browse is answered with this folder.
portal=$(cd "$(dirname "$0")/../../desktop" && pwd)/fake_portal.py
chosen=$work/chosen
mkdir -p "$chosen"
printf '{"response": 0, "uris": ["file://%s"]}' "$chosen" >"$work/portal-script.json"
/usr/bin/python3 "$portal" "$work/portal-script.json" "$work/portal-log" >"$work/portal-out" 2>&1 & pids+=($!)
wait_until 30 grep -q ready "$work/portal-out" || fail "the fake portal did not start: $(cat "$work/portal-out")"

shot() { [[ -z $shots ]] || import -window root "$shots/$1.png"; }
start() { start_window env -C "$work" "$oxtel" "$work/photos.qop"; wait_widget pkgopen-go 30; }
stop() { stop_window; }
# The pointer away from the form: the first frame is compared unhovered.
point_away() { point_at 2 2; }

start
point_away
settled_window_shot first
shot form
if ! matches_reference "$work/first.png" "$reference" "first frame" 5; then
  cp "$work/first.png" "$window_test_keep/package_dialog-failed.png"
  fail "the first frame differs from the reference (kept in $window_test_keep/package_dialog-failed.png)"
fi

# Before I approve, Extract does nothing, whatever else is given: once the
# frame that took the click has settled, nothing was started.
click_widget extract-password
xdotool type --delay 20 "open sesame"
click_widget pkgopen-go
settled_window_shot unapproved
[[ ! -e $work/out ]] || fail "Extract acted before the terms were approved"

click_widget legal-approve
click_widget extract-browse
wait_until 30 grep -q '"title": "Where should the files be extracted?"' "$work/portal-log" ||
  fail "Browse asked the portal otherwise: $(cat "$work/portal-log")"
shot ready
click_widget pkgopen-go
wait_until 30 test -e "$chosen/Terms of use.txt" || fail "nothing was unpacked into $chosen"
# The finished view comes once the job has ended.
wait_widget pkgopen-folder 30
shot done
diff -r "$tree" "$chosen/tree" >/dev/null || fail "the unpacked files differ from the sources"
grep -qF "$(sed -e 's/[[:space:]]*$//' "$work/eula.txt")" "$chosen/Terms of use.txt" || fail "the terms of use lack the licence"
grep -qxF "package_dest=$chosen" "$QUOBRA_GUI_SETTINGS" || fail "the destination was not kept"
stop

# A wrong password: the form stays with the package's message, and nothing is written.
rm -rf "$chosen"
start
click_widget legal-approve
click_widget extract-password
xdotool type --delay 20 "wrong"
click_widget pkgopen-go
# The job refuses the password and the form comes back with its message.
wait_widget pkgopen-go 30
settled_window_shot wrong-password
shot wrong-password
[[ ! -e $chosen ]] || fail "a wrong password wrote files"
stop
echo "package window: ok"
