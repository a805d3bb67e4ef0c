#!/usr/bin/env bash
# Builds and runs every benchmark; each prints its figures next to its floor.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/install-deps.sh"
MIROVEX_BUILD_TYPE=Release "$here/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
for b in "${MIROVEX_BUILD_DIR:-$here/build}"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b"
done
