#!/usr/bin/env bash
# Opening foreign files in the extractor's window, under the test's X
# display (CTest label "window"):
# - a TAR.GZ whose opening takes seconds (4 GiB of zeros in one entry, made
#   here as a single gzip member in a few seconds) shows its progress in the
#   start screen's ring; Escape, once the ring shows the opening, ends it
#   (read straight from the X server: the ring's title goes), and the
#   window stays on the start screen, with no browser (how soon is
#   printed, not bounded);
# - `oxtel x.7z` says that the file is a 7z archive and which programs read
#   it, compared with a kept picture of the message.
# Pictures go to $QUOBRA_SHOTS when it is set.
#   foreign_opening_window_test.sh <oxtel> <region_probe.py> <reference folder> [--update]
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../../toolkit/window_test_lib.sh"
oxtel=$(realpath "$1")
probe=$(realpath "$2")
references=$(realpath "$3")
update=${4:-}
window_test_scratch
export QUOBRA_GUI_SETTINGS=$work/settings/settings.txt QUOBRA_GUI_MUTE=1 HOME=$work/home
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG QUOBRA_GUI_PASSWORD
mkdir -p "$work/settings" "$HOME"
printf 'sounds=off\n' >"$QUOBRA_GUI_SETTINGS"

# A TAR of one 4 GiB file of zeros, gzipped: after the header, deflate
# blocks of zeros flushed to whole bytes repeat exactly, so one block is
# written again and again instead of compressing 4 GiB.
python3 - "$work/big.tar.gz" $((4 << 30)) <<'EOF'
import struct, sys, tarfile, zlib
out, size = sys.argv[1], int(sys.argv[2])
info = tarfile.TarInfo("big")
info.size, info.mtime = size, 0
header = info.tobuf(format=tarfile.GNU_FORMAT)
tail = (-size) % 512 + 1024  # the entry's padding and the two end blocks
chunk = bytes(1 << 20)
deflate = zlib.compressobj(1, zlib.DEFLATED, -15)
first = deflate.compress(header) + deflate.flush(zlib.Z_FULL_FLUSH)
zeros = [deflate.compress(chunk) + deflate.flush(zlib.Z_FULL_FLUSH) for _ in range(3)]
assert zeros[1] == zeros[2], "flushed blocks of zeros do not repeat"
count, rest = divmod(size + tail, len(chunk))
crc = zlib.crc32(header)
with open(out, "wb") as f:
    f.write(b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03" + first + zeros[0])
    crc = zlib.crc32(chunk, crc)
    for _ in range(count - 1):
        f.write(zeros[1])
        crc = zlib.crc32(chunk, crc)
    f.write(deflate.compress(bytes(rest)) + deflate.flush())
    crc = zlib.crc32(bytes(rest), crc)
    f.write(struct.pack("<II", crc & 0xFFFFFFFF, (len(header) + size + tail) & 0xFFFFFFFF))
EOF

start() { start_window "$oxtel" "$@"; }
stop() { stop_window; }
window_size() { xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }

cd "$work"
start big.tar.gz
# The point of the test: the opening is under way, its ring and Cancel
# shown, when it is cancelled.
wait_widget cancel-open 60
window_shot opening-ring
# The ring's title ("OPENING") is read once, then watched from the Escape on.
ms=$("$probe" "$window" 150 328 200 16 changed 60 -- xdotool key --window "$window" Escape) ||
  { window_shot opening-not-cancelled; fail "the opening went on after Escape"; }
echo "the opening ended $ms ms after Escape"
wait_widget_gone cancel-open 60
# No job is left that could open the browser later: the window keeps the
# start screen's size and shows it.
window_shot opening-cancelled
[[ $(window_size) == 500x560 ]] || fail "the browser opened after the cancel ($(window_size))"
stop

# A 7z archive, made by the peer program, gets the message that names it.
command -v 7zz >/dev/null || { echo "7zz is missing: scripts/deps installs it"; exit 1; }
printf 'some words\n' >"$work/words.txt"
7zz a -bd -bso0 x.7z words.txt
start x.7z
settled_shot_matches seven-zip-message
stop
echo "the cancelled opening left the start screen, and the 7z file was named"
