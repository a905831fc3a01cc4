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
if ! build_log=$(scripts/build.sh 2>&1); then
  printf '%s\n' "$build_log" >&2
  echo "run.sh: the build failed" >&2
  exit 1
fi
exec "${QUILLPADS_BUILD_DIR:-build}/src/quillpads" "${files[@]}"
