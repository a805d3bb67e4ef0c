#!/usr/bin/env bash
# Configures and builds Mirovex into build/ (or $MIROVEX_BUILD_DIR).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MIROVEX_BUILD_DIR:-$here/build}"
# The project picks up ccache itself. Passing a launcher here as well would
# change every compile command of a tree the dev preset configured, and
# ninja would rebuild all of it.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${MIROVEX_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build" --parallel
