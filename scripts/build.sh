#!/usr/bin/env bash
# Configures and builds Mirovex into build/ (or $MIROVEX_BUILD_DIR).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MIROVEX_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${MIROVEX_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build" --parallel
