#!/usr/bin/env bash
# Window test of the toolkit through quobra-gallery; needs a display (CTest
# label "window": scripts/test runs it under xvfb-run with Mesa's llvmpipe).
#   gallery_window_test.sh <quobra-gallery> <reference.png>
# 1. Blending read back at 1, 1.5 and 2 pixels per point: a half-transparent
#    fill over a known colour within 1/255, a glow disc's midpoint at half its core.
# 2. The window manager reads the icon we computed, colour under alpha 0 included.
# 3. The first frame at 2 pixels per point matches the reference picture.
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../../toolkit/window_test_lib.sh"
gallery=$1
reference=$2
window_test_scratch

for ppp in 1 1.5 2; do
  "$gallery" --check --ppp "$ppp" || { echo "pixel checks failed at ppp $ppp"; exit 1; }
done

start_window "$gallery"
icon=$(xprop -notype -f _NET_WM_ICON 32c _NET_WM_ICON -id "$window")
stop_window
values=$(sed 's/^_NET_WM_ICON = //; s/,//g' <<<"$icon")
read -r -a v <<<"$values"
[[ ${v[0]} == 64 && ${v[1]} == 64 && ${#v[@]} == $((2 + 64 * 64)) ]] || { echo "icon is not 64 x 64: ${v[*]:0:4}"; exit 1; }
# Cardinals are ARGB; pixel (column, row) is entry 2 + row × 64 + column.
check_icon() {
  local column=$1 row=$2 want=$3
  local got=${v[$((2 + row * 64 + column))]}
  [[ $got == "$want" ]] || { printf 'icon (%d, %d): got %08X, want %08X\n' "$column" "$row" "$got" "$want"; exit 1; }
}
check_icon 0 0 $((0x000E2250))
check_icon 63 63 $((0x000E2250))
check_icon 31 31 $((0xFFEAF4FF))
check_icon 32 32 $((0xFFEAF4FF))
check_icon 57 31 $((0xFF1E9BFF))
check_icon 62 31 $((0xFF0E2250))
check_icon 63 31 $((0x000E2250))

"$gallery" --ppp 2 --dump "$work/frame.pam"
matches_reference "$work/frame.pam" "$reference" frame 5 || {
  convert "$work/frame.pam" "$window_test_keep/gallery-frame-failed.png"; fail "frame kept in $window_test_keep/gallery-frame-failed.png"; }
