#!/usr/bin/env bash
# Configures (once) and builds Quillpads into ./build (or $QUILLPADS_BUILD_DIR):
# everything, or with --program only the program and what it needs at run
# time. Further arguments are CMake options for the first configure.
# CMAKE_BUILD_PARALLEL_LEVEL, where set, is the number of jobs the build runs
# at once; otherwise there are as many as the machine has processors.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${QUILLPADS_BUILD_DIR:-build}
# The quillpads target depends on the helper it starts and the module it
# loads (src/CMakeLists.txt): building it builds those, and none of the
# tests, fuzz targets or benchmarks.
targets=()
if [[ "${1:-}" == --program ]]; then
  targets=(--target quillpads)
  shift
fi
if [[ ! -f "$BUILD_DIR/CMakeCache.txt" ]]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@"
fi
cmake --build "$BUILD_DIR" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "${targets[@]}"
