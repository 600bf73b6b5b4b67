#!/usr/bin/env bash
# From "Kalvero FILE" to the first cue's datagram after one Space press, for a show that
# reopens its outputs: no dialog is touched. Kalvero runs in a network namespace of the
# script's own, whose veth adapter the show remembers, on a private Xvfb display; the
# cue goes to a receiver on that namespace's loopback. Needs root. Prints each run and
# the median.
#   bench/reopen/reopen.sh [BUILD_DIR] [RUNS]     (defaults: build, 5)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-5}
kalvero=$build/src/app/Kalvero
kvo=$build/src/tools/kvo
. bench/xvfb.sh
. bench/netns.sh
for tool in xdotool; do
  command -v "$tool" >/dev/null || { echo "reopen: $tool is needed (scripts/setup installs it)" >&2; exit 2; }
done
[ -x "$kalvero" ] && [ -x "$kvo" ] || { echo "reopen: build $kalvero and $kvo first" >&2; exit 2; }

[ "$(id -u)" -eq 0 ] || { echo "reopen: needs root for its network namespace" >&2; exit 2; }

work=$(mktemp -d)
ns=kvbench$$
cleanup() {
  stop_xvfb
  stop_netns "$ns"
  rm -rf "$work"
}
trap cleanup EXIT

adapter=10.79.0.1
start_netns "$ns" "$adapter"

start_xvfb "$work"

"$kvo" new "$work/show.kvo"
for run in $(seq "$runs"); do
  # A receiver on loopback that prints the arrival time of the first datagram.
  ip netns exec "$ns" /usr/bin/python3 - "$work/port" "$work/arrived" <<'PY' &
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0))
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
s.settimeout(20)
s.recv(256)
open(sys.argv[2], "w").write("%.6f" % time.time())
PY
  receiver=$!
  for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.02; done
  port=$(cat "$work/port")
  # The show: entry 0 sends to the receiver through the local host; the block reopens
  # the namespace's adapter; cue 1 sends "/go".
  /usr/bin/python3 - "$work/show.kvo" "$port" "$adapter" <<'PY'
import socket, struct, sys
path, port, adapter = sys.argv[1], int(sys.argv[2]), sys.argv[3]
with open(path, "rb") as f:
    header = bytearray(f.read(544))
ports_at = 96 + 16 * 16
struct.pack_into("<I", header, ports_at, port)
struct.pack_into("<I", header, ports_at + 32, 0x400)
block = bytearray(32)
block[0:4] = b"KVX1"
block[5] = 0x02
block[16:20] = socket.inet_aton(adapter)
header[64:96] = block
cue = bytearray(968)
struct.pack_into("<I", cue, 0, 1)
osc_at = 72 + 8 * 20
struct.pack_into("<III", cue, osc_at, 1, port, 0x400)
cue[osc_at + 12:osc_at + 15] = b"/go"
with open(path, "wb") as f:
    f.write(bytes(header) + struct.pack("<i", 1) + bytes(cue))
PY
  rm -f "$work/arrived"
  start=$(date +%s.%N)
  ip netns exec "$ns" "$kalvero" "$work/show.kvo" >/dev/null 2>&1 &
  pid=$!
  # The show's title says it is open; xdotool's own --sync looks only twice a second.
  window=""
  until [ -n "$window" ]; do
    window=$(xdotool search --onlyvisible --name 'Kalvero    -' 2>/dev/null | head -n1 || true)
    [ -n "$window" ] || sleep 0.01
  done
  xdotool windowfocus --sync "$window" key space
  wait "$receiver" || true
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -f "$work/port"
  if [ ! -s "$work/arrived" ]; then
    echo "run $run: no datagram arrived" >&2
    exit 1
  fi
  ms=$(awk -v a="$(cat "$work/arrived")" -v s="$start" 'BEGIN { print (a - s) * 1000 }')
  printf 'run %d: %.0f ms\n' "$run" "$ms"
  echo "$ms" >>"$work/times"
done
printf 'median: %.0f ms\n' "$(sort -n "$work/times" | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}')"
