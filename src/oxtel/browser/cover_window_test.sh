#!/usr/bin/env bash
# Window test of the archive's cover and the settings that must not override
# the environment (CTest label "window"). An encrypted archive with a cover
# picture is opened in Arabic (QUOBRA_GUI_LANG=ar) while the settings file
# says French: after two settings reads the header still shows the Arabic
# summary beside the cover's tile, and the DETAILS pane of the archive shows
# every row down to ENCRYPTION at the window's own 1,120 × 720 (both compared
# with kept pictures, with a tolerance). A click on the tile opens the Cover
# dialog over the browser; Escape closes it and leaves the browser as it was.
#   cover_window_test.sh <oxtel> <quobra> <reference folder> [--update]
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../../toolkit/window_test_lib.sh"
oxtel=$(realpath "$1")
quobra=$(realpath "$2")
references=$(realpath "$3")
update=${4:-}
window_test_scratch
export HOME=$work/home TMPDIR=$work/tmp QUOBRA_GUI_SETTINGS=$work/settings.txt
export QUOBRA_GUI_LANG=${COVER_TEST_LANG:-ar} QUOBRA_GUI_PASSWORD=secret123
[[ -n ${COVER_TEST_SKIN:-} ]] && export QUOBRA_GUI_SKIN=$COVER_TEST_SKIN || unset QUOBRA_GUI_SKIN
mkdir -p "$HOME" "$TMPDIR"
printf 'sounds=0\nlanguage=fr\n' >"$QUOBRA_GUI_SETTINGS"
# The share of pixels (in thousandths) that differ between two pictures.
differing_per_mille() {
  local n total
  n=$(pixels_differing "$1" "$2")
  total=$(( $(identify -format '%w * %h' "$2") ))
  [[ $n =~ ^[0-9]+$ ]] || { echo 1000; return; }
  echo $(( n * 1000 / total ))
}

tree=$work/tree
mkdir -p "$tree/docs"
printf '12345678' >"$tree/report.pdf"
printf 'readme\n' >"$tree/docs/a.txt"
find "$tree" -exec touch -d '2026-01-02 03:04:05' {} +
convert -size 256x256 gradient:'#2050d0-#f0a030' -fill white -draw 'circle 128 128 128 64' "$work/cover.png"
(cd "$tree" && "$quobra" a -y -psecret123 -cover "$work/cover.png" "$work/covered.qob" report.pdf docs >/dev/null)

start_window_manager
start_window "$oxtel" "$work/covered.qob"
# The listing (after the key is derived) grows the window by itself; it is
# only moved into the corner.
browser_size() { [[ $(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p') == 1120x720 ]]; }
wait_until 30 browser_size ||
  fail "the browser's window is $(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p'), not 1120x720"
move_to_corner
wait_widget header-cover
# Two more reads of the settings file, which the window makes on its own
# clock: each is seen as the file closed after reading (inotify).
python3 - "$QUOBRA_GUI_SETTINGS" <<'PY' || fail "the window did not read its settings twice within 60 s"
import ctypes, os, select, struct, sys, time
libc = ctypes.CDLL(None, use_errno=True)
fd = libc.inotify_init1(os.O_NONBLOCK)
IN_CLOSE_NOWRITE = 0x10
if fd < 0 or libc.inotify_add_watch(fd, sys.argv[1].encode(), IN_CLOSE_NOWRITE) < 0:
    sys.exit("inotify: " + os.strerror(ctypes.get_errno()))
reads, deadline = 0, time.monotonic() + 60
while reads < 2 and time.monotonic() < deadline:
    if select.select([fd], [], [], 1)[0]:
        data = os.read(fd, 4096)
        while data:
            reads += 1
            data = data[16 + struct.unpack_from("iIII", data)[3]:]
sys.exit(0 if reads >= 2 else 1)
PY

# screen_part NAME: the window's picture as $work/NAME.png (its corner is the screen's).
screen_part() {
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop 1120x720+0+0 +repage "$work/$1.png"
}
point_at 1000 650
settled_window_shot browser-cover
screen_part browser
convert "$work/browser.png" -crop 620x50+0+4 +repage "$work/header-cover-ar.png"
convert "$work/browser.png" -crop 280x513+824+157 +repage "$work/details-encrypted-ar.png"
compare_window_shot header-cover-ar
compare_window_shot details-encrypted-ar

# The tile right of the program's name opens the Cover dialog over the browser.
click_widget header-cover
covered() { widget_present header-cover && ! widget_shown header-cover; }
wait_until 30 covered || fail "no Cover dialog after the click on the tile"
settled_window_shot cover-dialog
screen_part dialog
changed=$(differing_per_mille "$work/dialog.png" "$work/browser.png")
(( changed > 150 )) || fail "no Cover dialog after the click on the tile (${changed}‰ of the window changed)"

xdotool key --window "$window" Escape
wait_widget header-cover
point_at 1000 650
settled_window_shot after-escape
screen_part after
left=$(differing_per_mille "$work/after.png" "$work/browser.png")
(( left <= 10 )) || fail "Escape did not close the Cover dialog (${left}‰ still differ)"
echo "cover window: the tile, the Cover dialog and the encrypted archive's details as kept, in $QUOBRA_GUI_LANG"
