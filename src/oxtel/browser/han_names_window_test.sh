#!/usr/bin/env bash
# Window test of Chinese and other CJK file names on a machine without any
# CJK system font (CTest label "window"): the test runs itself in a mount
# namespace of its own in which every font folder that holds a face able to
# draw one of its characters is empty, so only the face built into oxtel can
# draw them, whatever else the machine has installed. An archive made by
# quobra holds files whose names use fifty Han characters that no text of the
# windows uses, Han beyond the Basic Multilingual Plane, bopomofo, kana,
# Hangul and an enclosed form; the browser's list of them is compared with a
# kept picture, which shows every character and no box or replacement mark.
#   han_names_window_test.sh <oxtel> <quobra> <reference folder> [--update]
# Exits 77 (skipped) where a mount namespace cannot be made (not root).
set -euo pipefail
if [[ -z ${HAN_TEST_NAMESPACE:-} ]]; then
  unshare -m true 2>/dev/null || { echo "han names window: no mount namespace here, skipped"; exit 77; }
  exec env HAN_TEST_NAMESPACE=1 unshare -m "$0" "$@"
fi
# One character of each kind the names use, as fontconfig charsets: 一, 𫖯,
# 𬌗, ㄅ, フ, 한, ㈱.
probes=(4e00 2b5af 2c317 3105 30d5 d55c 3231)
# The folders are found, and the window and the check below see the fonts,
# through one fontconfig of the test's own, which takes every face in the
# font folders, bitmap faces too: the system's configuration may reject
# those and so miss their folders. Its cache is made afresh, in a folder of
# its own each time: a cache made before the folders were hidden would still
# list their faces.
fonts_conf() {
  cat <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><dir>/usr/share/fonts</dir><dir>/usr/local/share/fonts</dir><cachedir>$1</cachedir></fontconfig>
EOF
}
# The folders of every face that configuration knows that draws one of
# them, and those of the CJK faces oxtel reads by their paths.
cjk_font_folders() {
  local c
  for c in "${probes[@]}"; do fc-list --format='%{file}\n' ":charset=$c"; done | while read -r f; do dirname "$f"; done
  printf '%s\n' /usr/share/fonts/opentype/noto /usr/share/fonts/noto-cjk
}
finding=$(mktemp -d)
fonts_conf "$finding/cache" >"$finding/fonts.conf"
# A parent sorts before its children: once it is hidden they are gone too.
while read -r folder; do
  if [[ -d $folder ]]; then mount -t tmpfs hidden "$folder"; fi
done < <(FONTCONFIG_FILE=$finding/fonts.conf cjk_font_folders | sort -u)
rm -rf "$finding"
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
fonts_conf "$work/fontconfig" >"$work/fonts.conf"
export FONTCONFIG_FILE=$work/fonts.conf
for c in "${probes[@]}"; do
  shown=$(fc-list --format='%{family[0]} (%{file})\n' ":charset=$c" | head -1)
  [[ -z $shown ]] || fail "a CJK system font is still visible for U+$c: $shown"
done

tree=$work/tree
mkdir -p "$tree"
for name in 春夏秋冬山 水风景照旅 日庭聚猫狗 宠物花园晚 餐早饭咖啡 茶叶书绘画 乐钢琴吉电 影剧说诗歌 报合票账简 历纪计划预; do
  printf '%s\n' "$name" >"$tree/$name.txt"
done
for name in '王𫖯 李𬌗明' 'ㄅㄆㄇ ファイル' '한국어 ㈱'; do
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
wait_until 60 window_is_browser || fail "the browser did not open"
move_to_corner
xdotool mousemove 1270 890  # no row under the pointer
# The list pane: thirteen rows of names, sizes and dates.
settled_shot_matches han-names 520x420+270+190
