#!/usr/bin/env bash
# Installs the Debian 12 packages Mirovex needs to build, test and run,
# and only those that are missing. With --test also what only the tests need.
set -euo pipefail

# The CMake files of Qt Charts need Qt OpenGL's, which qt6-charts-dev does
# not pull in; those of Qt HTTP Server need Qt WebSockets' likewise.
packages=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-charts-dev libqt6opengl6-dev libgl-dev
  libpulse-dev pulseaudio
  qt6-httpserver-dev qt6-websockets-dev libmodbus-dev
  socat fonts-dejavu-core fonts-liberation2
)

# Test only. The library host under wine, end to end: MinGW-w64 builds the
# Windows side, wine runs it (wine64 alone puts no command on PATH). The
# libFuzzer targets build with clang and its runtime; clang-format and
# clang-tidy check the style and the last change. The package check
# needs dpkg-dev, lintian and file (and systemd-analyze, from systemd, for
# the gateway's unit). The service report tests read the PDF back with
# pdftotext (poppler-utils). The gateway is tested against a real Prometheus
# server and the mbpoll Modbus client.
test_packages=(
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64
  clang libclang-rt-14-dev clang-format clang-tidy
  dpkg-dev lintian file
  poppler-utils
  prometheus mbpoll systemd
)
if [ "${1:-}" = "--test" ]; then
  packages+=("${test_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
