#!/usr/bin/env bash
# clang-tidy over the C++ sources the last change touched: the files that
# differ between ${MIROVEX_TIDY_BASE:-HEAD~1} and the working tree (for a merge,
# its first parent: everything the merge brought in). A whole-tree run is
# scripts/tidy.sh alone; this keeps CI's share of it proportional to the change.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
base="${MIROVEX_TIDY_BASE:-HEAD~1}"
if ! git rev-parse -q --verify "$base^{commit}" >/dev/null; then
  echo "tidy-change: no $base to compare with (a shallow clone?): nothing checked"
  exit 0
fi
mapfile -t changed < <(git diff --name-only --diff-filter=d "$base" -- 'src/*.cpp' 'tools/*.cpp' 'tests/*.cpp' 'bench/*.cpp')
if [ ${#changed[@]} -eq 0 ]; then
  echo "tidy-change: no C++ source changed since $base"
  exit 0
fi
echo "tidy-change: ${#changed[@]} sources changed since $base"
# run-clang-tidy takes regular expressions; each path is matched whole.
patterns=()
for f in "${changed[@]}"; do
  patterns+=("$here/$(sed 's/[.+]/\\&/g' <<<"$f")\$")
done
exec "$here/scripts/tidy.sh" "${patterns[@]}"
