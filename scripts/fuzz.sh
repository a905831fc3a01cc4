#!/usr/bin/env bash
# Fuzzes the libFuzzer targets of fuzz/ for a while. Sets up the Clang fuzz
# build ./build-fuzz the first time (DEVELOPING.md, "Sanitizers and fuzzing"),
# builds the targets, then runs each over its seed corpus with its dictionary
# (fuzz/<name>.dict, else fuzz/xml.dict).
# The seed folders stay as they are: new inputs go to
# build-fuzz/fuzz-work/<target>/, findings (crash-*, leak-*, timeout-*) to
# build-fuzz/fuzz-findings/<target>/, a run's output to
# build-fuzz/fuzz-logs/<target>.log. At the end it prints the executions of
# every target and ends non-zero when any target found something.
#
#   scripts/fuzz.sh                      # every target, 600 seconds each
#   scripts/fuzz.sh 60 fuzz_xmldict      # one target for a minute
#   QUILLPADS_FUZZ_JOBS=4 scripts/fuzz.sh  # four targets at a time
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH=${1:-600}
if [[ ! "$SECONDS_EACH" =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/fuzz.sh [SECONDS] [TARGET...]" >&2
  exit 2
fi
(($# > 0)) && shift
BUILD_DIR=${QUILLPADS_FUZZ_BUILD_DIR:-build-fuzz}
JOBS=${QUILLPADS_FUZZ_JOBS:-1}

QUILLPADS_WITH_FUZZ=1 scripts/deps.sh
if [[ ! -f "$BUILD_DIR/CMakeCache.txt" ]]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S . -B "$BUILD_DIR" -G Ninja -DQUILLPADS_FUZZ=ON -DQUILLPADS_BUILD_TESTS=OFF \
    -DQUILLPADS_BUILD_BENCH=OFF -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}"
fi
cmake --build "$BUILD_DIR" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target fuzz_targets

targets=("$@")
if ((${#targets[@]} == 0)); then
  for source in fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

# Leaks the program cannot free, as in the sanitizer build of the tests.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
LOGS="$BUILD_DIR/fuzz-logs"
mkdir -p "$LOGS"

fuzz_one() {
  local target=$1
  local work="$BUILD_DIR/fuzz-work/$target"
  local findings="$BUILD_DIR/fuzz-findings/$target"
  mkdir -p "$work" "$findings"
  # A target's own dictionary where it has one; the XML one for the readers.
  local dict="fuzz/${target#fuzz_}.dict"
  [[ -f "$dict" ]] || dict=fuzz/xml.dict
  local status=0
  "$BUILD_DIR/fuzz/$target" -dict="$dict" -max_total_time="$SECONDS_EACH" -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work" "fuzz/corpus/${target#fuzz_}" >"$LOGS/$target.log" 2>&1 ||
    status=$?
  echo "$status" >"$LOGS/$target.status"
}

trap 'kill $(jobs -p) 2>/dev/null || true' INT TERM
echo "Fuzzing ${#targets[@]} target(s) for $SECONDS_EACH s each, $JOBS at a time"
for target in "${targets[@]}"; do
  if [[ ! -x "$BUILD_DIR/fuzz/$target" ]]; then
    echo "no fuzz target $target" >&2
    exit 2
  fi
  rm -f "$LOGS/$target.status"
  fuzz_one "$target" &
  while (($(jobs -rp | wc -l) >= JOBS)); do
    wait -n || true
  done
done
wait

failed=0
for target in "${targets[@]}"; do
  log="$LOGS/$target.log"
  status=$(cat "$LOGS/$target.status" 2>/dev/null || echo "?")
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true)
  if [[ "$status" == 0 ]]; then
    printf '%-28s %12s executions  %s\n' "$target" "${executions:-?}" "$done_line"
  else
    failed=1
    printf '%-28s %12s executions  FINDING (exit %s): see %s\n' "$target" "${executions:-?}" "$status" "$log"
  fi
done
exit "$failed"
