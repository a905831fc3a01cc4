#!/usr/bin/env bash
# Notes handed over by a later launch, from disks of several kinds, by one or
# more builds of Quillpads side by side in one run: the time from the later
# launch's start until the running program has worked the request off.
#
# Usage: bench/requests_on_disks.sh [-r ROUNDS] CASE PROGRAM [PROGRAM...]
#   CASE      view: 100 notes in a folder of 20,000 files, handed over once
#               through the folder itself and once through a bindfs view of
#               it (a FUSE disk that tells letter cases apart); prints the
#               ratio of the view's time to the folder's (goal: at most 1.5)
#             fat: 400 notes on a FAT image mounted through fusefat (a FUSE
#               disk that ignores letter case), handed over with 30 other
#               notes open
#   PROGRAM   a program binary (a Release build: build-rel/src/quillpads); the
#             first is the one the others are compared with
#   -r ROUNDS rounds (default 5); the programs take turns in each
# It mounts through FUSE: run it as root.
#
# What it does: it makes the folder or the image once and, for a measurement,
# starts a program on an X server of its own (Xvfb) with a fresh HOME and an
# empty note-file list (in the fat case with 30 notes of its home named on
# its command line), waits until its windows show and its splash has gone,
# then runs a later launch that hands over the notes and, last, a path of a
# file that is not there. The running program opens the notes in order and
# then shows the message that names the missing file: the time runs from the
# later launch's start until that message shows (looked for every 50 ms).
# It prints each time, the median per program (and per way, in the view
# case), and the ratios.
set -euo pipefail
# Run as root, it mounts its disks in a mount namespace of its own, where the
# tests running beside it cannot copy them, and they go with its processes.
source "$(dirname "$0")/../tests/support/mount_namespace.sh"
qp_own_mount_namespace "$0" "$@"
rounds=5
while getopts "r:" option; do
  case $option in
    r) rounds=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
source "$(dirname "$0")/bench_lib.sh"
(($# >= 2)) || bench_usage "$0"
case_name=$1
shift
[[ "$case_name" == view || "$case_name" == fat ]] || { echo "CASE is view or fat" >&2; exit 2; }
bench_programs "$@"
programs=("${PROGRAMS[@]}")
[[ $(id -u) == 0 ]] || { echo "mounting through FUSE needs root" >&2; exit 2; }
qp_in_own_mount_namespace || { echo "no mount namespace of its own could be made" >&2; exit 2; }
for tool in Xvfb xdotool xprop bindfs fusefat mkfs.fat mountpoint awk; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/deps.sh installs it)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/requests-on-disks.XXXXXX")
mounts=()
program_pid=""
server_pid=""
stop_program() {
  local pid
  for pid in "$program_pid" "$server_pid"; do
    [[ -n "$pid" ]] || continue
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  program_pid=""
  server_pid=""
}
cleanup() {
  local mount
  stop_program
  for mount in "${mounts[@]}"; do
    umount -l "$mount" 2>/dev/null || true
  done
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
log() { printf '[%s] %s\n' "$(date +%T)" "$*" >&2; }

# A note file titled TITLE, of a few items, at FILE, placed by NUMBER. It is
# written at once (fusefat does not append to a file).
write_note() {
  local file=$1 title=$2 number=$3 item
  {
    printf '<?xml version="1.0"?>\n<QuillpadData>\n<WindowType>NormalWindow</WindowType>\n<HideCompleted>False</HideCompleted>\n<NoteTitle>%s</NoteTitle>\n<WindowHeight>300</WindowHeight>\n<WindowWidth>250</WindowWidth>\n<WindowLeft>%d</WindowLeft>\n<WindowTop>%d</WindowTop>\n<WindowSplitterTop>175</WindowSplitterTop>\n<WindowSelectedRow>-1</WindowSelectedRow>\n<QuillpadList>\n' \
      "$title" $((20 * (number % 30))) $((40 + 20 * (number % 20)))
    for item in 1 2 3 4 5; do
      printf '<ToDoItem><Name>Item %d of %s</Name><Completed>False</Completed><Expanded>False</Expanded><Note></Note></ToDoItem>\n' \
        "$item" "$title"
    done
    printf '</QuillpadList>\n</QuillpadData>\n'
  } >"$work/note.tmp"
  cat "$work/note.tmp" >"$file"
}

# The paths handed over: the notes in FOLDER, and a file that is not there.
handed=()
set_handed() {
  local folder=$1 count=$2 i
  handed=()
  for i in $(seq "$count"); do
    handed+=("$folder/note-$i.qpxml")
  done
  handed+=("$folder/missing.qpxml")
}

# The program's dialog named "Quillpads" shows on DISPLAY (the message). The
# windows are listed by one tool run (a search by name does not always find a
# message box), and only those named "Quillpads" are looked at further, so
# that the look costs the X server and the machine little beside the program
# measured.
message_shows() {
  local id
  for id in $(DISPLAY=$1 xwininfo -root -children 2>/dev/null | awk '/"Quillpads": \(/ { print $1 }'); do
    DISPLAY=$1 xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' &&
      DISPLAY=$1 xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG && return 0
  done
  return 1
}

# Starts PROGRAM on an X server of its own with a fresh home (and OPEN notes
# of its home named on its command line), hands over the paths in `handed`
# by a later launch, and prints the seconds until the message shows.
measure() {
  local program=$1 open=$2 dir n="" home i started shown
  dir=$(mktemp -d "$work/run.XXXXXX")
  home="$dir/home"
  mkdir -p "$home/Documents" "$home/notes" "$home/.config/Quillpads" "$home/.local/share" "$home/.cache"
  mkdir -m 700 "$dir/runtime"
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<Root>\n</Root>\n' >"$home/.config/Quillpads/Quillpads File List.qppref"
  local arguments=()
  for i in $(seq "$open"); do
    write_note "$home/notes/open-$i.qpxml" "Open $i" "$i"
    arguments+=("$home/notes/open-$i.qpxml")
  done
  bench_start_xvfb "$dir" || { server_pid=$BENCH_SERVER; log "Xvfb did not start"; exit 1; }
  server_pid=$BENCH_SERVER
  n=${BENCH_DISPLAY#:}
  local environment=(env -u SESSION_MANAGER -u DBUS_SESSION_BUS_ADDRESS HOME="$home"
    XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"
    XDG_RUNTIME_DIR="$dir/runtime" XDG_DOCUMENTS_DIR="$home/Documents" DISPLAY=":$n" QT_QPA_PLATFORM=xcb)
  "${environment[@]}" "$program" "${arguments[@]}" >"$dir/program.log" 2>&1 &
  program_pid=$!
  # Its notes (or its first note) up, its splash gone, its socket there.
  for _ in $(seq 1200); do
    shown=$(DISPLAY=":$n" xdotool search --onlyvisible --name '.' 2>/dev/null | wc -l || true)
    if ((shown >= (open > 0 ? open : 1))) && ! DISPLAY=":$n" xdotool search --onlyvisible --name '^About Quillpads$' >/dev/null 2>&1 &&
      compgen -G "$dir/runtime/*.socket" >/dev/null; then
      break
    fi
    sleep 0.05
  done
  sleep 1
  started=$(date +%s%N)
  "${environment[@]}" "$program" "${handed[@]}" >>"$dir/program.log" 2>&1 || { log "the later launch failed"; exit 1; }
  until message_shows ":$n"; do
    (($(date +%s%N) - started < 600000000000)) || { log "no message within 10 minutes"; exit 1; }
    sleep 0.05
  done
  awk -v ns=$(($(date +%s%N) - started)) 'BEGIN { printf "%.3f\n", ns / 1e9 }'
  stop_program
  rm -rf "$dir"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print NR ? v[int((NR + 1) / 2)] : "nan" }'; }

declare -A times
ways=()
if [[ "$case_name" == view ]]; then
  folder="$work/folder"
  mkdir -p "$folder"
  log "making a folder of 20,000 files with 100 notes among them"
  (cd "$folder" && seq -f 'other-%05g.txt' 19900 | xargs touch)
  for i in $(seq 100); do
    write_note "$folder/note-$i.qpxml" "Handed $i" "$i"
  done
  view="$work/view"
  mkdir -p "$view"
  bindfs "$folder" "$view"
  mounts+=("$view")
  mountpoint -q "$view" || { log "bindfs did not mount"; exit 1; }
  ways=(folder view)
  notes=100
  open=0
else
  image="$work/fat.img"
  fat="$work/fat"
  mkdir -p "$fat"
  mkfs.fat -C "$image" 65536 >/dev/null
  fusefat -o rw+ "$image" "$fat" >/dev/null 2>&1
  mounts+=("$fat")
  for _ in $(seq 100); do mountpoint -q "$fat" && break; sleep 0.05; done
  # In a folder: FAT's top folder holds only 512 names, long names taking
  # several of them.
  mkdir "$fat/Notes"
  log "writing 400 notes to the FAT image"
  for i in $(seq 400); do
    write_note "$fat/Notes/note-$i.qpxml" "Handed $i" "$i"
  done
  ways=(fat)
  notes=400
  open=30
fi

for round in $(seq "$rounds"); do
  for p in $(seq 0 $((${#programs[@]} - 1))); do
    # Each round starts with the next program.
    index=$(((p + round) % ${#programs[@]}))
    for way in "${ways[@]}"; do
      case $way in
        folder) set_handed "$folder" "$notes" ;;
        view) set_handed "$view" "$notes" ;;
        fat) set_handed "$fat/Notes" "$notes" ;;
      esac
      t=$(measure "${programs[index]}" "$open")
      times["$index,$way"]+="$t "
      printf 'round %d  %-45s %-6s %7.3f s\n' "$round" "${programs[index]}" "$way" "$t"
    done
  done
done

echo
for index in $(seq 0 $((${#programs[@]} - 1))); do
  for way in "${ways[@]}"; do
    m=$(echo "${times[$index,$way]}" | tr ' ' '\n' | grep . | median)
    printf 'median  %-45s %-6s %7.3f s' "${programs[index]}" "$way" "$m"
    if ((index > 0)); then
      first=$(echo "${times[0,$way]}" | tr ' ' '\n' | grep . | median)
      awk -v a="$m" -v b="$first" 'BEGIN { printf "  (%.2fx the first program'"'"'s)", a / b }'
    fi
    echo
  done
  if [[ "$case_name" == view ]]; then
    direct=$(echo "${times[$index,folder]}" | tr ' ' '\n' | grep . | median)
    seen=$(echo "${times[$index,view]}" | tr ' ' '\n' | grep . | median)
    awk -v a="$seen" -v b="$direct" -v p="${programs[index]}" \
      'BEGIN { printf "ratio   %-45s view / folder %.2fx (goal: at most 1.5x)\n", p, a / b }'
  fi
done
