#!/usr/bin/env bash
# Runs the randomised save run (tests/platform/files/tst_randomsaves.cpp) for
# a long time with fresh seeds: builds the test in ./build (or
# $QUILLPADS_BUILD_DIR; configured as scripts/build.sh configures it, the
# first time), then runs it again and again, each run with a seed of its own
# for up to QP_SAVE_SECONDS (300) seconds, until SECONDS have passed.
# A run's output goes to build/save-run/last.log while it runs; a run that
# fails (or hangs, and is killed) is kept as build/save-run/seed-<seed>.log,
# with the seed and round that replay it:
#   QP_SAVE_SEED=<seed> QP_SAVE_ROUND=<round> build/tests/tst_randomsaves
# At the end it prints how many runs and rounds it made and every finding,
# and ends non-zero when there was one.
#
#   scripts/save-run.sh            # half an hour
#   scripts/save-run.sh 600        # ten minutes
#
# Run it as root to cover every disk and user (mounting disks, other users'
# ids); as an ordinary user those shapes are skipped, and each run says so.
set -euo pipefail
cd "$(dirname "$0")/.."

TOTAL=${1:-1800}
if [[ ! "$TOTAL" =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/save-run.sh [SECONDS]" >&2
  exit 2
fi
BUILD_DIR=${QUILLPADS_BUILD_DIR:-build}
CHUNK=${QP_SAVE_SECONDS:-300}

if [[ ! -f "$BUILD_DIR/CMakeCache.txt" ]]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
fi
cmake --build "$BUILD_DIR" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target tst_randomsaves
TEST="$BUILD_DIR/tests/tst_randomsaves"

OUT="$BUILD_DIR/save-run"
mkdir -p "$OUT"
export QT_QPA_PLATFORM=offscreen

runs=0
rounds=0
findings=()
deadline=$((SECONDS + TOTAL))
trap 'echo "stopped: $runs runs, $rounds rounds so far" >&2; exit 130' INT TERM
while ((SECONDS < deadline)); do
  left=$((deadline - SECONDS))
  seconds=$((left < CHUNK ? left : CHUNK))
  ((seconds > 0)) || break
  seed=$(od -An -N8 -tu8 /dev/urandom | tr -d ' ')
  status=0
  # A run that hangs is killed well after its time: a hang is a finding too.
  QP_SAVE_SEED=$seed QP_SAVE_SECONDS=$seconds timeout --signal=KILL $((seconds + 300)) "$TEST" \
    >"$OUT/last.log" 2>&1 || status=$?
  runs=$((runs + 1))
  done_line=$(grep -E "seed $seed: [0-9]+ rounds" "$OUT/last.log" | tail -n 1 || true)
  made=$(sed -E -n "s/.*seed $seed: ([0-9]+) rounds.*/\1/p" "$OUT/last.log" | tail -n 1)
  rounds=$((rounds + ${made:-0}))
  if ((status == 0)); then
    echo "seed $seed: ${done_line#*: }"
  else
    cp "$OUT/last.log" "$OUT/seed-$seed.log"
    failed_round=$(grep -E -o "QP_SAVE_ROUND=[0-9]+" "$OUT/last.log" | head -n 1 || true)
    findings+=("seed $seed (exit $status): $OUT/seed-$seed.log ${failed_round:+(replay: QP_SAVE_SEED=$seed $failed_round $TEST)}")
    echo "seed $seed: FINDING (exit $status), kept in $OUT/seed-$seed.log"
  fi
done

echo "$runs runs, $rounds rounds, ${#findings[@]} findings"
for finding in "${findings[@]}"; do
  echo "  $finding"
done
((${#findings[@]} == 0))
