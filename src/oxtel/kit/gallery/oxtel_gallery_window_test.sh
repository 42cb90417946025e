#!/usr/bin/env bash
# Window test of the extractor's drawing kit through oxtel-gallery; needs a
# display (CTest label "window": scripts/test runs it under xvfb-run with
# Mesa's llvmpipe).
#   oxtel_gallery_window_test.sh <oxtel-gallery> <folder of the reference pictures>
# Each reference-ppp<N>-<skin>-<lang>.png is the gallery's second frame at
# that scale, skin and language, looked at when it was made; a frame drawn
# now must match it within a tolerance.
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../../../toolkit/window_test_lib.sh"
gallery=$1
references=$2
window_test_scratch
# The gallery reads the skin registry, which may touch the settings file.
export QUOBRA_GUI_SETTINGS="$work/settings.txt"
export QUOBRA_GUI_MUTE=1

status=0
for reference in "$references"/reference-ppp*-*.png; do
  name=$(basename "$reference" .png)
  IFS=- read -r _ ppp rest <<<"$name"
  ppp=${ppp#ppp}
  lang=${rest##*-}
  skin=${rest%-*}
  "$gallery" --ppp "$ppp" --skin "$skin" --lang "$lang" --dump "$work/$name.pam"
  if ! matches_reference "$work/$name.pam" "$reference" "$name" 5; then
    convert "$work/$name.pam" "$window_test_keep/$name-failed.png"
    echo "frame kept in $window_test_keep/$name-failed.png"
    status=1
  fi
done
exit $status
