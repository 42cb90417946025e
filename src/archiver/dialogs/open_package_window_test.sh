#!/usr/bin/env bash
# OPEN PACKAGE under the test's X display (CTest label "window"): a package
# made at test time is dropped on a fresh window; Extract stays inert until
# the licence is approved and a password typed; the destination typed with
# spaces around it receives files equal to the sources; "Open folder" reaches
# a stand-in xdg-open. Screenshots go to $QUOBRA_SHOTS when it is set; the
# form before approval is compared with a reference within a tolerance.
#   open_package_window_test.sh <quobra> <xdnd-send> <quobra-test-package> <reference folder> [--update]
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../../toolkit/window_test_lib.sh"
quobra=$(realpath "$1")
xdnd_send=$(realpath "$2")
make_package=$(realpath "$3")
references=$(realpath "$4")
update=${5:-}
window_test_scratch
export QUOBRA_GUI_SETTINGS=$work/settings/settings.txt QUOBRA_GUI_NO_UPDATE= QUOBRA_GUI_MUTE=1
export HOME=$work/home
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG QUOBRA_GUI_DEMO QUOBRA_GUI_ARCHIVE QUOBRA_GUI_MODAL
mkdir -p "$work/settings" "$work/in/sub" "$work/bin" "$HOME"
# A relative remembered destination shows the same in every run.
printf 'sounds=off\npackage_dest=out\n' >"$QUOBRA_GUI_SETTINGS"
# The stand-in for the desktop's opener notes what it was asked to open.
printf '#!/bin/sh\nprintf "%%s" "$1" >"%s/opened.txt"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH=$work/bin:$PATH

printf 'alpha\n' >"$work/in/a.txt"
head -c 300000 /dev/urandom >"$work/in/sub/noise.bin"
printf 'Use these files kindly.' >"$work/eula.txt"
printf 'correct horse\n' | "$make_package" "$work/tools.qob" "Handy tools" --author Ada --eula "$work/eula.txt" "$work/in"
# A package with a cover picture and a description, and no licence text.
convert -size 256x256 gradient:'#3a7bd5-#f5a623' "$work/cover.png"
printf 'pw\n' | "$make_package" "$work/photos.qob" "Holiday photos" \
  --description "Pictures from the coast, sorted by day." --cover "$work/cover.png" "$work/in/a.txt"

start() { start_window "$quobra"; }
stop() { stop_window; }
shot() { settled_window_shot "$@"; }
setting() { sed -n "s/^$1=//p" "$QUOBRA_GUI_SETTINGS"; }
# drop_package PATH: a file manager's drag of the package onto the drop zone;
# returns once its form is shown.
drop_package() {
  local cx cy
  wait_widget drop-target
  read -r cx cy < <(widget_centre drop-target)
  "$xdnd_send" --window "$window" --at "$cx,$cy" --drop "$1" || fail "the window refused the drop"
  wait_widget pkgopen-go
}

cd "$work"
start
drop_package "$work/tools.qob"
settled_shot_matches open-package-form

# Extract does nothing before the approval and the password: once the frame
# that took the click has settled, nothing was started.
click_widget pkgopen-go
shot open-package-inert
[[ ! -e $work/out && $(setting package_dest) == out ]] || fail "Extract acted without approval or password"

click_widget legal-approve
shot open-package-approved
click_widget pkgopen-go
shot open-package-approved-inert
[[ ! -e $work/out ]] || fail "Extract acted without a password"
click_widget extract-password
xdotool type --window "$window" --delay 40 "correct horse"
# The destination typed over the proposed one, with spaces around it.
click_widget extract-destination
xdotool key --window "$window" ctrl+a
xdotool type --window "$window" --delay 20 "  $work/typed  "
shot open-package-filled
click_widget pkgopen-go
extracted() { [[ -f $work/typed/in/a.txt ]] && cmp -s "$work/in/sub/noise.bin" "$work/typed/in/sub/noise.bin"; }
wait_until 60 extracted || fail "the package was not extracted to $work/typed"
# The finished view comes once the job has ended.
wait_widget pkgopen-folder 30
diff -r "$work/in" "$work/typed/in" || fail "the extracted files differ from the sources"
[[ $(setting package_dest) == "$work/typed" ]] || fail "package_dest saved as '$(setting package_dest)'"
shot open-package-done
click_widget pkgopen-folder
wait_until 30 test -f "$work/opened.txt" || true
[[ $(cat "$work/opened.txt" 2>/dev/null) == "$work/typed" ]] ||
  fail "Open folder opened '$(cat "$work/opened.txt" 2>/dev/null)'"
stop

# The cover and the description show; with no licence text there is nothing
# to approve, and the password field follows the summary.
start
drop_package "$work/photos.qob"
shot open-package-cover
xdotool key --window "$window" Escape
wait_widget_gone pkgopen-go
shot open-package-closed
stop
# In Arabic and Hindi a package with a cover, a description and a licence
# puts the destination below the fold of the form: once it has been clicked
# and the form wheeled back to its top, typing in it brings it into view
# whole, with its Browse button.
printf 'Use these files kindly.\n\nيُرجى استخدام هذه الملفات بلطف. यह दूसरा अनुच्छेद है।' >"$work/eula-mixed.txt"
printf 'pw\n' | "$make_package" "$work/tall.qob" "Handy tools أدوات" --author "Ada आदा" \
  --description $'Two paragraphs: tools for the workshop.\nأدوات للورشة — दूसरा अनुच्छेद.' \
  --eula "$work/eula-mixed.txt" --cover "$work/cover.png" "$work/in/a.txt"
row_height() { widget_rect "$1" | awk '{ print $4 }'; }
destination_whole() { [[ $(row_height extract-destination) == 26 && $(row_height extract-browse) == 26 ]]; }
destination_hidden() { (( $(row_height extract-destination) < 26 )); }
for language in ar hi; do
  export QUOBRA_GUI_LANG=$language
  start
  drop_package "$work/tall.qob"
  destination_hidden || fail "$language: the destination is not below the fold, so this shows nothing"
  scroll_to_widget extract-destination pkgopen-form#scroll-thumb
  click_widget extract-destination
  point_at_widget pkgopen-form#scroll-thumb
  xdotool click --repeat 12 --delay 30 4
  wait_until 10 destination_hidden || fail "$language: the wheel did not take the form back to its top"
  xdotool key --window "$window" End
  xdotool type --window "$window" --delay 20 "/x"
  wait_until 10 destination_whole || fail "$language: the destination being typed in stays cut at the fold"
  shot "open-package-typed-$language"
  stop
done
unset QUOBRA_GUI_LANG

# The window closed by SIGTERM right after Extract stops the unpacking and
# waits for it: once the process has ended, every file it left is whole and
# no temporary remains.
printf 'sounds=off\npackage_dest=%s\n' "$work/closed" >"$QUOBRA_GUI_SETTINGS"
start
drop_package "$work/tools.qob"
click_widget legal-approve
click_widget extract-password
xdotool type --window "$window" --delay 40 "correct horse"
click_widget pkgopen-go
stop
if [[ -d $work/closed ]]; then
  # An unpacking that ended before the signal also wrote the terms beside
  # the files: whole, as every file the window places.
  printf 'Handy tools\n\nUse these files kindly.\n' >"$work/terms-expected.txt"
  while IFS= read -r -d '' file; do
    source_file=$work/in/${file#"$work/closed/in/"}
    [[ $file == "$work/closed/Terms of use.txt" ]] && source_file=$work/terms-expected.txt
    cmp -s "$file" "$source_file" || fail "closing during the unpacking left $file unfinished"
  done < <(find "$work/closed" -type f -print0)
  [[ -z $(find "$work/closed" -name '*.quobra-*') ]] || fail "closing during the unpacking left a temporary"
fi
echo "open package: inert until approved and a password given; the files came out equal to the sources"
