#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest. When a
# fuzz build is configured (./build-fuzz, see DEVELOPING.md), its fuzz targets are
# built and each replays its seed corpus as well.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh
FUZZ_DIR=${QUILLPADS_FUZZ_BUILD_DIR:-build-fuzz}
(
  cd "${QUILLPADS_BUILD_DIR:-build}"
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" "$@"
)
if [[ -f "$FUZZ_DIR/CMakeCache.txt" ]]; then
  cmake --build "$FUZZ_DIR" --parallel "$(nproc)" --target fuzz_targets
  cd "$FUZZ_DIR"
  ctest --output-on-failure --parallel "$(nproc)" -L fuzz
fi
