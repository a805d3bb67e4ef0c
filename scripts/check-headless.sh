#!/usr/bin/env bash
# Checks that the headless programs and the device library link no GUI
# library: they must run on a machine without a display stack.
set -euo pipefail
build="${1:-${MIROVEX_BUILD_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build}}"
status=0
for binary in tools/mirovex-cli tools/mirovex-sim tools/mirovex-gateway src/librk7315d.so; do
  path="$build/$binary"
  if [ ! -e "$path" ]; then
    echo "check-headless: $path is missing (build first)"
    status=1
    continue
  fi
  gui=$(ldd "$path" | grep -E 'libQt6(Gui|Widgets|OpenGL|DBus)|libGL|libX11|libxcb' || true)
  if [ -n "$gui" ]; then
    echo "check-headless: $binary links GUI libraries:"
    echo "$gui" | sed 's/^/  /'
    status=1
  fi
done
exit $status
