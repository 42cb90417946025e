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
