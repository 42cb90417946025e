#!/usr/bin/env bash
# Cancel on the self-extractor's screen (CTest label "window"; needs
# openbox, xdotool, ImageMagick and openssl): a .run file holding 1 GiB of
# random bytes is started without arguments and Extract clicked; once the
# extraction has begun writing, a click on Cancel shows "Cancelled." (read
# from the X server's pixels against a kept picture) and leaves no output
# and no temporary file; Extract again then runs to its end and gives the
# file back whole. Prints the milliseconds from the click to "Cancelled."
# (a figure, not a limit: bench/windows measures Cancel's answers).
#   sfx_cancel_window_test.sh <quobra> <oxtel> <region_probe.py> <references> [--update]
# --update keeps a new picture of the notice instead of comparing.
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../../toolkit/window_test_lib.sh"
quobra=$(realpath "$1")
oxtel=$(realpath "$2")
probe=$(realpath "$3")
references=$(realpath "$4")
update=${5:-}
window_test_scratch

export QUOBRA_GUI_SETTINGS=$work/settings.txt QUOBRA_GUI_MUTE=1 TMPDIR=$work/tmp HOME=$work/home
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG QUOBRA_GUI_MODAL QUOBRA_GUI_NO_SFX QUOBRA_GUI_PASSWORD
mkdir -p "$work/tmp" "$HOME" "$work/bin" "$work/stand-in" "$work/src"
printf 'sounds=off\n' >"$QUOBRA_GUI_SETTINGS"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s/opened"\n' "$work" >"$work/stand-in/xdg-open"
chmod +x "$work/stand-in/xdg-open"
export PATH=$work/stand-in:$PATH

# The real programs side by side, so that `quobra a -sfx` finds the
# extractor; random bytes from a keystream, far quicker than the kernel's.
ln "$quobra" "$work/bin/quobra" 2>/dev/null || cp "$quobra" "$work/bin/quobra"
ln "$oxtel" "$work/bin/oxtel" 2>/dev/null || cp "$oxtel" "$work/bin/oxtel"
head -c 1G <(openssl enc -aes-128-ctr -pass pass:quobra -nosalt -pbkdf2 </dev/zero 2>/dev/null) >"$work/src/big.bin"
big_sum=$(cksum <"$work/src/big.bin")
(cd "$work/src" && "$work/bin/quobra" a -y -m1 -sfx "$work/bin/big.qob" big.bin >/dev/null)
rm -f "$work/src/big.bin" "$work/bin/big.qob"
[[ -f $work/bin/big.run ]] || fail "no big.run"
output=$work/bin/big
# What the extraction writes: its folder beside the .run file (which may
# stay, empty, after Cancel) and in it the file, unnamed while it grows (or
# staged under a temporary name where unnamed files are refused).
written() {
  writes_unnamed_in "$pid" "$work/bin" ||
    [[ -n $(find "$work/bin" \( -name '*.quobra-*' -o -name '*.tmp' \) -print -quit) ]]
}
left_behind() { find "$work/bin" -mindepth 1 ! -name big.run ! -name quobra ! -name oxtel ! -path "$output" -print; }

start_window_manager
start_window "$work/bin/big.run"

# Extract, then Cancel under the ring once the first bytes are out; the
# notice stands under Extract.
click_widget sfx-go
wait_widget sfx-cancel
point_at_widget sfx-cancel
wait_until 30 written || fail "the extraction wrote nothing"
region_x=195 region_y=364 region_w=110 region_h=46
latency=$(region_looks_like cancelled 60 -- xdotool click 1) || fail "no \"Cancelled.\""
nothing_left() { [[ -z $(left_behind) ]]; }
wait_until 30 nothing_left || fail "Cancel left $(left_behind)"
[[ ! -e $work/opened ]] || fail "the folder was shown after Cancel"

# Without Cancel the file comes out whole and the folder is shown.
click_widget sfx-go
wait_until 60 test -f "$work/opened" || fail "the extraction did not finish"
[[ $(cksum <"$output/big.bin") == "$big_sum" ]] || fail "the extracted file differs"
echo "sfx cancel window: Cancel to \"Cancelled.\" $latency ms; Extract without Cancel succeeds"
