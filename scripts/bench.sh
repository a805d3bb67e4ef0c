#!/usr/bin/env bash
# Builds and runs every benchmark; each prints its figures next to its floor.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/install-deps.sh"
MIROVEX_BUILD_TYPE=Release "$here/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
# bench_tone, bench_scan and bench_calrom_sequences each start a private sound
# server of their own (null sink, pipe sink) with the helper the tone test
# uses, so they never depend on or disturb a desktop's sound; the server
# program comes with install-deps.sh.
# bench_start starts the program and a minimal Qt Widgets window on an X
# server of its own (Xvfb, package xvfb, when installed; else offscreen) and
# says which it used.
if ! command -v pulseaudio >/dev/null; then
  echo "bench.sh: pulseaudio is missing; the rows with the real tone output will say 'not measured'" >&2
fi
# bench_gateway polls 30 counters of mirovex-sim over a pseudo-terminal
# (mirovex-sim --pace sends its replies at the pace of a 9600 baud line),
# serves /metrics of 247 counters, and reads its own resident memory after
# 600 and 6,000 simulated cycles.
for b in "${MIROVEX_BUILD_DIR:-$here/build}"/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue # not the autogen folders
  echo "== $(basename "$b")"
  "$b"
done
