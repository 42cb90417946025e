#!/usr/bin/env bash
# The extractor's text fields under the test's X display (CTest label
# "window"): 500 characters typed 5 ms apart into the browser's search and
# into EXTRACT's destination all arrive, in order (read back through the
# clipboard with Ctrl+A, Ctrl+C) and the window still answers; a search
# typed in Arabic,
# Hindi and Chinese arrives whole (its picture kept with QUOBRA_SHOTS, for
# looking at).
#   oxtel_text_fields_window_test.sh <oxtel> <quobra>
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/../toolkit/window_test_lib.sh"
oxtel=$(realpath "$1")
quobra=$(realpath "$2")
update=
references=
window_test_scratch
export HOME=$work/home TMPDIR=$work/tmp QUOBRA_GUI_SETTINGS=$work/settings.txt
unset QUOBRA_GUI_SKIN QUOBRA_GUI_LANG QUOBRA_GUI_MODAL
mkdir -p "$HOME" "$TMPDIR"
printf 'sounds=0\n' >"$QUOBRA_GUI_SETTINGS"

tree=$work/tree
mkdir -p "$tree/docs"
echo readme >"$tree/docs/a.txt"
(cd "$tree" && "$quobra" a -y "$work/docs.qob" docs >/dev/null)

scripts="بحث सूची 文件"
bind_typed_characters "$scripts"
start_window_manager
source "$here/text_field_helpers.sh"
# A typed letter redraws the whole window, which llvmpipe takes 45 ms for on
# two busy cores, so the last key shows 60-100 ms after it there; the bound
# leaves room for a loaded test machine. Keys left to an idle timer come
# 0.25 s or more later.
long=$(python3 -c 'import string; a = string.ascii_letters + string.digits; print("".join(a[(i * 7) % len(a)] for i in range(500)))')

echo "== 500 characters typed 5 ms apart into the search"
start_browser "$work/docs.qob"
key ctrl+f
type_and_settle "$search_crop" "$long" || fail "500 characters typed into the search kept it changing"
field_text_is "$long" || fail "500 characters typed into the search arrived as '$(clipboard)'"
# Still answering: Escape empties the search at once.
key Escape
wait_until 30 field_text_is "" || fail "Escape did not empty the search: '$(clipboard)'"

echo "== a search in three scripts"
key ctrl+f
xdotool type --window "$window" --delay 20 "$scripts"
field_text_is "$scripts" || fail "the search '$scripts' arrived as '$(clipboard)'"
settled_window_shot search-scripts "$search_crop"
key Escape

echo "== 500 characters typed 5 ms apart into EXTRACT's destination"
destination=$work/$(python3 -c 'print("/".join("d%02d" % i + "x" * 46 for i in range(10)))')
destination=${destination:0:500}
key Escape
# The action bar's first button, "Extract all", opens EXTRACT.
click_widget a-all
click_widget x-dest
key ctrl+a
type_and_settle "$(crop_of x-dest)" "$destination" || fail "500 characters typed into the destination kept it changing"
field_text_is "$destination" || fail "500 characters typed into the destination arrived as '$(clipboard)'"
key Escape
stop_window
echo "extractor text fields: fast typing kept in order and shown at once, every script shown"
