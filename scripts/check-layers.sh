#!/usr/bin/env bash
# Checks that the folders under src/ include only downwards:
#   host  <-  device  <-  cli, gateway, rk7315d, shell  <-  monitor, trend, params, calib, report  <-  app
# Folders of one tier may include each other only while the folder graph has
# no cycle. Prints each offending include and exits 1; silent and 0 when clean.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/../src" && pwd)"

tier() {
  case "$1" in
    host|standin) echo -1 ;;   # plain C/C++ shared with the Windows side
    device) echo 0 ;;
    cli|gateway|rk7315d|shell) echo 1 ;;
    monitor|trend|params|calib|report) echo 2 ;;
    app) echo 3 ;;
    *) echo unknown ;;
  esac
}

status=0
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT

while IFS= read -r line; do
  file=${line%%:*}
  rest=${line#*:}
  from=${file#"$src"/}
  from=${from%%/*}
  target=$(sed -E 's/^[^"]*"([^"]+)".*$/\1/' <<<"$rest")
  [[ $target == */* ]] || continue   # same folder
  to=${target%%/*}
  [ -d "$src/$to" ] || continue       # not one of ours
  [ "$from" = "$to" ] && continue
  ft=$(tier "$from"); tt=$(tier "$to")
  if [ "$ft" = unknown ] || [ "$tt" = unknown ]; then
    echo "unplaced folder: $file includes $target (add the folder to scripts/check-layers.sh)"
    status=1
  elif [ "$tt" -gt "$ft" ] || { [ "$tt" -eq "$ft" ] && [ "$ft" -ne 2 ]; }; then
    echo "upward include: ${file#"$src"/} includes \"$target\""
    status=1
  fi
  echo "$from $to" >>"$edges"
done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$src" --include='*.h' --include='*.cpp')

# tsort names the folders of a cycle on standard error.
if ! sort -u "$edges" | tsort >/dev/null 2>"$edges.cycle"; then
  echo "folder cycle:"; sed 's/^tsort: /  /' "$edges.cycle"
  status=1
fi
rm -f "$edges.cycle"
exit $status
