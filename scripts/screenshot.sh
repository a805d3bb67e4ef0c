#!/usr/bin/env bash
# Builds Mirovex and renders the main window on the built-in demo bus into
# docs/main-window.png (offscreen), the picture the README shows.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"
mkdir -p "$here/docs"
QT_QPA_PLATFORM=offscreen "${MIROVEX_BUILD_DIR:-$here/build}/tools/mirovex-screenshot" "$here/docs/main-window.png"
