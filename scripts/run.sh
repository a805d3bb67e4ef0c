#!/usr/bin/env bash
# Installs what is missing, builds, and starts Mirovex. Arguments go to the
# program, e.g. scripts/run.sh --link sim:bus.json --log session.log
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"
exec "${MIROVEX_BUILD_DIR:-$here/build}/src/mirovex" "$@"
