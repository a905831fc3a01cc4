#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quillpads with the given note files.
set -euo pipefail
# Note files named relative to where run.sh was started, before it moves.
files=()
for arg in "$@"; do
  case "$arg" in
    /* | *://*) files+=("$arg") ;;
    *) files+=("$PWD/$arg") ;;
  esac
done
cd "$(dirname "$0")"
scripts/deps.sh
# Only the program is built here (./test.sh builds the tests and benchmarks
# as well, into the same folder), with the build tool's progress shown: the
# first build takes minutes. A failure's error stands above this message.
if ! scripts/build.sh --program; then
  echo "run.sh: the build failed" >&2
  exit 1
fi
exec "${QUILLPADS_BUILD_DIR:-build}/src/quillpads" "${files[@]}"
