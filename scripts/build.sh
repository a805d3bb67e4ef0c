#!/usr/bin/env bash
# Configures and builds Mirovex into build/ (or $MIROVEX_BUILD_DIR).
#   scripts/build.sh [CMAKE-ARGUMENT...] [-- TARGET...]
# Arguments before "--" go to the configure, names after it are the targets
# to build (all when none).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MIROVEX_BUILD_DIR:-$here/build}"
configure=()
targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then
    shift
    targets=("$@")
    break
  fi
  configure+=("$1")
  shift
done
# The project picks up ccache itself. Passing a launcher here as well would
# change every compile command of a tree the dev preset configured, and
# ninja would rebuild all of it.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${MIROVEX_BUILD_TYPE:-RelWithDebInfo}" "${configure[@]}" >/dev/null
# A bare --parallel leaves the count to ninja's own guess and ignores
# CMAKE_BUILD_PARALLEL_LEVEL: name the count.
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"
else
  cmake --build "$build" --parallel "$jobs"
fi
