#!/usr/bin/env bash
# Checks that the headless programs, the device library and the tests of the
# layers beneath the window (tests/device, tests/cli, tests/gateway) link no
# GUI library: they must run on a machine without a display stack.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${MIROVEX_BUILD_DIR:-$here/build}}"
binaries=(tools/mirovex-cli tools/mirovex-sim tools/mirovex-gateway src/librk7315d.so)
for source in "$here"/tests/{device,cli,gateway}/test_*.cpp; do
  binaries+=("tests/$(basename "$source" .cpp)")
done
status=0
for binary in "${binaries[@]}"; do
  path="$build/$binary"
  if [ ! -e "$path" ]; then
    echo "check-headless: $path is missing (build first)"
    status=1
    continue
  fi
  gui=$(ldd "$path" | grep -E 'libQt6(Gui|Widgets|OpenGL|DBus|Charts)|libGL|libX11|libxcb' || true)
  if [ -n "$gui" ]; then
    echo "check-headless: $binary links GUI libraries:"
    echo "$gui" | sed 's/^/  /'
    status=1
  fi
done
exit $status
