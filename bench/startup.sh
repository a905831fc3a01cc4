#!/usr/bin/env bash
# Start-up time and resident memory of Quillpads against a bare Qt window of a
# note's size, measured in the same run by the start-up probe (a script that
# starts a command under a private Xvfb with a fresh HOME, times it until its
# first window is mapped and reads its memory a second later).
#
# Usage: bench/startup.sh PROBE FLOOR_SOURCE [PROGRAM] [RUNS] [ROUNDS]
#   PROBE         the start-up probe
#   FLOOR_SOURCE  the bare window's source (one .cpp file, built here)
#   PROGRAM       the program to measure (default: build-rel/src/quillpads)
#   RUNS          starts per measurement (default 11); ROUNDS: measurements
#                 of each, taken in turns (default 3)
#
# The program starts as a user's would: 50 notes in its note-file list, the
# first of them reopened at start-up.
set -euo pipefail
cd "$(dirname "$0")/.."
probe=$(realpath "$1")
floor_source=$(realpath "$2")
program=$(realpath "${3:-build-rel/src/quillpads}")
runs=${4:-11}
rounds=${5:-3}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -O2 -fPIC "$floor_source" $(pkg-config --cflags --libs Qt6Widgets) -o "$work/floor"

# The notes and the list that names them.
mkdir -p "$work/notes"
list="$work/Quillpads File List.qppref"
{
  echo '<?xml version="1.0"?>'
  echo '<Root>'
  for i in $(seq -w 0 49); do
    note="$work/notes/Note$i.qpxml"
    cp tests/data/Groceries.qpxml "$note"
    auto=False
    [[ $i == 00 ]] && auto=True
    printf '\t<QuillpadFileInfo>\n\t\t<AutoOpen>%s</AutoOpen>\n\t\t<FileData>%s</FileData>\n' \
      "$auto" "$(printf '%s' "$note" | base64 -w0)"
    printf '\t\t<MenuName>Note%sMenuItem</MenuName>\n\t\t<MenuText>Note%s</MenuText>\n' "$i" "$i"
    printf '\t\t<WasOpenWhenQuit>False</WasOpenWhenQuit>\n\t</QuillpadFileInfo>\n'
  done
  echo '</Root>'
} >"$list"

# The probe gives every start a fresh HOME: the list is put in place there by
# a small static program that then becomes Quillpads (a shell script doing the
# same took longer than the differences measured here).
cc -O2 -static bench/with-list.c -o "$work/with-list"

median() { sed -n 's/^median: window \([0-9NA]*\) ms, rss \([0-9]*\) kB$/\1 \2/p'; }
for round in $(seq "$rounds"); do
  read -r floor_ms floor_kb < <("$probe" "$runs" -- "$work/floor" | median)
  read -r ours_ms ours_kb < <("$probe" "$runs" -- "$work/with-list" "$list" "$program" | median)
  awk -v r="$round" -v fm="$floor_ms" -v fk="$floor_kb" -v om="$ours_ms" -v ok="$ours_kb" 'BEGIN {
    if (fm == "NA" || om == "NA" || fk == 0) { printf "round %d: no window (floor %s ms, program %s ms)\n", r, fm, om; exit }
    printf "round %d: first window %d ms vs %d ms (%.2fx), resident %.1f MB vs %.1f MB (%.2fx)\n",
      r, om, fm, om / fm, ok / 1024, fk / 1024, ok / fk }'
done
