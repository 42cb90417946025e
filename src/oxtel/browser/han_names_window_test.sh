#!/usr/bin/env bash
# Window test of Chinese file names on a machine without any Chinese system
# font (CTest label "window"): the test runs itself in a mount namespace of
# its own in which the system's CJK font folders are empty, so only the
# face built into oxtel can draw them. An archive made by quobra holds ten
# files whose names use fifty Han characters that no text of the windows
# uses; the browser's list of them is compared with a kept picture, which
# shows every character and no box or replacement mark.
#   han_names_window_test.sh <oxtel> <quobra> <reference folder> [--update]
# Exits 77 (skipped) where a mount namespace cannot be made (not root).
set -euo pipefail
if [[ -z ${HAN_TEST_NAMESPACE:-} ]]; then
  unshare -m true 2>/dev/null || { echo "han names window: no mount namespace here, skipped"; exit 77; }
  exec env HAN_TEST_NAMESPACE=1 unshare -m "$0" "$@"
fi
for folder in /usr/share/fonts/opentype/noto /usr/share/fonts/noto-cjk /usr/share/fonts/truetype/arphic \
              /usr/share/fonts/truetype/wqy; do
  [[ -d $folder ]] && mount -t tmpfs hidden "$folder"
done
source "$(dirname "$(realpath "$0")")/../../toolkit/window_test_lib.sh"
oxtel=$(realpath "$1")
quobra=$(realpath "$2")
references=$(realpath "$3")
update=${4:-}
window_test_scratch
export HOME=$work/home TMPDIR=$work/tmp QUOBRA_GUI_SETTINGS=$work/settings.txt QUOBRA_GUI_LANG=en TZ=UTC
unset QUOBRA_GUI_SKIN
mkdir -p "$HOME" "$TMPDIR"
printf 'sounds=0\n' >"$QUOBRA_GUI_SETTINGS"
fail() { echo "han names window: $*"; exit 1; }
[[ -z $(fc-list :lang=zh family) ]] || fail "a Chinese system font is still visible: $(fc-list :lang=zh family | head -1)"

tree=$work/tree
mkdir -p "$tree"
for name in 春夏秋冬山 水风景照旅 日庭聚猫狗 宠物花园晚 餐早饭咖啡 茶叶书绘画 乐钢琴吉电 影剧说诗歌 报合票账简 历纪计划预; do
  printf '%s\n' "$name" >"$tree/$name.txt"
done
find "$tree" -exec touch -d '2026-01-02 03:04:05' {} +
(cd "$tree" && "$quobra" a -y "$work/han.qob" ./*.txt >/dev/null)

openbox >/dev/null 2>&1 & pids+=($!)
"$oxtel" "$work/han.qob" & pids+=($!)
window=$(timeout 20 xdotool search --sync --name '^Oxtel$' | head -1)
[[ -n $window ]] || fail "no window"
# The listing grows the window to the browser's size by itself.
window_is_browser() { [[ $(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p') == 1120x720 ]]; }
wait_until 20 window_is_browser || fail "the browser did not open"
move_to_corner
xdotool mousemove 1270 890  # no row under the pointer
# The list pane: ten rows of names, sizes and dates.
settled_shot_matches han-names 520x360+270+190
