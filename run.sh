#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quillpads with the given note files.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh >/dev/null
exec "${QUILLPADS_BUILD_DIR:-build}/src/quillpads" "$@"
