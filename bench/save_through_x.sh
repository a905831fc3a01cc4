#!/usr/bin/env bash
# Saves of a large note through the X server, as a person makes them, by two
# or more builds of Quillpads side by side in one run: the time from Ctrl+S
# to the note's file being replaced, and the program's CPU time and page
# faults per save.
#
# Usage: bench/save_through_x.sh [-n SAVES] [-g GAP] [-o OTHERS] ITEMS PROGRAM PROGRAM [PROGRAM...]
#   ITEMS     the items of the note (10000, 100000, 1000000 ...)
#   PROGRAM   a program binary (a Release build: build-rel/src/quillpads); the
#             first is the one the others are compared with
#   -n SAVES  timed saves of each program (default 15)
#   -g GAP    seconds from one save of a program to its next (default 4); the
#             programs' saves are spread evenly over that time
#   -o OTHERS other files in the note's folder (empty ones; default none)
# Environment: QP_SAVE_TIMER, the timer of one save (bench/save_timer.cpp;
# default: build-rel/bench/save_timer, else build/bench/save_timer, of the
# checkout this script is in).
#
# What it does: it writes a note of ITEMS items (nested up to six levels,
# names of 10 to 60 letters, a third of them checked, half of them open, a
# note text on every tenth; always the same note for the same ITEMS) and
# starts each program on it on an X server of its own (Xvfb), with a fresh
# HOME and XDG folders and an empty note-file list, in its colour note window
# with the list's first item selected. Then the programs take turns, each
# round starting with the next one: for a save, the timer presses Space (the
# item is checked or unchecked, the note marked changed), presses Ctrl+S and
# times it until the note's file is replaced (the rename into the folder,
# seen through inotify), and takes the program's CPU time and page faults
# from Ctrl+S until the note is no longer marked changed. Each program saves
# once untimed first.
#
# It prints each save, then per program the median, lowest and highest time
# and the middle half of the times (from a quarter to three quarters of the
# way up), the median CPU time and page faults per save, and, for each
# program after the first, the ratios of its saves to the first program's in
# the same round (the same figures of them): a ratio over 1 says it is
# slower.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
saves=15
gap=4
others=0
while getopts "n:g:o:" option; do
  case $option in
    n) saves=$OPTARG ;;
    g) gap=$OPTARG ;;
    o) others=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
source "$here/bench/bench_lib.sh"
(($# >= 3)) || bench_usage "$0"
items=$1
shift
bench_programs "$@"
programs=("${PROGRAMS[@]}")
count=${#programs[@]}
timer=${QP_SAVE_TIMER:-}
if [[ -z "$timer" ]]; then
  for candidate in "$here/build-rel/bench/save_timer" "$here/build/bench/save_timer"; do
    [[ -x "$candidate" ]] && timer=$candidate && break
  done
fi
[[ -x "$timer" ]] || { echo "no save_timer: build bench/save_timer or set QP_SAVE_TIMER" >&2; exit 2; }
for tool in Xvfb xdotool awk; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/deps.sh installs it)" >&2; exit 2; }
done

title=SaveSpeed
work=$(mktemp -d "${TMPDIR:-/tmp}/save-through-x.XXXXXX")
pids=()
servers=()
cleanup() {
  local pid
  for pid in "${pids[@]}" "${servers[@]}"; do
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

log() { printf '[%s] %s\n' "$(date +%T)" "$*" >&2; }

# The note: the shape of the benchmarks' generated notes (bench/BenchNotes.h),
# written as the program writes a note file.
make_note() {
  awk -v items="$1" -v title="$title" 'BEGIN {
    srand(42)
    letters = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    n = length(letters)
    printf "<?xml version=\"1.0\"?>\n<QuillpadData>\n<WindowType>ColorWindow</WindowType>\n"
    printf "<HideCompleted>False</HideCompleted>\n<WindowColor>255,228,94</WindowColor>\n"
    printf "<NoteTitle>%s</NoteTitle>\n<OldHeight>0</OldHeight>\n<WindowHeight>400</WindowHeight>\n", title
    printf "<WindowWidth>300</WindowWidth>\n<WindowLeft>100</WindowLeft>\n<WindowTop>60</WindowTop>\n"
    printf "<WindowSplitterTop>260</WindowSplitterTop>\n<WindowSelectedRow>0</WindowSelectedRow>\n"
    printf "<WindowLBScrollPosition>0</WindowLBScrollPosition>\n"
    printf "<WindowNoteScrollPosition>0</WindowNoteScrollPosition>\n<QuillpadList>\n"
    open = 0  # items open at depths 1..open
    for (i = 0; i < items; i++) {
      deepest = open + 1 < 6 ? open + 1 : 6
      depth = 1 + int(rand() * deepest)
      while (open >= depth) { printf "%s</ToDoItem>\n", pad(open); open-- }
      printf "%s<ToDoItem>\n", pad(depth)
      printf "%s<Name>%s</Name>\n", pad(depth + 1), text(10, 60)
      printf "%s<Completed>%s</Completed>\n", pad(depth + 1), rand() < 1 / 3 ? "True" : "False"
      printf "%s<Expanded>%s</Expanded>\n", pad(depth + 1), rand() < 0.5 ? "True" : "False"
      note = i % 10 == 0 ? text(20, 200) "\n" text(0, 80) : ""
      printf "%s<Note>%s</Note>\n", pad(depth + 1), note
      open = depth
    }
    while (open > 0) { printf "%s</ToDoItem>\n", pad(open); open-- }
    printf "</QuillpadList>\n</QuillpadData>"
  }
  function pad(depth) { return sprintf("%*s", 5 * depth, "") }
  function text(shortest, longest,    length_, s, k) {
    length_ = shortest + int(rand() * (longest - shortest + 1))
    s = ""
    for (k = 0; k < length_; k++) s = s substr(letters, 1 + int(rand() * n), 1)
    return s
  }'
}

# Starts program I (0, 1 ...) on its own X server, with its own home and the
# note, and sets WINDOW[I], PID[I] and FILE[I].
WINDOW=()
PID=()
FILE=()
DISPLAYS=()
start_program() {
  local i=$1
  local dir="$work/$i" n=""
  mkdir -p "$dir"
  local home="$dir/home"
  mkdir -p "$home/Documents" "$home/.config/Quillpads" "$home/.local/share" "$home/.cache" \
    "$home/.local/state"
  mkdir -m 700 "$dir/runtime"
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<Root>\n</Root>\n' \
    >"$home/.config/Quillpads/Quillpads File List.qppref"
  FILE[i]="$home/Documents/$title.qpxml"
  cp "$work/note.qpxml" "${FILE[i]}"
  if ((others > 0)); then
    (cd "$home/Documents" && seq "$others" | sed 's/^/other note /; s/$/.qpxml/' | xargs -d '\n' touch)
    sync  # on the disk before the saves are timed, as a user's folder is
  fi

  bench_start_xvfb "$dir" && servers+=("$BENCH_SERVER") ||
    { servers+=("$BENCH_SERVER"); cat "$dir/xvfb.log" >&2; log "Xvfb did not start"; exit 1; }
  n=${BENCH_DISPLAY#:}
  DISPLAYS[i]=$BENCH_DISPLAY

  env -u SESSION_MANAGER -u DBUS_SESSION_BUS_ADDRESS HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" \
    XDG_RUNTIME_DIR="$dir/runtime" XDG_DOCUMENTS_DIR="$home/Documents" DISPLAY=":$n" QT_QPA_PLATFORM=xcb \
    LC_ALL=C.UTF-8 "${programs[i]}" "${FILE[i]}" >"$dir/program.log" 2>&1 &
  PID[i]=$!
  pids+=("${PID[i]}")

  # The note opens (a large one takes its time), and the splash goes.
  local window="" splash
  for _ in $(seq 6000); do
    kill -0 "${PID[i]}" 2>/dev/null || { cat "$dir/program.log" >&2; log "program $i ended"; exit 1; }
    window=$(DISPLAY=":$n" xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n1 || true)
    splash=$(DISPLAY=":$n" xdotool search --onlyvisible --name '^About Quillpads$' 2>/dev/null || true)
    [[ -n "$window" && -z "$splash" ]] && break
    sleep 0.1
  done
  [[ -n "$window" ]] || { log "program $i showed no note window"; exit 1; }
  WINDOW[i]=$window
  # The note in front with the keyboard focus, its first item selected.
  DISPLAY=":$n" xdotool windowraise "$window"
  DISPLAY=":$n" xdotool windowfocus --sync "$window" 2>/dev/null || DISPLAY=":$n" xdotool windowfocus "$window"
  DISPLAY=":$n" xdotool mousemove --window "$window" 120 25 click 1
}

# One save by program I: prints "ms cpu_ms faults".
save() {
  local i=$1
  DISPLAY=${DISPLAYS[i]} "$timer" "${WINDOW[i]}" "${FILE[i]}" "${PID[i]}" 600
}

now() { date +%s%N; }
sleep_until() {
  local left=$(($1 - $(now)))
  ((left > 0)) && sleep "$(awk -v ns="$left" 'BEGIN { printf "%.3f", ns / 1e9 }')"
  return 0
}

log "writing a note of $items items"
make_note "$items" >"$work/note.qpxml"
log "note: $(stat -c %s "$work/note.qpxml") bytes"
for ((i = 0; i < count; i++)); do
  log "starting program $i: ${programs[i]}"
  start_program "$i"
done
for ((i = 0; i < count; i++)); do
  log "program $i: an untimed save"
  save "$i" >/dev/null
done

results="$work/results"
: >"$results"
gap_ns=$(awk -v g="$gap" 'BEGIN { printf "%.0f", g * 1e9 }')
round_start=$(now)
for round in $(seq "$saves"); do
  for ((turn = 0; turn < count; turn++)); do
    i=$(((round + turn) % count))
    sleep_until $((round_start + turn * gap_ns / count))
    read -r ms cpu faults < <(save "$i")
    printf '%d %d %s %s %s\n' "$round" "$i" "$ms" "$cpu" "$faults" >>"$results"
    printf 'round %2d  program %d: %9.1f ms  cpu %9.1f ms  faults %7d\n' "$round" "$i" "$ms" "$cpu" "$faults"
  done
  round_start=$((round_start + gap_ns))
done

# The summary: medians of each program's saves, and of the ratios within a round.
median_of() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# The value a quarter (Q=1) or three quarters (Q=3) of the way up.
quartile_of() { sort -g | awk -v q="$1" '{ v[NR] = $1 } END { print v[int((NR - 1) * q / 4) + 1] }'; }
echo
echo "$items items, $(stat -c %s "$work/note.qpxml") bytes, $saves saves each, ${gap} s apart"
for ((i = 0; i < count; i++)); do
  column() { awk -v i="$i" -v c="$1" '$2 == i { print $c }' "$results"; }
  printf 'program %d: save %.1f ms median (%.1f-%.1f, middle half %.1f-%.1f), cpu %.1f ms a save, %d page faults a save: %s\n' \
    "$i" "$(column 3 | median_of)" "$(column 3 | sort -g | head -n1)" "$(column 3 | sort -g | tail -n1)" \
    "$(column 3 | quartile_of 1)" "$(column 3 | quartile_of 3)" "$(column 4 | median_of)" "$(column 5 | median_of)" \
    "${programs[i]}"
done
for ((i = 1; i < count; i++)); do
  # The ratios of program i's saves to program 0's, round by round.
  ratios() { awk -v i="$i" -v c="$1" '{ v[$1, $2] = $c } END { for (r = 1; (r, 0) in v; r++) if ((r, i) in v) print v[r, i] / v[r, 0] }' "$results"; }
  printf 'program %d / program 0, pairwise: save x%.3f median (x%.3f-x%.3f, middle half x%.3f-x%.3f), cpu x%.3f median\n' \
    "$i" "$(ratios 3 | median_of)" "$(ratios 3 | sort -g | head -n1)" "$(ratios 3 | sort -g | tail -n1)" \
    "$(ratios 3 | quartile_of 1)" "$(ratios 3 | quartile_of 3)" "$(ratios 4 | median_of)"
done
