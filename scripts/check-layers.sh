#!/usr/bin/env bash
# Checks that the folders under src/ include only downwards:
#   standin  <-  device  <-  cli, gateway, rk7315d, shell, host  <-  monitor, trend, params, calib, report  <-  app
# and, inside src/device, that its rooms do too:
#   bus  <-  protocol  <-  links, sim, records  <-  the files at src/device itself (LinkFactory)
# Folders of one tier may include each other only where the tier allows it
# (the subsystems; links, sim and records) and only while the graph of those
# folders has no cycle. An include counts by the file it reaches, whether
# written from src/ ("device/bus/Waiter.h"), from the including file's folder
# ("bus/Waiter.h") or upwards ("../bus/Waiter.h"). Prints each offending
# include and exits 1; silent and 0 when clean.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/../src" && pwd)"

tier() {
  case "$1" in
    standin) echo -1 ;;   # plain C shared with the Windows side
    device) echo 0 ;;
    cli|gateway|rk7315d|shell|host) echo 1 ;;   # host: Win32 C++, takes only the framing header
    monitor|trend|params|calib|report) echo 2 ;;
    app) echo 3 ;;
    *) echo unknown ;;
  esac
}
sameTierAllowed() { [ "$1" -eq 2 ]; }

# The rooms of src/device; "." is the folder itself, above them all.
roomTier() {
  case "$1" in
    bus) echo 0 ;;
    protocol) echo 1 ;;
    links|sim|records) echo 2 ;;
    .) echo 3 ;;
    *) echo unknown ;;
  esac
}
sameRoomTierAllowed() { [ "$1" -eq 2 ]; }

# The file an include reaches, relative to src/; empty when it is none of ours.
resolve() {
  local dir=$1 target=$2 path
  for path in "$dir/$target" "$src/$target"; do
    if [ -f "$path" ]; then
      [[ $path == *..* || $path == */./* ]] && path=$(realpath -m "$path")
      [[ $path == "$src"/* ]] && echo "${path#"$src"/}"
      return
    fi
  done
}

status=0
edges=$(mktemp)
roomEdges=$(mktemp)
trap 'rm -f "$edges" "$roomEdges" "$edges.cycle"' EXIT

# tsort names the folders of a cycle on standard error.
checkCycles() { # FILE TITLE
  if ! sort -u "$1" | tsort >/dev/null 2>"$edges.cycle"; then
    echo "$2 cycle:"; sed 's/^tsort: /  /' "$edges.cycle"
    status=1
  fi
}

while IFS= read -r line; do
  file=${line%%:*}
  rest=${line#*:}
  target=${rest#*\"}
  target=${target%%\"*}
  reached=$(resolve "$(dirname "$file")" "$target")
  [ -n "$reached" ] || continue      # not one of ours
  from=${file#"$src"/}
  name=${from}
  from=${from%%/*}
  to=${reached%%/*}
  if [ "$from" != "$to" ]; then
    ft=$(tier "$from"); tt=$(tier "$to")
    if [ "$ft" = unknown ] || [ "$tt" = unknown ]; then
      echo "unplaced folder: $name includes \"$target\" (add the folder to scripts/check-layers.sh)"
      status=1
    elif [ "$tt" -gt "$ft" ] || { [ "$tt" -eq "$ft" ] && ! sameTierAllowed "$ft"; }; then
      echo "upward include: $name includes \"$target\""
      status=1
    fi
    echo "$from $to" >>"$edges"
  elif [ "$from" = device ]; then
    fromRoom=$(dirname "${name#device/}"); fromRoom=${fromRoom%%/*}
    toRoom=$(dirname "${reached#device/}"); toRoom=${toRoom%%/*}
    [ "$fromRoom" = "$toRoom" ] && continue
    ft=$(roomTier "$fromRoom"); tt=$(roomTier "$toRoom")
    if [ "$ft" = unknown ] || [ "$tt" = unknown ]; then
      echo "unplaced room: $name includes \"$target\" (add the room to scripts/check-layers.sh)"
      status=1
    elif [ "$tt" -gt "$ft" ] || { [ "$tt" -eq "$ft" ] && ! sameRoomTierAllowed "$ft"; }; then
      echo "upward include: $name includes \"$target\""
      status=1
    fi
    echo "$fromRoom $toRoom" >>"$roomEdges"
  fi
done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$src" --include='*.h' --include='*.cpp' --include='*.c')

checkCycles "$edges" "folder"
checkCycles "$roomEdges" "device room"
exit $status
