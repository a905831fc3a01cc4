#!/usr/bin/env bash
# The build and test scripts run as many jobs at once as CMAKE_BUILD_PARALLEL_LEVEL
# (the builds) and CTEST_PARALLEL_LEVEL (the tests) say, where they are set,
# and as many as the machine has processors otherwise. The scripts run in a
# copy of their own, with stand-ins for cmake and ctest on PATH that record
# how they were called and do nothing else (nothing is built or installed).
#
#   bash scripts_parallellevel.sh <source folder>
set -euo pipefail

SOURCE=$(realpath "${1:?the source folder}")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# A copy of the scripts under test; deps.sh installs nothing here.
mkdir -p "$WORK/tree/scripts" "$WORK/tree/build" "$WORK/tools"
cp "$SOURCE/test.sh" "$WORK/tree/"
cp "$SOURCE/scripts/build.sh" "$WORK/tree/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$WORK/tree/scripts/deps.sh"
chmod +x "$WORK/tree/scripts/deps.sh"
touch "$WORK/tree/build/CMakeCache.txt"  # configured already: only the build runs

for tool in cmake ctest; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$tool" "$WORK/calls" >"$WORK/tools/$tool"
  chmod +x "$WORK/tools/$tool"
done
PROCESSORS=$(nproc)
export PATH="$WORK/tools:$PATH"

failures=0
# check WHAT EXPECTED: the recorded calls are EXPECTED, one a line.
check() {
  local got
  got=$(cat "$WORK/calls" 2>/dev/null || true)
  if [[ "$got" == "$2" ]]; then
    echo "ok: $1"
  else
    echo "FAILED: $1" >&2
    echo "  expected: $2" >&2
    echo "  got:      $got" >&2
    failures=$((failures + 1))
  fi
  rm -f "$WORK/calls"
}

# run "VARIABLE=VALUE..." SCRIPT [ARGUMENT...]: the script with only the
# variables given set of those it reads.
run() {
  local variables=$1 script=$2
  shift 2
  (
    cd "$WORK/tree"
    unset CMAKE_BUILD_PARALLEL_LEVEL CTEST_PARALLEL_LEVEL QUILLPADS_BUILD_DIR QUILLPADS_FUZZ_BUILD_DIR
    # shellcheck disable=SC2086 # the variables are separate words
    env $variables "$script" "$@" >/dev/null
  )
}

run "" scripts/build.sh
check "build.sh without a level" "cmake --build build --parallel $PROCESSORS"
run CMAKE_BUILD_PARALLEL_LEVEL=1 scripts/build.sh
check "build.sh with CMAKE_BUILD_PARALLEL_LEVEL=1" "cmake --build build --parallel 1"
run CMAKE_BUILD_PARALLEL_LEVEL=3 scripts/build.sh --program
check "build.sh --program with CMAKE_BUILD_PARALLEL_LEVEL=3" "cmake --build build --parallel 3 --target quillpads"
run CMAKE_BUILD_PARALLEL_LEVEL= scripts/build.sh
check "build.sh with an empty CMAKE_BUILD_PARALLEL_LEVEL" "cmake --build build --parallel $PROCESSORS"

run "" ./test.sh
check "test.sh without levels" "cmake --build build --parallel $PROCESSORS
ctest --output-on-failure --parallel $PROCESSORS"
run "CMAKE_BUILD_PARALLEL_LEVEL=2 CTEST_PARALLEL_LEVEL=1" ./test.sh
check "test.sh with both levels" "cmake --build build --parallel 2
ctest --output-on-failure --parallel 1"
run CTEST_PARALLEL_LEVEL=5 ./test.sh
check "test.sh with CTEST_PARALLEL_LEVEL=5 alone" "cmake --build build --parallel $PROCESSORS
ctest --output-on-failure --parallel 5"

# With a fuzz build configured, its build and its replays are limited alike.
mkdir -p "$WORK/tree/build-fuzz"
touch "$WORK/tree/build-fuzz/CMakeCache.txt"
run "CMAKE_BUILD_PARALLEL_LEVEL=2 CTEST_PARALLEL_LEVEL=1" ./test.sh
check "test.sh with a fuzz build and both levels" "cmake --build build --parallel 2
ctest --output-on-failure --parallel 1
cmake --build build-fuzz --parallel 2 --target fuzz_targets
ctest --output-on-failure --parallel 1 -L fuzz"

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
