#!/usr/bin/env bash
# Builds the libFuzzer targets (device layer only, clang) into build-fuzz/
# (or $MIROVEX_FUZZ_DIR) and runs each for SECONDS (default 60).
# A broken property or a sanitizer report stops the run; the input that
# caused it is kept in build-fuzz/artifacts/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build="${MIROVEX_FUZZ_DIR:-$here/build-fuzz}"
targets=(fuzz_frame_reader fuzz_simulator_requests fuzz_reply_text fuzz_bus_file fuzz_threshold_file fuzz_journal_line)

cmake -S "$here" -B "$build" -G Ninja -DMIROVEX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel

seeds="$build/seeds"
rm -rf "$seeds"
"$build/fuzz/make_seeds" "$seeds"
mkdir -p "$seeds/fuzz_bus_file" "$build/artifacts"
cp "$here"/tests/device/data/*.json "$here"/tests/cli/data/*.json "$seeds/fuzz_bus_file/"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
for target in "${targets[@]}"; do
  # New inputs go to a corpus of their own that later runs start from; the
  # seeds stay as generated.
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  echo "== $target: ${seconds} s"
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target-" "$corpus" "$seeds/$target" 2>"$build/$target.log" \
    || { tail -n 60 "$build/$target.log"; echo "$target: FAILED (log: $build/$target.log)"; exit 1; }
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)' "$build/$target.log" || true
done
echo "fuzzing: all ${#targets[@]} targets ran ${seconds} s without a finding"
