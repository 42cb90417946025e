#!/usr/bin/env bash
# The archiver window's dialogs under the test's X display (CTest label
# "window"). Each dialog is opened by QUOBRA_GUI_MODAL, its screenshot is
# kept in $QUOBRA_SHOTS (when set) for looking at, and the About, Split and
# Extract views are compared with references within a tolerance.
#   archiver_dialogs_window_test.sh <quobra> <xdnd-send> <reference folder> [--update]
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../../toolkit/window_test_lib.sh"
quobra=$(realpath "$1")
xdnd_send=$(realpath "$2")
references=$(realpath "$3")
update=${4:-}
window_test_scratch
export QUOBRA_GUI_SETTINGS=$work/settings/settings.txt QUOBRA_GUI_NO_UPDATE= QUOBRA_GUI_MUTE=1
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG QUOBRA_GUI_DEMO QUOBRA_GUI_ARCHIVE
mkdir -p "$work/settings" "$work/in"
printf 'sounds=off\n' >"$QUOBRA_GUI_SETTINGS"

# A small archive with a legal statement, made by the command line.
printf 'alpha\n' >"$work/in/a.txt"
printf 'Use these files kindly.\n' >"$work/terms.txt"
(cd "$work" && "$quobra" a -y -legal terms.txt photos.qob in >/dev/null)

start() { start_window "$quobra"; }
stop() { stop_window; }
# shot NAME: the settled window as NAME.png, kept in $QUOBRA_SHOTS when set.
shot() { settled_window_shot "$@"; }
setting() { sed -n "s/^$1=//p" "$QUOBRA_GUI_SETTINGS"; }

for modal in about split legal; do
  QUOBRA_GUI_MODAL=$modal start
  if [[ $modal == legal ]]; then shot "$modal"; else settled_shot_matches "$modal"; fi
  stop
done

# The switch opens Split with "700" and its preset chosen: Save at once
# stores 700 MB.
QUOBRA_GUI_MODAL=split start
click_widget split-save
split_saved() { [[ $(setting split) == "$1" && ( -z ${2:-} || $(setting sfx) == "$2" ) ]]; }
wait_until 30 split_saved 734003200 || fail "split opened without 700 MB: saved '$(setting split)'"
stop
printf 'sounds=off\n' >"$QUOBRA_GUI_SETTINGS"

# Split: the "700 MB" chip, then Save, stores the size in bytes and closes.
QUOBRA_GUI_MODAL=split start
click_widget split-chip1  # 700 MB
click_widget split-save
wait_until 30 split_saved 734003200 0 || fail "split saved as '$(setting split)', sfx '$(setting sfx)'"
shot split-saved
stop

# Legal on first use: Save refuses a blank statement; switched off, Save
# writes an empty legal.txt beside the settings and legal=0.
QUOBRA_GUI_MODAL=legal start
click_widget legal-save
shot legal-refused
[[ ! -e $work/settings/legal.txt && -z $(setting legal) ]] || fail "a refused save stored something"
click_widget legal-attach
click_widget legal-save
legal_saved_off() { [[ -f $work/settings/legal.txt && ! -s $work/settings/legal.txt && $(setting legal) == 0 ]]; }
wait_until 30 legal_saved_off || fail "legal not saved as switched off"
stop
# Typed terms are written as typed; the switch opens on again over the
# blank statement saved above.
QUOBRA_GUI_MODAL=legal start
click_widget legal-editor
xdotool type --window "$window" --delay 40 "Our terms"
# The keys come before the click's pointer move, which a frame answers
# only once it has taken them.
click_widget legal-save
legal_saved_on() { [[ $(cat "$work/settings/legal.txt") == "Our terms" && $(setting legal) == 1 ]]; }
wait_until 30 legal_saved_on ||
  fail "typed terms saved as '$(cat "$work/settings/legal.txt")', legal=$(setting legal)"
stop

# The switch opens Legal with attach on even when the pill is off: Save
# keeps the remembered terms and switches it on.
sed -i 's/^legal=.*/legal=0/' "$QUOBRA_GUI_SETTINGS"
QUOBRA_GUI_MODAL=legal start
shot legal-remembered
click_widget legal-save
wait_until 30 legal_saved_on || fail "legal opened with attach off: legal=$(setting legal)"
stop

# A later volume given to the switch opens its set's first volume, as a drop
# does, and extracts the whole set.
mkdir -p "$work/multi-in"
head -c 400000 /dev/urandom >"$work/multi-in/noise.bin"
(cd "$work/multi-in" && "$quobra" a -y -v100k ../multi.qob noise.bin >/dev/null)
[[ -f $work/multi.q02 ]] || fail "no second volume was written"
QUOBRA_GUI_MODAL=extract QUOBRA_GUI_ARCHIVE=$work/multi.q02 start
shot extract-later-volume
click_widget extract-go
wait_until 30 cmp -s "$work/multi/noise.bin" "$work/multi-in/noise.bin" ||
  fail "multi.q02 did not extract its set: $(ls "$work")"
shot extract-later-volume-done
stop

# A relative archive path proposes a relative destination, the same in every run.
cd "$work"
QUOBRA_GUI_MODAL=extract QUOBRA_GUI_ARCHIVE=photos.qob start
settled_shot_matches extract-form
stop

# Archives extracted through the dialog by clicks match the command line's
# extraction of the same archive. One carries a password and a statement and
# opens by the start-up switches; one carries only a password and is dropped
# on the main window.
mkdir -p "$work/in/sub"
head -c 300000 /dev/urandom >"$work/in/sub/noise.bin"
"$quobra" a -y '-pcorrect horse' -legal terms.txt locked.qob in >/dev/null
"$quobra" a -y '-pcorrect horse' sealed.qob in >/dev/null
extract_by_clicks() {
  local archive=$1 shots=$2
  [[ $shots == yes ]] && shot extract-statement
  if [[ $archive == locked ]]; then click_widget legal-approve; fi
  click_widget extract-password
  xdotool type --window "$window" --delay 40 "correct horse"
  [[ $shots == yes ]] && shot extract-password
  click_widget extract-go
  extracted() { cmp -s "$archive/in/sub/noise.bin" in/sub/noise.bin && [[ -f $archive/in/a.txt ]]; }
  wait_until 30 extracted || fail "$archive: the dialog extracted nothing"
  # The job's last file is renamed into place before the job ends.
  wait_widget_gone extract-cancel 30
  "$quobra" x -y -accept '-pcorrect horse' "$archive.qob" -d "by-cli-$archive/" >/dev/null
  diff -r "$archive" "by-cli-$archive" || fail "$archive: the dialog's extraction differs from quobra x"
}
QUOBRA_GUI_MODAL=extract QUOBRA_GUI_ARCHIVE=locked.qob start
extract_by_clicks locked yes
shot extract-done
stop
start
wait_widget drop-target
read -r cx cy < <(widget_centre drop-target)
"$xdnd_send" --window "$window" --at "$cx,$cy" --drop "$work/sealed.qob" || fail "the window refused the drop"
wait_widget extract-password
extract_by_clicks sealed no
stop
echo "archiver dialogs: opened, painted and closed; the switches' states; a later volume extracts its set; extractions by clicks match quobra x"
