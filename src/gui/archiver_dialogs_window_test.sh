#!/usr/bin/env bash
# The archiver window's dialogs under the test's X display (CTest label
# "window"). Each dialog is opened by QUOBRA_GUI_MODAL, its screenshot is
# kept in $QUOBRA_SHOTS (when set) for looking at, and the About, Split and
# Extract views are compared with references within a tolerance.
#   archiver_dialogs_window_test.sh <quobra-window-preview> <quobra> <reference folder> [--update]
set -euo pipefail
preview=$(realpath "$1")
quobra=$(realpath "$2")
references=$(realpath "$3")
update=${4:-}
work=$(mktemp -d)
pid=
cleanup() {
  if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT
export QUOBRA_GUI_SETTINGS=$work/settings/settings.txt QUOBRA_GUI_NO_UPDATE= QUOBRA_GUI_MUTE=1
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG QUOBRA_GUI_DEMO QUOBRA_GUI_ARCHIVE
mkdir -p "$work/settings" "$work/in"
printf 'sounds=off\n' >"$QUOBRA_GUI_SETTINGS"

# A small archive with a legal statement, made by the command line.
printf 'alpha\n' >"$work/in/a.txt"
printf 'Use these files kindly.\n' >"$work/terms.txt"
(cd "$work" && "$quobra" a -y -legal terms.txt photos.qob in >/dev/null)

start() {
  "$preview" >"$work/out.txt" 2>&1 &
  pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
  sleep 1.5
}
stop() {
  kill -s TERM "$pid"
  wait "$pid" || { echo "the window did not close cleanly"; cat "$work/out.txt"; exit 1; }
  pid=
}
shot() {
  local name=$1
  import -window "$window" "$work/$name.png"
  if [[ -n ${QUOBRA_SHOTS:-} ]]; then mkdir -p "$QUOBRA_SHOTS" && cp "$work/$name.png" "$QUOBRA_SHOTS/"; fi
}
compare_reference() {
  local name=$1
  if [[ $update == --update ]]; then cp "$work/$name.png" "$references/$name.png"; return; fi
  [[ -f $references/$name.png ]] || return 0
  # The tolerance covers FreeType and llvmpipe versions moving edge pixels.
  local differing total
  differing=$(compare -metric AE -fuzz 6% "$work/$name.png" "$references/$name.png" null: 2>&1 || true)
  total=$(( $(identify -format '%w * %h' "$references/$name.png") ))
  echo "$name: $differing of $total pixels differ from the reference"
  [[ $differing =~ ^[0-9]+$ ]] && (( differing * 100 <= total )) || {
    cp "$work/$name.png" "$PWD/$name-failed.png"; echo "kept in $PWD/$name-failed.png"; exit 1; }
}

for modal in about split legal; do
  QUOBRA_GUI_MODAL=$modal start
  shot "$modal"
  [[ $modal == legal ]] || compare_reference "$modal"
  stop
done

# A relative archive path proposes a relative destination, the same in every run.
cd "$work"
QUOBRA_GUI_MODAL=extract QUOBRA_GUI_ARCHIVE=photos.qob start
shot extract-form
compare_reference extract-form
stop
echo "archiver dialogs: opened, painted and closed"
