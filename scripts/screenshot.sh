#!/usr/bin/env bash
# Builds Mirovex and renders the main window on the built-in demo bus
# (offscreen) into the pictures the README shows: docs/main-window.png
# (a counter polled), docs/read-cal-progress.png (a Read Cal halfway) and
# docs/trend-window.png (the Trend window after 40 minutes of polling).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"
mkdir -p "$here/docs"
shot="${MIROVEX_BUILD_DIR:-$here/build}/tools/mirovex-screenshot"
QT_QPA_PLATFORM=offscreen "$shot" --state polling "$here/docs/main-window.png"
QT_QPA_PLATFORM=offscreen "$shot" --state reading "$here/docs/read-cal-progress.png"
QT_QPA_PLATFORM=offscreen "$shot" --state trend "$here/docs/trend-window.png"
