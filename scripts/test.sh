#!/usr/bin/env bash
# Installs what is missing, builds, runs the whole test suite offscreen, then
# builds the Debian package and checks it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${MIROVEX_BUILD_DIR:-$here/build}" --output-on-failure --parallel 2
deb="$("$here/scripts/package.sh")"
"$here/scripts/check-package.sh" "$deb"
