#!/usr/bin/env bash
# Walking, storing and extracting a tree of many small files, beside tar and
# zip doing the same on the same tree: adding with -m0 (the folder walk and
# the writing dominate), extracting everything, extracting with a wildcard
# selection, and flat extraction. Goal: within a small factor of tar, which
# does the least work per file.
#   bench/cli/gather_extract.sh [build-folder] [folders] [files-per-folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
folders=${2:-200}
per=${3:-100}
quobra=$build/bin/quobra
[[ -x $quobra ]] || { echo "build $quobra first (scripts/build build)"; exit 1; }
for peer in tar zip unzip; do command -v $peer >/dev/null || { echo "needs $peer"; exit 1; }; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config SHELL=/bin/sh
mkdir -p "$HOME" "$work/tree"

for d in $(seq -w 1 "$folders"); do
  mkdir -p "$work/tree/d$d"
  for f in $(seq -w 1 "$per"); do
    printf 'file %s of folder %s\n' "$f" "$d" > "$work/tree/d$d/f$f.txt"
  done
  : > "$work/tree/d$d/note.c"
done
count=$(find "$work/tree" -type f | wc -l)

now() { date +%s.%N; }
timed() {  # label command...
  local label=$1; shift
  rm -rf "$work/out"; mkdir -p "$work/out"
  local start end; start=$(now)
  (cd "$work" && "$@" >/dev/null 2>&1) || { echo "$label failed"; exit 1; }
  end=$(now)
  printf '  %-10s %8.3f s\n' "$label" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')"
}

echo "tree: $count files in $folders folders"
echo "add, no compression"
timed quobra "$quobra" a -m0 -q "$work/t.qob" tree
timed tar tar cf "$work/t.tar" tree
timed zip zip -0 -qr "$work/t.zip" tree
echo "extract everything"
timed quobra "$quobra" x -q -o+ "$work/t.qob" -d out
timed tar tar xf "$work/t.tar" -C out
timed unzip unzip -qo "$work/t.zip" -d out
echo "extract the selection '*.c'"
timed quobra "$quobra" x -q -o+ "$work/t.qob" '*.c' -d out
timed tar tar xf "$work/t.tar" -C out --wildcards '*.c'
timed unzip unzip -qo "$work/t.zip" '*.c' -d out
echo "extract without paths, renaming collisions"
timed quobra "$quobra" e -q -or "$work/t.qob" '*.c' -d out
timed unzip unzip -qjo "$work/t.zip" '*.c' -d out
