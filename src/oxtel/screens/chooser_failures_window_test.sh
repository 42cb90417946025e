#!/usr/bin/env bash
# Window test of the choosers that cannot be shown, and of SIGTERM while one
# is open (CTest label "window"; run under xvfb-run -a -s "-screen 0
# 1280x900x24 -noreset"). Needs xdotool and ImageMagick's import and compare.
#   chooser_failures_window_test.sh <oxtel> <quobra>
# Without a session bus, every chooser of the extractor is clicked by its id:
# the start screen's "choose an archive", the browser's "Open another
# archive", Browse in the Extract dialog, Browse on the self-extractor
# screen and "Import a skin…" in SKINS. Each time the screen says why where
# the user looked (the picture of that line changes), nothing goes to
# standard error, and the screen stays usable. Then, on a private bus whose
# fake portal never answers, SIGTERM ends each program while its chooser is
# open. Screenshots are kept in $QUOBRA_SHOTS when it is set; QUOBRA_GUI_LANG
# and QUOBRA_GUI_SKIN pick the language and skin of the pictures (English
# and the default skin unless set).
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../../toolkit/window_test_lib.sh"
oxtel=$(realpath "$1")
quobra=$(realpath "$2")
portal=$(cd "$(dirname "$(realpath "$0")")/../../desktop" && pwd)/fake_portal.py
window_test_scratch
export HOME=$work/home TMPDIR=$work/tmp QUOBRA_GUI_SETTINGS=$work/settings.txt QUOBRA_GUI_NO_UPDATE=1
export QUOBRA_GUI_MUTE=1 QUOBRA_GUI_LANG=${QUOBRA_GUI_LANG:-en}
unset QUOBRA_GUI_HOVER QUOBRA_GUI_MODAL QUOBRA_GUI_PASSWORD QUOBRA_GUI_LANGMENU QUOBRA_GUI_SKINMENU
unset QUOBRA_GUI_NO_SFX QUOBRA_GUI_DEMO QUOBRA_GUI_ARCHIVE
unset DBUS_SESSION_BUS_ADDRESS
mkdir -p "$HOME" "$TMPDIR" "$work/in" "$work/bin"
printf 'sounds=off\n' >"$QUOBRA_GUI_SETTINGS"
printf 'alpha\n' >"$work/in/a.txt"
"$quobra" a -y -m1 "$work/photos.qob" "$work/in" >/dev/null
# A self-extractor is a copy of the extractor beside the archiver.
ln "$quobra" "$work/bin/quobra" 2>/dev/null || cp "$quobra" "$work/bin/quobra"
ln "$oxtel" "$work/bin/oxtel" 2>/dev/null || cp "$oxtel" "$work/bin/oxtel"
(cd "$work" && "$work/bin/quobra" a -y -m1 -sfx "$work/bin/photos.qob" in >/dev/null)
[[ -f $work/bin/photos.run ]] || fail "no self-extractor was made"

start() { start_window "$@"; move_to_corner; }
geometry() { xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p'; }
# The pointer in the window's top-left corner, off every widget.
point_away() { point_at 4 4; }

# said_after_click ID BOX NAME: clicks ID and waits until the part BOX
# (WxH+X+Y) of the window's picture has changed, with the pointer moved off
# the widgets before both pictures so that no hover differs; the picture
# after is kept as NAME.
said_after_click() {
  local id=$1 box=$2 name=$3
  point_away
  settled_window_shot "$name-before" "$box"
  click_widget "$id"
  input_caught_up
  point_away
  region_changed() {
    window_shot "$name"
    [[ $(pixels_differing "$work/$name.png[$box]" "$work/$name-before.png[$box]") -gt 40 ]]
  }
  wait_until 30 region_changed || fail "nothing was said at $box after $id"
  wait_widget_enabled "$id" || fail "$id is no longer usable after the chooser failed"
}
# nothing_on_stderr WHAT: the window told the user, not only its terminal.
nothing_on_stderr() {
  ! grep -q 'file chooser could not be shown' "$window_log" || fail "$1: the reason went to standard error"
}

# 1. The start screen: the message line under "or choose an archive".
start "$oxtel"
wait_widget pick-archive
read -r x y w h < <(widget_rect pick-archive)
said_after_click pick-archive "460x22+$(( x + w / 2 - 230 ))+$(( y + h + 8 ))" start-no-chooser
nothing_on_stderr "the start screen"
stop_window

# 2. The browser: "Open another archive" tells the toast; Browse in the
#    Extract dialog tells it too, over the dialog, which stays open.
start "$oxtel" "$work/photos.qob"
wait_widget a-openarc 30
read -r width height < <(geometry)
toast_box="${width}x110+0+$(( height - 150 ))"
said_after_click a-openarc "$toast_box" browser-no-chooser
# The toast of the first failure goes first, so the second is seen anew.
toast_gone() {
  window_shot toast-gone
  [[ $(pixels_differing "$work/toast-gone.png[$toast_box]" "$work/browser-no-chooser-before.png[$toast_box]") -lt 40 ]]
}
wait_until 30 toast_gone || fail "the toast did not go"
click_widget a-all
wait_widget x-browse
said_after_click x-browse "$toast_box" extract-no-chooser
widget_shown x-go || fail "the Extract dialog closed when its chooser failed"
nothing_on_stderr "the browser"
stop_window

# 3. The self-extractor: the message line under Extract.
start "$work/bin/photos.run"
wait_widget sfx-go
read -r width height < <(geometry)
read -r x y w h < <(widget_rect sfx-go)
said_after_click sfx-browse "${width}x22+0+$(( y + h + 12 ))" sfx-no-chooser
widget_enabled sfx-go || fail "Extract is not usable after Browse failed"
nothing_on_stderr "the self-extractor"
stop_window

# 4. SKINS: the status row beside "Import a skin…".
QUOBRA_GUI_SKINMENU=1 start "$oxtel"
wait_widget skin-import
read -r x y w h < <(widget_rect skin-import)
said_after_click skin-import "240x$(( h ))+$(( x + w + 8 ))+$(( y ))" skins-no-chooser
wait_widget skin-apply
nothing_on_stderr "SKINS"
stop_window

# 5. SIGTERM while a chooser is open ends each program: on a bus of its own
#    whose portal never answers, the chooser stays open until the signal.
printf '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:path=%s</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>\n' "$work/bus" >"$work/bus.conf"
dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=1 >"$work/bus-address" & pids+=($!)
wait_until 30 test -s "$work/bus-address" || fail "no private bus"
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus-address")
printf '{"answer": false}' >"$work/portal-script.json"
/usr/bin/python3 "$portal" "$work/portal-script.json" "$work/portal-log" >"$work/portal-out" 2>&1 & pids+=($!)
wait_until 30 grep -q ready "$work/portal-out" || fail "the fake portal did not start: $(cat "$work/portal-out")"
asked_times() { (( $(wc -l <"$work/portal-log") >= $1 )); }
# The frame that takes the click waits for the chooser, so no report of the
# click comes: the portal's log tells that it was taken.
click_into_chooser() {
  wait_widget_enabled "$1"
  point_at_widget "$1"
  xdotool click 1
}
ended_in() {
  local started=$(date +%s%N)
  stop_window
  echo "$1 ended $(( ($(date +%s%N) - started) / 1000000 )) ms after SIGTERM with its chooser open"
}
: >"$work/portal-log"
start "$oxtel"
click_into_chooser pick-archive
wait_until 30 asked_times 1 || fail "the extractor did not ask the portal"
ended_in oxtel
start "$quobra"
click_into_chooser pick-files
wait_until 30 asked_times 2 || fail "the archiver did not ask the portal"
ended_in quobra
echo "chooser failures: said on every screen that asked; SIGTERM ends both programs with a chooser open"
