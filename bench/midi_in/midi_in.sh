#!/usr/bin/env bash
# From a MIDI note written into JACK to the cue's datagram at a receiver, over several
# hundred notes. Kalvero runs "Kalvero FILE" on a show that reopens its outputs: a JACK
# MIDI input and the veth adapter of a network namespace of the script's own, in which
# Kalvero runs on a private Xvfb display. The show has MIDI in on with a learned note
# (note on 60, channel 1), GO guard off, and one cue per note, cue k sending "/cue/k"
# to a receiver on the namespace's loopback; each GO fires one cue and selects the next.
# The JACK server has the dummy driver and a small period. midi_in_probe writes each
# note in its JACK process callback and receives the datagram, on one clock; it also
# shows what JACK alone takes to hand a note to another client. Measured once on a
# quiet machine, then with two busy loops the script starts and ends. Needs root.
#   bench/midi_in/midi_in.sh [BUILD_DIR] [NOTES] [PERIOD] [SPACING_MS]
#   (defaults: build, 500, 32 frames at 48 kHz, 20 ms)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
notes=${2:-500}
period=${3:-32}
spacing=${4:-20}
kalvero=$build/src/app/Kalvero
kvo=$build/src/tools/kvo
probe=$build/bench/midi_in/midi_in_probe
. bench/xvfb.sh
. bench/netns.sh
for tool in xdotool jackd; do
  command -v "$tool" >/dev/null || { echo "midi_in: $tool is needed (scripts/setup installs it)" >&2; exit 2; }
done
for program in "$kalvero" "$kvo" "$probe"; do
  [ -x "$program" ] || { echo "midi_in: build $program first" >&2; exit 2; }
done
[ "$(id -u)" -eq 0 ] || { echo "midi_in: needs root for its network namespace" >&2; exit 2; }

work=$(mktemp -d)
ns=kvbench$$
pids=()
jackd_pid=""
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ -n "$jackd_pid" ]; then
    kill "$jackd_pid" 2>/dev/null || true
    if ! wait "$jackd_pid" 2>/dev/null; then
      # A server that did not end cleanly leaves its entry in JACK's registry of
      # servers, which holds only eight; a server started under its name and ended
      # cleanly takes it out.
      jackd -n "$JACK_DEFAULT_SERVER" -d dummy >/dev/null 2>&1 &
      jackd_pid=$!
      sleep 1
      kill "$jackd_pid" 2>/dev/null || true
      wait "$jackd_pid" 2>/dev/null || true
    fi
    # JACK leaves the semaphores of its clients behind, named after the server.
    rm -f /dev/shm/jack_sem.*_"$JACK_DEFAULT_SERVER"_*
  fi
  stop_xvfb
  stop_netns "$ns"
  rm -rf "$work"
}
trap cleanup EXIT

adapter=10.79.0.1
start_netns "$ns" "$adapter"

start_xvfb "$work"

# A JACK server of the script's own; every JACK client below joins it by its name.
# Kalvero ends by SIGTERM without closing its JACK clients, after which the server can
# meet a closed socket: it ignores SIGPIPE, so that it still ends cleanly.
export JACK_DEFAULT_SERVER=kvbench$$
(
  trap '' PIPE
  exec jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p "$period" >"$work/jackd.log" 2>&1
) &
jackd_pid=$!

# Runs Kalvero and the probe once; with "busy", two busy loops run while notes go out.
measure() {
  local busy=$1 probe_pid kalvero_pid device loops=() status=0
  rm -f "$work/port" "$work/start"
  ip netns exec "$ns" "$probe" "$work/port" "$work/start" "$notes" "$spacing" >"$work/figures" &
  probe_pid=$!
  pids+=("$probe_pid")
  for _ in $(seq 1500); do
    [ -s "$work/port" ] || ! kill -0 "$probe_pid" 2>/dev/null && break
    sleep 0.01
  done
  [ -s "$work/port" ] || { echo "midi_in: the probe did not start (jackd: $(cat "$work/jackd.log"))" >&2; exit 1; }

  # The probe's output port as the MIDI setup lists it: its CRC-32 is the show's input.
  device=$("$kvo" midi-devices 2>/dev/null | sed -n 's/^in [0-9]*  //p' | grep -m1 '^kvbench-pad' || true)
  [ -n "$device" ] || { echo "midi_in: the probe's port is not among the MIDI input devices" >&2; exit 1; }

  # The show: entry 0 sends to the receiver through the local host; the block reopens the
  # namespace's adapter and the MIDI input, MIDI in on with note 60 on channel 1, GO
  # guard off; cue k (k = 1 .. the notes and the probe's warm-up) sends "/cue/k".
  "$kvo" new "$work/show.kvo"
  /usr/bin/python3 - "$work/show.kvo" "$(cat "$work/port")" "$adapter" "$device" $((notes + 10)) <<'PY'
import socket, struct, sys, zlib
path, port, adapter, device, count = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], int(sys.argv[5])
with open(path, "rb") as f:
    header = bytearray(f.read(544))
ports_at = 96 + 16 * 16
struct.pack_into("<I", header, ports_at, port)
struct.pack_into("<I", header, ports_at + 32, 0x400)
block = bytearray(32)
block[0:4] = b"KVX1"
block[5] = 0x02 | 0x08
block[16:20] = socket.inet_aton(adapter)
struct.pack_into("<I", block, 20, zlib.crc32(device.encode()))
block[24:28] = bytes([1, 0, 60, 0])
header[64:96] = block
cues = bytearray()
for k in range(1, count + 1):
    cue = bytearray(968)
    struct.pack_into("<I", cue, 0, k)
    osc_at = 72 + 8 * 20
    struct.pack_into("<III", cue, osc_at, 1, port, 0x400)
    command = b"/cue/%d" % k
    cue[osc_at + 12:osc_at + 12 + len(command)] = command
    cues += cue
with open(path, "wb") as f:
    f.write(bytes(header) + struct.pack("<i", count) + bytes(cues))
PY

  ip netns exec "$ns" "$kalvero" "$work/show.kvo" >"$work/kalvero.log" 2>&1 &
  kalvero_pid=$!
  pids+=("$kalvero_pid")
  # The show's title says it is open, its outputs reopened.
  local window=""
  for _ in $(seq 3000); do
    window=$(xdotool search --onlyvisible --name 'Kalvero    -' 2>/dev/null | head -n1 || true)
    [ -n "$window" ] || ! kill -0 "$kalvero_pid" 2>/dev/null && break
    sleep 0.01
  done
  [ -n "$window" ] || { echo "midi_in: Kalvero's window did not show the show" >&2; cat "$work/kalvero.log" >&2; exit 1; }

  if [ "$busy" = busy ]; then
    for _ in 1 2; do
      (while :; do :; done) &
      loops+=($!)
      pids+=($!)
    done
  fi
  touch "$work/start"
  wait "$probe_pid" || status=$?
  for pid in "${loops[@]}" "$kalvero_pid"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  pids=()
  [ "$status" -eq 0 ] || {
    echo "midi_in: the probe failed; jackd and Kalvero said:" >&2
    cat "$work/jackd.log" "$work/kalvero.log" >&2
    exit 1
  }
  cat "$work/figures"
}

echo "== quiet machine"
measure quiet
echo
echo "== two busy loops running"
measure busy
