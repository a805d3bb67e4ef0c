#!/usr/bin/env bash
# Builds the Debian package of Mirovex with CPack from the main build tree
# (build/ or $MIROVEX_BUILD_DIR) and prints the path of the .deb, which lands
# in the build tree's package/ folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MIROVEX_BUILD_DIR:-$here/build}"
# Build output goes to standard error: standard output carries only the path.
"$here/scripts/build.sh" >&2
rm -f "$build"/package/mirovex_*.deb
(cd "$build" && cpack -G DEB --config CPackConfig.cmake >&2)
deb=("$build"/package/mirovex_*.deb)
[ -f "${deb[0]}" ] || { echo "package.sh: no package was made" >&2; exit 1; }
echo "${deb[0]}"
