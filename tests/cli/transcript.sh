#!/usr/bin/env bash
# A transcript of mirovex-cli over a broad set of command lines on the demo
# bus and the bus files of the tests: each command line, its standard output,
# standard error and exit code, then the session logs, saved files and the
# calibration journal the runs left. Times, durations, the version and the
# START line are masked, so two builds that should behave alike give the same
# text:
#   tests/cli/transcript.sh build/tools/mirovex-cli > after.txt
#   diff before.txt after.txt
set -uo pipefail

cli=$(realpath "${1:?usage: transcript.sh PATH/TO/mirovex-cli}")
# The tool's own bus files, and those the window's tests use too; both read
# DATA in the transcript.
data=$(cd "$(dirname "${BASH_SOURCE[0]}")/data" && pwd)
shared=$(cd "$(dirname "${BASH_SOURCE[0]}")/../device/data" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config" "$work/data" "$work/home" "$work/files"
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data HOME=$work/home
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
settings=$work/config/Mirovex/Main.conf

mask() {
  sed -E -e "s#$work#WORK#g" -e "s#$data#DATA#g" -e "s#$shared#DATA#g" \
    -e 's/^([0-9]+\.[0-9]{3}) /T /' \
    -e 's/[0-9]{4}-[0-9]{2}-[0-9]{2}[T ][0-9]{2}:[0-9]{2}(:[0-9]{2}(\.[0-9]+)?)?(Z|[+-][0-9]{2}:?[0-9]{2})?/TIME/g' \
    -e 's/^(T )?START .*/\1START (masked)/' \
    -e 's/(median_ms|p95_ms|max_ms)=[0-9.]+/\1=X/g' \
    -e 's/^mirovex-cli .*\(git .*/mirovex-cli VERSION/'
}

count=0
run() {
  count=$((count + 1))
  { printf '$ mirovex-cli'; printf ' %q' "$@"; printf '\n'; } | mask
  (cd "$work/files" && timeout 120 "$cli" "$@" >"$work/out" 2>"$work/err" </dev/null)
  local code=$?
  echo '--- stdout'
  mask <"$work/out"
  echo '--- stderr'
  mask <"$work/err"
  echo "--- exit $code"
}

# Prints a file the runs left, masked, then removes it.
show() {
  echo "=== file ${1#"$work"/}"
  if [ -f "$1" ]; then mask <"$1"; rm -f "$1"; else echo '(none)'; fi
}

setting() { # setting KEY VALUE: the stored settings hold only this one
  mkdir -p "$(dirname "$settings")"
  printf '[Settings]\n%s=%s\n' "$1" "$2" >"$settings"
}

bus=sim:$data/cli_bus.json
calbus=sim:$data/calrom_bus.json

# Help, version and usage errors.
run --help
run -h
run --version
run
run frobnicate
run --frobnicate scan
run --port
run --port 0 scan
run --port 11 scan
run --port x scan
run --port -1 scan
run --port=10 scan
run --delay 101 scan
run --delay -1 scan
run --delay abc scan
run --delay 0 scan
run --delay=100 scan
run --link '' scan
run --link=bogus scan
run --log '' scan
run --stats=yes scan
run --json=1 scan
run --force scan
run --interval 1 scan
run --csv counts 3
run -- --help
run scan extra

# Which refusal wins when a command line holds several, and where options,
# "--" and help may stand.
run --json frobnicate
run --force frobnicate
run --count 1 frobnicate
run --count 1 --force calrom-restore 4 x.json
run --force --csv scan
run --force --count 1 poll 1
run --json --force calrom-restore 4 x.json
run --json calrom-diff 4 missing.json
run --force calrom-diff 4 missing.json
run --json set 3 period 0
run --port 0 --delay 500 frobnicate
run --port 0 --help
run --help --bogus
run --bogus --help
run scan -h
run scan --json
run counts --port 2 1
run -- counts 1
run counts -- -5
run counts -5
run --port= scan
run --link= scan
run --log= scan
run --delay 5 --delay 200 scan
run set 3 PERIOD 10
run set 3 period
run calrom-diff
run calrom-save x f.json
run calrom-save 256 f.json
run calrom 1 2.5 1 2
run poll 1 --csv --json --count 1
run --json poll 1 --csv --count 1
run poll 1 --interval
run poll x --count 1
run poll 1 2 --count 1
run poll 1 --count x --count 1
run poll 1 --count 1 --count 2 --interval 0.1

# The demo bus.
run scan
run --json scan
run aux 1
run aux 3
run --json aux 12
run sizes 1
run --json sizes 3
run counts 1
run counts 12
run --json counts 3
run aux 99
run counts 0
run counts 256
run counts x
run counts
run counts 3 4
run --port 2 scan
run --port 10 counts 1
for size in 1 2.5 10 400 0 401 0.3 2.25 abc; do run calrom 1 "$size"; done
run --json calrom 3 10
run calrom 1 10 0
run calrom 1 10 65535
run calrom 1 10 65536
run calrom 1 10 -1
run calrom 1 10 1.5
run --json calrom 1 10 160
run calrom 1
for parameter in "period 10" "period 0" "period 301" "frequency 300" "frequency 0" "noise 49" "noise 50" \
  "noise 300" "address 255" "address 0" "flow 150" "flow 151" "index 5000" "index 5001" "colour 3" \
  "period x" "period 30 40"; do
  # shellcheck disable=SC2086
  run set 3 $parameter
done
run set 1 period 300
run set 1 frequency 1
run --json set 3 period 10

# A bus file: a full counter, a sampling one, one answering for another
# cell, one that refuses everything.
run --link "$bus" scan
run --link "$bus" --json scan
for command in aux sizes counts; do
  for address in 3 20 21 255; do run --link "$bus" "$command" "$address"; done
done
run --link "$bus" --json counts 3
run --link "$bus" --json aux 3
for address in 3 12 20 21; do run --link "$bus" calrom "$address" 2.5; done
run --link "$bus" calrom 3 400
run --link "$bus" calrom 21 2.5 100
run --link "$bus" set 3 period 70
run --link "$bus" set 3 frequency 20
run --link "$bus" set 21 period 10
run --link "$bus" --port 2 counts 3

# Bus files that cannot be used or hold nobody.
run --link "sim:$data/cli_empty.json" scan
run --link "sim:$data/cli_empty.json" counts 3
run --link "sim:$data/cli_bad.json" scan
run --link "sim:$work/missing.json" scan
run --link "sim:" scan
run --link "library:" scan
run --link "library:$work/missing.so" scan

# Replies that do not fit, refusals.
for address in 3 4 5 6; do run --link "sim:$data/cli_malformed.json" counts "$address"; done
run --link "sim:$data/cli_malformed.json" --json counts 3
run --link "sim:$data/cli_malformed.json" scan
for address in 5 6; do run --link "sim:$data/cli_refusing.json" counts "$address"; done
run --link "sim:$data/cli_refusing.json" set 7 period 10
run --link "sim:$data/cli_refusing.json" set 7 frequency 100

# CalROM on a bus of near-identical counters.
for address in 3 4 5 7 8 10 11 21 22 23; do run --link "$calbus" calrom "$address" 2; done
run --link "$calbus" calrom 5 2.5 170
run --link "$calbus" calrom 4 2 170
run --link "$calbus" calrom-save 4 saved4.json
run --link "$calbus" calrom-save 3 saved3.json
run --link "$calbus" calrom-save 4 -
run --link "$calbus" calrom-save 21 bad21.json
run --link "$calbus" calrom-save 4 "$work/no/such/folder/x.json"
run --link "$calbus" calrom-diff 4 saved4.json
run --link "$calbus" calrom-diff 4 saved3.json
run --link "$calbus" calrom-diff 4 missing.json
run --link "$calbus" calrom-restore 4 saved3.json
run --link "$calbus" calrom-restore --force 4 saved3.json
run --link "$calbus" --force calrom-restore 4 saved4.json
run --link "$calbus" calrom-restore 5 saved4.json
run --link "$calbus" --force calrom-restore 5 saved4.json
run --link "$calbus" calrom-restore 4
run --link "$calbus" calrom-diff 4 saved4.json extra
run --link "$calbus" --json calrom-save 4 x.json
printf 'not a threshold file\n' >"$work/files/junk.json"
run --link "$calbus" calrom-diff 4 junk.json
run --link "$calbus" calrom-restore 4 junk.json
run calrom-save 1 demo1.json
run calrom-restore 3 demo1.json
run --force calrom-restore 3 demo1.json
run calrom-diff 3 demo1.json
show "$work/files/saved4.json"
show "$work/files/saved3.json"
show "$work/files/demo1.json"

# Polling.
run poll 1 --count 2 --interval 0.1
run poll 3 --count 2 --interval 0.1 --csv
run --json poll 12 --count 2 --interval 0.1
run --link "sim:$shared/two-counters.json" poll 3 --count 3 --interval 0.1
run --link "sim:$shared/two-counters.json" poll 10 --count 3 --interval 0.1 --csv
run --link "$bus" poll 21 --count 2 --interval 0.1
run poll 1 --count 0 --interval 0.1
run poll 1 --count x
run poll 1 --interval 0.05 --count 1
run poll 1 --interval 3601 --count 1
run poll 1 --interval=abc --count 1
run poll 1 --csv=1 --count 1
run poll 1 --count
run poll --count 1
run counts 1 --count 1

# Statistics and the session log.
run --stats scan
run --stats --link "$bus" counts 21
run --log cli.log --stats counts 1
run --log cli.log --link "$bus" calrom 20 2.5
run --log cli.log --link "sim:$data/cli_malformed.json" counts 3
run --log "$work/no/such/folder/cli.log" scan
show "$work/files/cli.log"

# The stored settings: the Link setting, and the serial link's numbers.
setting Link sim
run scan
setting Link "$bus"
run scan
run --link sim scan
setting Link bogus
run scan
run --link sim scan
setting Link serial
setting Baud 1
run --link serial scan
setting Timeout 999999
run --link serial scan
rm -f "$settings"

# What the CalROM writes left in the calibration journal.
journals=$(find "$work/data" -type f | sort)
for journal in $journals; do show "$journal"; done

echo "=== $count command lines"
