#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy) over our sources in the compile
# database of build/ (or $MIROVEX_BUILD_DIR); extra arguments go to
# run-clang-tidy, e.g. a file regex: scripts/tidy.sh 'src/cli/'.
# Exits non-zero when clang-tidy reports anything.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MIROVEX_BUILD_DIR:-$here/build}"
if [ ! -f "$build/compile_commands.json" ]; then
  "$here/scripts/build.sh"
fi
# moc's generated sources are in the database too; only ours are checked.
files=("$here/(src|tools|tests|bench)/")
if [ $# -gt 0 ]; then
  files=("$@")
fi
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
# Colour codes are taken out so the findings can be counted.
run-clang-tidy -quiet -p "$build" -j "$(nproc)" "${files[@]}" 2>/dev/null | sed 's/\x1b\[[0-9;]*m//g' | tee "$log" \
  | grep -v -E '^(clang-tidy|Running|[0-9]+ warnings? (and [0-9]+ errors? )?generated|Suppressed|Use -header-filter)' || true
# Findings inside moc's output (the .moc files a test includes) are moc's
# own macros, not our code: shown above, not counted.
findings="$(grep -E ': (warning|error):' "$log" | grep -v -E '_autogen/' || true)"
if [ -n "$findings" ]; then
  echo "clang-tidy: $(wc -l <<<"$findings") findings"
  exit 1
fi
echo "clang-tidy: no findings"
