#!/usr/bin/env bash
# Configures (once) and builds Quillpads into ./build.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${QUILLPADS_BUILD_DIR:-build}
if [[ ! -f "$BUILD_DIR/CMakeCache.txt" ]]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@"
fi
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
