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
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null && { wait "$p" 2>/dev/null || true; }; done
  rm -rf "$work"
}
trap cleanup EXIT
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

openbox >/dev/null 2>&1 & pids+=($!)
sleep 0.5

# Browse is answered with this folder.
portal=$(cd "$(dirname "$0")/../../desktop" && pwd)/fake_portal.py
chosen=$work/chosen
mkdir -p "$chosen"
printf '{"response": 0, "uris": ["file://%s"]}' "$chosen" >"$work/portal-script.json"
/usr/bin/python3 "$portal" "$work/portal-script.json" "$work/portal-log" >"$work/portal-out" 2>&1 & pids+=($!)
for _ in $(seq 1 100); do grep -q ready "$work/portal-out" && break; sleep 0.1; done
grep -q ready "$work/portal-out" || { echo "package window: the fake portal did not start:"; cat "$work/portal-out"; exit 1; }

fail() { echo "package window: $*"; exit 1; }
shot() { [[ -z $shots ]] || import -window root "$shots/$1.png"; }
# A point of the 500 × 560 window, given from its top-left corner.
click_at() { xdotool mousemove $((wx + $1)) $((wy + $2)) click 1; sleep 0.5; }

start() {
  (cd "$work" && exec "$oxtel" "$work/photos.qop") & pid=$!
  pids+=("$pid")
  # Polled: a search can trip over another window going away meanwhile.
  id=
  for _ in $(seq 1 100); do
    id=$(xdotool search --name '^Oxtel$' 2>/dev/null | head -1 || true)
    [[ -n $id ]] && break
    sleep 0.2
  done
  [[ -n $id ]] || fail "no window"
  xdotool mousemove 0 0
  sleep 1.5
  eval "$(xdotool getwindowgeometry --shell "$id")"
  wx=$X wy=$Y
}
stop() { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; }
# The form's controls for this package, from the window's top-left corner.
approve=(95 345) password=(242 399) browse=(404 450) extract=(365 507)

start
import -window "$id" "$work/first.png"
shot form
if ! matches_reference "$work/first.png" "$reference" "first frame" 5; then
  cp "$work/first.png" "$PWD/package_dialog-failed.png"
  fail "the first frame differs from the reference (kept in $PWD/package_dialog-failed.png)"
fi

# Before I approve, Extract does nothing, whatever else is given.
click_at "${password[@]}"
xdotool type --delay 20 "open sesame"; sleep 0.3
click_at "${extract[@]}"
sleep 2
[[ ! -e $work/out ]] || fail "Extract acted before the terms were approved"

click_at "${approve[@]}"
click_at "${browse[@]}"
grep -q '"title": "Where should the files be extracted?"' "$work/portal-log" || fail "Browse asked the portal otherwise: $(cat "$work/portal-log")"
shot ready
click_at "${extract[@]}"
for _ in $(seq 1 50); do [[ -e "$chosen/Terms of use.txt" ]] && break; sleep 0.2; done
sleep 1
shot done
diff -r "$tree" "$chosen/tree" >/dev/null || fail "the unpacked files differ from the sources"
grep -qF "$(sed -e 's/[[:space:]]*$//' "$work/eula.txt")" "$chosen/Terms of use.txt" || fail "the terms of use lack the licence"
grep -qxF "package_dest=$chosen" "$QUOBRA_GUI_SETTINGS" || fail "the destination was not kept"
stop

# A wrong password: the form stays with the package's message, and nothing is written.
rm -rf "$chosen"
start
click_at "${approve[@]}"
click_at "${password[@]}"
xdotool type --delay 20 "wrong"; sleep 0.3
click_at "${extract[@]}"
sleep 3
shot wrong-password
[[ ! -e $chosen ]] || fail "a wrong password wrote files"
stop
echo "package window: ok"
