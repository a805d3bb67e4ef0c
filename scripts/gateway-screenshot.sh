#!/usr/bin/env bash
# Renders the README's picture of Prometheus graphing a counter's channels:
# mirovex-gateway on LINK (default: the demo bus, whose counts move; a bus
# file's stay as written, give one as sim:FILE), a Prometheus of its own
# scraping it every second with a temporary configuration and storage, both
# on free loopback ports, and its graph page of counter 3's eight channels
# taken by Debian's headless Chromium once a minute of samples is in.
#   scripts/gateway-screenshot.sh [LINK [OUTPUT.png]]     (default docs/gateway-prometheus.png)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MIROVEX_BUILD_DIR:-$here/build}"
link="${1:-sim}"
out="${2:-$here/docs/gateway-prometheus.png}"
address=3
minutes=1

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
if ! command -v prometheus >/dev/null; then
  "$here/scripts/install-deps.sh" --test
fi
if ! command -v chromium >/dev/null; then
  as_root apt-get install -y --no-install-recommends chromium
fi
gateway="$build/tools/mirovex-gateway"
[ -x "$gateway" ] || "$here/scripts/build.sh" -- mirovex-gateway

work="$(mktemp -d)"
pids=()
finish() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap finish EXIT

# A port nobody listens on now, on the loopback address only.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
metrics=$(free_port)
modbus=$(free_port)
web=$(free_port)

"$gateway" --link "$link" --addresses "$address" --interval 1 --metrics "127.0.0.1:$metrics" \
  --modbus "127.0.0.1:$modbus" 2>"$work/gateway.log" &
pids+=($!)
cat >"$work/prometheus.yml" <<YAML
global:
  scrape_interval: 1s
scrape_configs:
  - job_name: mirovex
    static_configs:
      - targets: ['127.0.0.1:$metrics']
YAML
prometheus --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/data" \
  --web.listen-address="127.0.0.1:$web" 2>"$work/prometheus.log" &
pids+=($!)

expr="mirovex_particles{address=\"$address\"}"
query() { curl -sfG "http://127.0.0.1:$web/api/v1/query" --data-urlencode "query=$1" 2>/dev/null || true; }
# The eight channels in Prometheus first, then a minute of them.
for _ in $(seq 60); do
  query "count($expr)" | grep -q '"value":\[[^,]*,"8"\]' && break
  sleep 1
done
if ! query "count($expr)" | grep -q '"value":\[[^,]*,"8"\]'; then
  echo "gateway-screenshot.sh: Prometheus has no eight channels of counter $address" >&2
  tail -5 "$work/gateway.log" "$work/prometheus.log" >&2
  exit 1
fi
sleep $((minutes * 60 + 5))

encoded=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$expr")
url="http://127.0.0.1:$web/graph?g0.expr=$encoded&g0.tab=0&g0.range_input=${minutes}m"
chrome=(--headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update
  --disable-sync --user-data-dir="$work/chromium" --hide-scrollbars --window-size=1280,960
  --virtual-time-budget=15000 --screenshot="$work/shot.png")
# Chromium's sandbox does not start as root.
[ "$(id -u)" -eq 0 ] && chrome+=(--no-sandbox)
chromium "${chrome[@]}" "$url" >"$work/chromium.log" 2>&1
[ -s "$work/shot.png" ] || { echo "gateway-screenshot.sh: Chromium wrote no picture" >&2; tail -5 "$work/chromium.log" >&2; exit 1; }
mkdir -p "$(dirname "$out")"
cp "$work/shot.png" "$out"
echo "$out"
