#!/usr/bin/env bash
# Fails when any tracked C/C++ file differs from what clang-format makes of it
# (style in .clang-format); prints the files that differ. To fix them:
#   clang-format -i $(git ls-files '*.cpp' '*.h' '*.c')
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
differ=()
for f in "${files[@]}"; do
  if ! clang-format --style=file "$f" | cmp -s - "$f"; then
    differ+=("$f")
  fi
done
if [ ${#differ[@]} -gt 0 ]; then
  printf 'not formatted: %s\n' "${differ[@]}"
  echo "check-format: ${#differ[@]} of ${#files[@]} files differ (clang-format -i FILE... fixes them)"
  exit 1
fi
echo "check-format: ${#files[@]} files as clang-format has them"
