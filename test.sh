#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest. When a
# fuzz build is configured (./build-fuzz, see DEVELOPING.md), its fuzz targets are
# built and each replays its seed corpus as well. CMAKE_BUILD_PARALLEL_LEVEL
# and CTEST_PARALLEL_LEVEL, where set, limit the jobs the builds and the tests
# run at once; otherwise there are as many as the machine has processors.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh
FUZZ_DIR=${QUILLPADS_FUZZ_BUILD_DIR:-build-fuzz}
(
  cd "${QUILLPADS_BUILD_DIR:-build}"
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "${CTEST_PARALLEL_LEVEL:-$(nproc)}" "$@"
)
if [[ -f "$FUZZ_DIR/CMakeCache.txt" ]]; then
  cmake --build "$FUZZ_DIR" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target fuzz_targets
  cd "$FUZZ_DIR"
  ctest --output-on-failure --parallel "${CTEST_PARALLEL_LEVEL:-$(nproc)}" -L fuzz
fi
