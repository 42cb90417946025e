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

# The helpers below act on the calling test's variables: `window` (the X
# window id), `work` (its scratch folder), `references` (the folder of kept
# pictures) and `update` ("--update" rewrites the references).

# window_shot NAME: the window's picture as $work/NAME.png, also copied to
# $QUOBRA_SHOTS when that is set.
window_shot() {
  import -window "$window" "$work/$1.png"
  if [[ -n ${QUOBRA_SHOTS:-} ]]; then mkdir -p "$QUOBRA_SHOTS" && cp "$work/$1.png" "$QUOBRA_SHOTS/"; fi
}

# window_click X Y: a primary click at window coordinates, with time for the
# frames that follow it.
window_click() {
  xdotool mousemove --window "$window" "$1" "$2"
  sleep 0.3
  xdotool click --window "$window" 1
  sleep 0.5
}

# eventually SECONDS COMMAND...: true as soon as COMMAND succeeds, tried every
# tenth of a second; false once SECONDS have passed. What a click writes (a
# setting, a file) is checked this way: on a loaded machine it may come well
# after the half second a click waits for.
eventually() {
  local deadline=$(( $(date +%s) + $1 ))
  shift
  until "$@"; do
    (( $(date +%s) < deadline )) || return 1
    sleep 0.1
  done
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
