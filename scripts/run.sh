#!/usr/bin/env bash
# Installs what is missing, builds the window program alone (no tests, no
# benchmarks) in its own tree, and starts it. Arguments go to the program,
# e.g. scripts/run.sh --link sim:bus.json --log session.log
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MIROVEX_RUN_BUILD_DIR:-$here/build-run}"
"$here/scripts/install-deps.sh"
MIROVEX_BUILD_DIR="$build" "$here/scripts/build.sh" -DBUILD_TESTING=OFF -- mirovex
exec "$build/src/mirovex" "$@"
