#!/usr/bin/env bash
# One later launch handing over a minimised note and many large notes, under
# a window manager, timed for two or more builds of Quillpads side by side in
# one run.
#
# Usage: bench/request_under_wm.sh [-n ROUNDS] [-i ITEMS] [-v] NOTES PROGRAM [PROGRAM...]
#   NOTES      the new notes of the request (40 ...)
#   PROGRAM    a program binary (a Release build: build-rel/src/quillpads); the
#              first is the one the others are compared with
#   -n ROUNDS  timed requests of each program (default 5)
#   -i ITEMS   the items of each new note besides Groceries' (default 20000)
#   -v         Min is not minimised: the request of an ordinary hand-over
#
# What it does: it writes the NOTES notes once, and for each request starts
# an X server of its own (Xvfb) with openbox, a fresh HOME and an empty
# note-file list, and the program with two notes: Typing, which then has the
# keyboard, and Min, which openbox has minimised (not with -v). A later
# launch hands over Min and then the NOTES notes; the time runs from the
# later launch's start until the last of them is the active window (looked
# at every 10 ms). The programs take turns, each round starting with the
# next one. It needs openbox and the usual build's build/tests/e2e_xsync (or
# QP_E2E_XSYNC).
#
# It prints each request, then per program the median, lowest and highest
# time, and, for each program after the first, the median of its rounds'
# ratios to the first program's in the same round: over 1 says it is slower.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# The tool the end-to-end library waits for the program with: the one of the
# usual build of this checkout, as a Release build has no tests.
export QP_E2E_XSYNC=${QP_E2E_XSYNC:-$here/build/tests/e2e_xsync}

# One request, on a display of its own: prints its time in milliseconds.
if [[ "${1:-}" == --request ]]; then
    program=$2 notes=$3 count=$4 minimise=$6
    set -- "$program" "$5"
    source "$here/tests/e2e/e2e_lib.sh"
    e2e_setup openbox
    docs="$HOME/Documents"
    e2e_fixture_note "$docs" Typing
    sed -i 's|<WindowLeft>120</WindowLeft>|<WindowLeft>800</WindowLeft>|' "$docs/Typing.qpxml"
    e2e_fixture_note "$docs" Min
    sed -i 's|<WindowLeft>120</WindowLeft>|<WindowLeft>420</WindowLeft>|' "$docs/Min.qpxml"
    e2e_empty_note_list
    e2e_window_manager
    e2e_launch "$docs/Typing.qpxml" "$docs/Min.qpxml"
    typing=$(e2e_wait_window Typing)
    minimised=$(e2e_wait_window Min)
    e2e_wait_no_window "About Quillpads"
    [[ "$minimise" == yes ]] && xdotool windowminimize --sync "$minimised"
    xdotool windowactivate --sync "$typing"
    e2e_sync "$typing"
    last_is_active() {
        [[ "$(xdotool getactivewindow getwindowname 2>/dev/null)" == "New $count" ]]
    }
    request=("$docs/Min.qpxml")
    for i in $(seq "$count"); do
        request+=("$notes/New $i.qpxml")
    done
    start=$(date +%s%N)
    "$QP_BIN" "${request[@]}" >>"$WORK/quillpads.log" 2>&1
    E2E_POLL_EVERY=0.01 e2e_poll 600 last_is_active || e2e_fail "the last note did not come to the front"
    echo $((($(date +%s%N) - start) / 1000000))
    kill "$QP_PID"
    exit 0
fi

rounds=5
items=20000
minimise=yes
while getopts "n:i:v" option; do
    case $option in
        n) rounds=$OPTARG ;;
        i) items=$OPTARG ;;
        v) minimise=no ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
source "$here/bench/bench_lib.sh"
(($# >= 2)) || bench_usage "$0"
count=$1
shift
bench_programs "$@"
programs=("${PROGRAMS[@]}")
work=$(mktemp -d "${TMPDIR:-/tmp}/quillpads-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The notes, in a folder of their own beside the request's HOME.
mkdir -p "$work/notes"
(
    set -- "${programs[0]}" "$work/shots"
    source "$here/tests/e2e/e2e_lib.sh"
    for i in $(seq "$count"); do
        e2e_heavy_note "$work/notes/New $i.qpxml" "New $i" "$items"
    done
)

declare -A times
n=${#programs[@]}
for round in $(seq "$rounds"); do
    for turn in $(seq 0 $((n - 1))); do
        p=$(((round - 1 + turn) % n))
        ms=$(bash "$0" --request "${programs[p]}" "$work/notes" "$count" "$work/shots" "$minimise" | tail -n1)
        times[$p,$round]=$ms
        echo "round $round, program $((p + 1)): $ms ms"
    done
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for p in $(seq 0 $((n - 1))); do
    list=$(for round in $(seq "$rounds"); do echo "${times[$p,$round]}"; done)
    line="program $((p + 1)) (${programs[p]}): median $(median <<<"$list") ms, $(sort -n <<<"$list" | head -n1) to $(sort -n <<<"$list" | tail -n1) ms"
    if ((p > 0)); then
        ratio=$(for round in $(seq "$rounds"); do
            awk -v a="${times[$p,$round]}" -v b="${times[0,$round]}" 'BEGIN { printf "%.3f\n", a / b }'
        done | median | xargs printf '%.2f')
        line+=", $ratio times the first program's, median of the rounds"
    fi
    echo "$line"
done
