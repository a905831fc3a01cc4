#!/usr/bin/env bash
# Steps the benchmark scripts share; sourced by them.

# Prints the header comment of the script SCRIPT (its usage) and ends it.
bench_usage() {
  sed -n '2,/^set -euo/p' "$1" | sed '$d; s/^# \{0,1\}//'
  exit 2
}

# Sets PROGRAMS to the absolute paths of the program binaries given.
bench_programs() {
  local program
  PROGRAMS=()
  for program in "$@"; do
    PROGRAMS+=("$(realpath "$program")")
  done
}

# Starts an X server of its own (Xvfb), which picks a free display itself and
# writes its number into DIR/display, its output into DIR/xvfb.log; sets
# BENCH_SERVER to its process and BENCH_DISPLAY to ":<number>" once it
# answers. False when it did not start.
bench_start_xvfb() {
  local dir=$1 n=""
  Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  BENCH_SERVER=$!
  for _ in $(seq 200); do
    read -r n <"$dir/display" || n=""
    [[ "$n" =~ ^[0-9]+$ ]] && DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1 && break
    n=""
    sleep 0.05
  done
  [[ -n "$n" ]] || return 1
  BENCH_DISPLAY=":$n"
}
