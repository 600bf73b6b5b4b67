#!/usr/bin/env bash
# A tracking backup taking over from a primary that is killed. Two network namespaces on
# one bridge each run Kalvero on the same show (the primary as "Kalvero FILE", the backup
# as "Kalvero --backup FILE"), on a private Xvfb display; a receiver in a third, the
# bridge's own, notes every cue datagram. A remote GO starts a chain of 60 cues 0.2 s
# apart on the primary; at a random moment the primary is killed (SIGKILL). With
# automatic takeover the backup goes on by itself; with manual takeover the script
# waits 1.5 s, then presses GO twice on the backup's window. Needs root. Prints, per
# run, the cues lost and doubled and the gap at the kill, then a summary. A Kalvero that
# ends on its own (the primary before its kill, the backup other than at its SIGTERM
# with status 0) is named with the end of its stderr.
#   bench/backup/backup.sh [BUILD_DIR] [RUNS] [auto|manual]     (defaults: build, 20, auto)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-20}
mode=${3:-auto}
kalvero=$build/src/app/Kalvero
kvo=$build/src/tools/kvo
. bench/xvfb.sh
for tool in xdotool; do
  command -v "$tool" >/dev/null || { echo "backup: $tool is needed (scripts/setup installs it)" >&2; exit 2; }
done
[ -x "$kalvero" ] && [ -x "$kvo" ] || { echo "backup: build $kalvero and $kvo first" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "backup: needs root for its network namespaces" >&2; exit 2; }
case "$mode" in auto|manual) ;; *) echo "backup: mode is auto or manual" >&2; exit 2 ;; esac

work=$(mktemp -d)
hub=kvbh$$ primary_ns=kvbp$$ backup_ns=kvbb$$
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  stop_xvfb
  for ns in "$primary_ns" "$backup_ns" "$hub"; do ip netns del "$ns" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

net=10.81.0
# The hub holds the bridge and the receiver; each machine's veth peer is on the bridge.
ip netns add "$hub"
ip -n "$hub" link add br0 type bridge
ip -n "$hub" addr add "$net.3/24" dev br0
ip -n "$hub" link set lo up
ip -n "$hub" link set br0 up
for pair in "$primary_ns:$net.1:p" "$backup_ns:$net.2:b"; do
  IFS=: read -r ns address tag <<<"$pair"
  ip netns add "$ns"
  ip -n "$ns" link add kvb0 type veth peer name "kv$tag" netns "$hub"
  ip -n "$ns" addr add "$address/24" dev kvb0
  ip -n "$ns" link set lo up
  ip -n "$ns" link set kvb0 up
  ip -n "$hub" link set "kv$tag" master br0
  ip -n "$hub" link set "kv$tag" up
done

start_xvfb "$work"

cue_port=9100 remote_port=9101 feedback_port=9102
flags=$((0x01 | 0x02))
[ "$mode" = auto ] && flags=$((flags | 0x20))
"$kvo" new "$work/show.kvo"
# The show: port entry 0 broadcasts to the receiver's port; 60 cues "/cue/N", 0.2 s
# apart; remote control and feedback on; the outputs reopen on the primary's adapter
# (the backup takes its own, on the same network).
/usr/bin/python3 - "$work/show.kvo" "$cue_port" "$remote_port" "$feedback_port" "$net.1" "$flags" <<'PY'
import socket, struct, sys
path, port, remote, feedback, adapter, flags = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], int(sys.argv[6])
with open(path, "rb") as f:
    header = bytearray(f.read(544))
struct.pack_into("<I", header, 352, port)
struct.pack_into("<I", header, 384, 0x100)
block = bytearray(32)
block[0:4] = b"KVX1"
block[5] = flags
struct.pack_into("<H", block, 6, remote)
struct.pack_into("<H", block, 10, feedback)
block[16:20] = socket.inet_aton(adapter)
header[64:96] = block
cues = b""
for n in range(1, 61):
    cue = bytearray(968)
    struct.pack_into("<I", cue, 0, n)
    struct.pack_into("<I", cue, 68, 2)
    osc_at = 72 + 8 * 20
    struct.pack_into("<III", cue, osc_at, 1, port, 0x100)
    text = ("/cue/%d" % n).encode()
    cue[osc_at + 12:osc_at + 12 + len(text)] = text
    cues += bytes(cue)
with open(path, "wb") as f:
    f.write(bytes(header) + struct.pack("<i", 60) + cues)
PY

# Waits until a window whose title matches $1 is shown; prints its id.
window_named() {
  local id=""
  for _ in $(seq 500); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.02
  done
  return 1
}

export HOME=$work XDG_RUNTIME_DIR=$work XDG_STATE_HOME=$work/state XDG_CONFIG_HOME=$work/config
for run in $(seq "$runs"); do
  : >"$work/arrivals"
  # The receiver: one line per datagram, its arrival time and what it held.
  ip netns exec "$hub" /usr/bin/python3 -u - "$cue_port" "$work/arrivals" <<'PY' &
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("0.0.0.0", int(sys.argv[1])))
out = open(sys.argv[2], "a", buffering=1)
while True:
    data, sender = s.recvfrom(512)
    out.write("%.6f %s %s\n" % (time.time(), sender[0], data.split(b"\0")[0].decode()))
PY
  receiver=$!
  pids=("$receiver")
  ip netns exec "$primary_ns" "$kalvero" "$work/show.kvo" >/dev/null 2>"$work/primary.err" &
  primary=$!
  pids+=("$primary")
  ip netns exec "$backup_ns" "$kalvero" --backup "$work/show.kvo" >/dev/null 2>"$work/backup.err" &
  backup=$!
  pids+=("$backup")
  # The backup says whom it follows once it hears the primary.
  window_named "BACKUP of $net.1" >/dev/null || { echo "run $run: the backup never heard the primary" >&2; exit 1; }
  ip netns exec "$hub" "$kvo" remote "$net.1" "$remote_port" go
  kill_ms=$(( (RANDOM % 9000) + 1000 ))
  sleep "$(awk -v ms="$kill_ms" 'BEGIN { print ms / 1000 }')"
  # Still running here unless it ended on its own.
  kill -0 "$primary" 2>/dev/null || echo "run $run: the primary ended before its kill" >&2
  kill -KILL "$primary"
  killed=$(date +%s.%N)
  status=0
  wait "$primary" 2>/dev/null || status=$?
  [ "$status" -eq $((128 + 9)) ] || { echo "run $run: the primary ended with status $status" >&2; tail -n 5 "$work/primary.err" >&2; }
  if [ "$mode" = manual ]; then
    sleep 1.5
    before=$(awk -v a="$net.2" '$2 == a' "$work/arrivals" | wc -l)
    window=$(window_named "PRIMARY LOST") || { echo "run $run: the backup never said the primary was lost" >&2; exit 1; }
    xdotool windowfocus --sync "$window" key space
    sleep 0.3
    xdotool windowfocus --sync "$window" key space
    took=$(date +%s.%N)
  fi
  # Long enough for the rest of the chain.
  sleep 14
  kill -0 "$backup" 2>/dev/null || echo "run $run: the backup ended before its SIGTERM" >&2
  kill "$backup" 2>/dev/null || true
  status=0
  wait "$backup" 2>/dev/null || status=$?
  [ "$status" -eq 0 ] || { echo "run $run: the backup ended with status $status" >&2; tail -n 5 "$work/backup.err" >&2; }
  kill "$receiver" 2>/dev/null || true
  wait "$receiver" 2>/dev/null || true
  pids=()
  /usr/bin/python3 - "$work/arrivals" "$net.1" "$killed" "${took:-0}" "${before:-0}" "$run" "$kill_ms" <<'PY' | tee -a "$work/results"
import collections, sys
path, primary, killed, took, before, run, kill_ms = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5]), sys.argv[6], sys.argv[7]
rows = [line.split() for line in open(path) if line.strip()]
counts = collections.Counter(int(r[2].split("/")[-1]) for r in rows)
lost = [n for n in range(1, 61) if counts[n] == 0]
doubled = [n for n in range(1, 61) if counts[n] > 1]
last_a = max((float(r[0]) for r in rows if r[1] == primary), default=0.0)
first_b = min((float(r[0]) for r in rows if r[1] != primary), default=0.0)
gap = (first_b - last_a) * 1000 if first_b and last_a else -1
after = ((first_b - took) * 1000) if took and first_b else -1
print("run %s: kill at %s ms, lost %s, doubled %s, gap %.0f ms%s" % (
    run, kill_ms, lost or "none", doubled or "none", gap,
    "" if not took else ", backup cues before the takeover %d, first cue %.0f ms after it" % (before, after)))
PY
done
/usr/bin/python3 - "$work/results" <<'PY'
import re, sys
lines = open(sys.argv[1]).read().splitlines()
gaps = [float(re.search(r"gap (-?\d+)", l).group(1)) for l in lines]
lost = sum("lost none" not in l for l in lines)
doubled = sum("doubled none" not in l for l in lines)
gaps.sort()
print("runs %d: runs with a lost cue %d, with a doubled cue %d; gap at the kill median %.0f ms, largest %.0f ms" % (
    len(lines), lost, doubled, gaps[len(gaps) // 2], gaps[-1]))
PY
