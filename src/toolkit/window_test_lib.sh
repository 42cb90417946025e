# Comparing a window test's screenshot with its kept reference; sourced by
# the window tests of both programs, not run.

# How many pixels of two pictures differ by more than 6 %, or the comparison's
# error text. The fuzz covers FreeType and llvmpipe versions moving edge pixels.
pixels_differing() { compare -metric AE -fuzz 6% "$1" "$2" null: 2>&1 || true; }

# matches_reference PICTURE REFERENCE LABEL [PER-MILLE]: says how many pixels
# differ; true when at most PER-MILLE thousandths of them do (10, 1 %, unless
# given).
matches_reference() {
  local picture=$1 reference=$2 label=$3 limit=${4:-10} differing total
  differing=$(pixels_differing "$picture" "$reference")
  total=$(( $(identify -format '%w * %h' "$reference") ))
  echo "$label: $differing of $total pixels differ from the reference"
  [[ $differing =~ ^[0-9]+$ ]] && (( differing * 1000 <= total * limit ))
}

# wait_until SECONDS COMMAND...: runs the command every twentieth of a second
# until it succeeds; false when SECONDS passed first. Tests wait on what they
# expect this way rather than sleeping a guess: a loaded machine only makes
# them slower, never wrong.
wait_until() {
  local deadline=$(( $(date +%s%N) + ${1%.*} * 1000000000 )); shift
  until "$@"; do
    (( $(date +%s%N) < deadline )) || return 1
    sleep 0.05
  done
}

# process_ended PID: true once the process has ended (a child not yet
# reaped counts as ended).
process_ended() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null) || return 0
  [[ -z $state || $state == Z* ]]
}

# stop_process PID [SECONDS]: asks the process to end (SIGTERM) and waits for
# it at most SECONDS (10); false when it did not end cleanly in time, when it
# is killed.
stop_process() {
  local pid=$1 seconds=${2:-10}
  kill -s TERM "$pid" 2>/dev/null || true
  if ! wait_until "$seconds" process_ended "$pid"; then
    kill -s KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    return 1
  fi
  wait "$pid"
}

# The helpers below act on the calling test's variables: `window` (the X
# window id), `work` (its scratch folder), `references` (the folder of kept
# pictures) and `update` ("--update" rewrites the references).

# window_test_scratch: sets `work` to a scratch folder and `pids` to an empty
# list for the processes the test starts; at exit they are stopped, the last
# started first, and the folder is removed.
window_test_scratch() {
  work=$(mktemp -d)
  pids=()
  trap window_test_cleanup EXIT
}
window_test_cleanup() {
  local i
  for (( i = ${#pids[@]} - 1; i >= 0; i-- )); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}

# region_looks_like NAME SECONDS [-- COMMAND...]: runs COMMAND, then prints the
# milliseconds until the window's region (region_x, region_y, region_w,
# region_h) looks like the kept picture NAME.png, read from the X server's
# pixels by `probe` (region_probe.py); false, with the window kept beside the
# test, when SECONDS pass first. With --update it runs COMMAND, waits
# `keep_after` seconds (1.2 unless set) and keeps the region as that picture.
region_looks_like() {
  local name=$1 seconds=$2 picture=$references/$1.png
  if [[ $update == --update ]]; then
    [[ ${3:-} != -- ]] || "${@:4}"
    sleep "${keep_after:-1.2}"
    import -window "$window" "$work/shot.png"
    convert "$work/shot.png" -crop "${region_w}x${region_h}+${region_x}+${region_y}" +repage "$picture"
    echo 0
    return
  fi
  convert "$picture" ppm:"$work/picture.ppm"
  python3 "$probe" "$window" "$region_x" "$region_y" "$region_w" "$region_h" "like=$work/picture.ppm" "$seconds" \
    "${@:3}" || {
    import -window "$window" "$PWD/$name-failed.png" 2>/dev/null || true
    echo "$name not shown within $seconds s (window kept in $PWD/$name-failed.png)" >&2
    return 1; }
}

# window_shot NAME: the window's picture as $work/NAME.png, also copied to
# $QUOBRA_SHOTS when that is set.
window_shot() {
  import -window "$window" "$work/$1.png"
  if [[ -n ${QUOBRA_SHOTS:-} ]]; then mkdir -p "$QUOBRA_SHOTS" && cp "$work/$1.png" "$QUOBRA_SHOTS/"; fi
}

# settled_window_shot NAME [CROP]: like window_shot, once two pictures in a
# row are equal, so that it shows what the window settled on (a face loaded
# on demand, the frames still owed for the last keys); with CROP (an
# ImageMagick geometry, WxH+X+Y) only that part is compared, for windows
# with moving scenery. After 10 s the last picture, whatever it holds.
settled_window_shot() {
  local name=$1 crop=${2:-} deadline previous=
  deadline=$(( $(date +%s%N) + 10000000000 ))
  while :; do
    import -window "$window" "$work/$name.png"
    if [[ -n $crop ]]; then
      convert "$work/$name.png" -crop "$crop" +repage "$work/$name-part.png"
    else
      cp "$work/$name.png" "$work/$name-part.png"
    fi
    if [[ -n $previous && $(pixels_differing "$work/$name-part.png" "$work/$name-previous.png") == 0 ]]; then break; fi
    (( $(date +%s%N) < deadline )) || break
    mv "$work/$name-part.png" "$work/$name-previous.png"
    previous=1
    sleep 0.1
  done
  rm -f "$work/$name-part.png" "$work/$name-previous.png"
  if [[ -n ${QUOBRA_SHOTS:-} ]]; then mkdir -p "$QUOBRA_SHOTS" && cp "$work/$name.png" "$QUOBRA_SHOTS/"; fi
}

# window_click X Y: a primary click at window coordinates, with time for the
# frames that follow it.
window_click() {
  xdotool mousemove --window "$window" "$1" "$2"
  sleep 0.3
  xdotool click --window "$window" 1
  sleep 0.5
}

# compare_window_shot NAME: $work/NAME.png against its reference (skipped when
# none is kept); a picture that differs is kept beside the test and ends it.
compare_window_shot() {
  local name=$1
  if [[ $update == --update ]]; then cp "$work/$name.png" "$references/$name.png"; return; fi
  [[ -f $references/$name.png ]] || return 0
  matches_reference "$work/$name.png" "$references/$name.png" "$name" || {
    cp "$work/$name.png" "$PWD/$name-failed.png"; echo "kept in $PWD/$name-failed.png"; exit 1; }
}

# settled_shot_matches NAME [CROP]: the window's picture (cut to CROP) taken
# until it matches its kept reference, for at most 10 s, then compared as
# compare_window_shot does; a window still drawing (a face loaded on demand)
# only makes it wait. With --update, the settled picture becomes the
# reference.
settled_shot_matches() {
  local name=$1 crop=${2:-} deadline
  deadline=$(( $(date +%s%N) + 10000000000 ))
  while :; do
    if [[ $update == --update ]]; then settled_window_shot "$name" "$crop"; else window_shot "$name"; fi
    if [[ -n $crop ]]; then convert "$work/$name.png" -crop "$crop" +repage "$work/$name.png"; fi
    [[ $update != --update && -f $references/$name.png ]] || break
    (( $(date +%s%N) < deadline )) || break
    matches_reference "$work/$name.png" "$references/$name.png" "$name" >/dev/null && break
    sleep 0.1
  done
  if [[ -n ${QUOBRA_SHOTS:-} ]]; then cp "$work/$name.png" "$QUOBRA_SHOTS/"; fi
  compare_window_shot "$name"
}

# typed_shown_within MS CROP TEXT: types TEXT into $window 5 ms a key, then
# reads the window's CROP (WxH+X+Y) straight from the X server until it has
# not changed for a second; true when its last change came within MS
# milliseconds of the last key, the time that key took to reach the screen,
# which it says either way. Keys left to an idle timer, or applied one a
# frame, come later than that.
typed_shown_within() {
  local limit=$1 crop=$2 text=$3 w h x y ms
  IFS='x+' read -r w h x y <<<"$crop"
  ms=$(python3 "$(dirname "${BASH_SOURCE[0]}")/tools/region_probe.py" "$window" "$x" "$y" "$w" "$h" settled 30 -- \
    xdotool type --window "$window" --delay 5 "$text") || { echo "the field still changed 30 s after the last key"; return 1; }
  echo "the last key on screen after $ms ms (at most $limit)"
  (( ms <= limit ))
}
