#!/usr/bin/env bash
# Compressing through the archiver window under the test's X display:
#  - the start-up demo compresses a file and a folder into the destination,
#    the window stays open on its results, and `quobra t` passes on the archive;
#  - Cancel during a compression leaves neither the archive nor a temporary
#    file, and the window stays open;
#  - a close (SIGTERM) during a compression ends the process normally and
#    leaves nothing either;
#  - a folder dropped on the window (a file manager's XDND drag) is compressed;
#  - `quobra --add-here` on two files writes the archive beside them;
#  - `quobra --add` without a save dialog asks in the window, and writes the
#    archive beside the file when told so.
#  - files dropped together whose names are not UTF-8 are left out of the
#    archive, not stored under their folder's name, and so are they when a
#    file manager's --add-here hands them over.
#   archiver_compress_window_test.sh <quobra> <xdnd-send>
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../toolkit/window_test_lib.sh"
quobra=$(realpath "$1")
xdnd_send=$(realpath "$2")
window_test_scratch
export QUOBRA_GUI_SETTINGS=$work/settings.txt QUOBRA_GUI_NO_UPDATE= QUOBRA_GUI_MUTE=1
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG QUOBRA_GUI_DEMO QUOBRA_GUI_MODAL
cd "$work"
mkdir -p in/b out
printf 'alpha\n' > in/a.txt
seq 1 50000 > in/b/c.txt
# Enough data that a compression is still running when it is cancelled.
head -c 400000000 /dev/urandom > big.bin

# drop_on_window PATH...: a file manager's drag of the paths onto the drop zone.
drop_on_window() {
  local cx cy
  wait_widget drop-target
  read -r cx cy < <(widget_centre drop-target)
  "$xdnd_send" --window "$window" --at "$cx,$cy" --drop "$@" || fail "the window refused the drop"
}
temporaries() { find "$1" -name '*.tmp*' | grep -q .; }
no_temporaries() { ! temporaries "$1"; }
# The archive grows unnamed, or under a temporary name where the file system
# holds no unnamed files.
compressing() { writes_unnamed_in "$pid" out || temporaries out; }

# 1. The demo of a first run.
printf 'destination=%s\n' "$work/out" > settings.txt
export QUOBRA_GUI_DEMO="in/a.txt;in/b"
start_window "$quobra"
unset QUOBRA_GUI_DEMO
wait_until 30 test -f out/in.qob || fail "the demo wrote no out/in.qob"
wait_until 30 no_temporaries out || fail "temporary files left beside the archive"
"$quobra" t out/in.qob >/dev/null || fail "quobra t fails on the demo's archive"
kill -0 "$pid" || fail "the window did not stay open on its results"
stop_window

# 2. Cancel: the running job is stopped by the Cancel button.
rm -rf out && mkdir out
export QUOBRA_GUI_DEMO=big.bin
start_window "$quobra"
unset QUOBRA_GUI_DEMO
wait_until 30 compressing || fail "the compression never started"
click_widget cancel
wait_until 30 no_temporaries out || fail "temporary files stayed after Cancel"
[[ -z $(ls out) ]] || fail "Cancel left $(ls out)"
kill -0 "$pid" || fail "Cancel closed the window"
stop_window

# 3. A close during a compression.
export QUOBRA_GUI_DEMO=big.bin
start_window "$quobra"
unset QUOBRA_GUI_DEMO
wait_until 30 compressing || fail "the compression never started"
stop_window
[[ -z $(ls out) ]] || fail "a close during the compression left $(ls out)"

# 4. A folder dropped on the drop zone.
rm -rf out && mkdir out
start_window "$quobra"
drop_on_window "$work/in/b"
wait_until 30 test -f out/b.qob || fail "the dropped folder was not compressed"
wait_until 30 no_temporaries out || fail "temporary files left after the drop"
"$quobra" t out/b.qob >/dev/null || fail "quobra t fails on the dropped folder's archive"
stop_window

# 5. The file manager's --add-here on two files: the archive goes beside them.
start_window "$quobra" --add-here "$work/in/a.txt" "$work/in/b/c.txt"
wait_until 30 test -f in/in.qob || fail "--add-here wrote no in/in.qob"
wait_until 30 no_temporaries in || fail "temporary files left by --add-here"
"$quobra" t in/in.qob >/dev/null || fail "quobra t fails on the --add-here archive"
stop_window

# 6. --add without a session bus, so without a save dialog: the window opens
#    and asks in its drop zone; "save it beside the files" writes it there.
start_window env -u DBUS_SESSION_BUS_ADDRESS "$quobra" --add "$work/in/a.txt"
wait_widget place-beside
[[ ! -e in/a.qob ]] || fail "--add without a save dialog compressed before it was told where"
click_widget place-beside
wait_until 30 test -f in/a.qob || fail "--add without a save dialog wrote no in/a.qob"
wait_until 30 no_temporaries in || fail "temporary files left by --add"
"$quobra" t in/a.qob >/dev/null || fail "quobra t fails on the --add archive"
stop_window
# 7. Files whose names are not UTF-8 dropped with one that is: they are
#    skipped with a warning, never stored under their folder's name.
mkdir -p odd && rm -rf out && mkdir out
printf 'ok\n' > odd/ok.txt
printf 'one\n' > "$(printf 'odd/bad\xff1')"
printf 'two\n' > "$(printf 'odd/bad\xfe2')"
start_window "$quobra"
drop_on_window "$work/odd/ok.txt" "$(printf '%s/odd/bad\xff1' "$work")" "$(printf '%s/odd/bad\xfe2' "$work")"
wait_until 30 test -f out/odd.qob || fail "the dropped files were not compressed"
wait_until 30 no_temporaries out || fail "temporary files left after the drop"
listed=$("$quobra" l out/odd.qob) || fail "quobra l fails on the dropped files' archive"
grep -q '^1 files, 0 folders' <<<"$listed" || fail "the names that are not UTF-8 were stored: $listed"
stop_window
# 8. The same selection from the file manager's "Add to archive here": the
#    names that are not UTF-8 are skipped there too, and the rest is added.
start_window "$quobra" --add-here "$(printf '%s/odd/bad\xff1' "$work")" "$work/odd/ok.txt"
wait_until 30 test -f odd/odd.qob || fail "--add-here with a name that is not UTF-8 wrote no odd/odd.qob"
wait_until 30 no_temporaries odd || fail "temporary files left by --add-here"
listed=$("$quobra" l odd/odd.qob) || fail "quobra l fails on the --add-here archive"
grep -q '^1 files, 0 folders' <<<"$listed" || fail "--add-here stored other than ok.txt: $listed"
stop_window
echo "archiver window: demo, Cancel, close, a drop, --add-here (also with a name that is not UTF-8) and --add without a save dialog compress as they should"
