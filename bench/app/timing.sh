#!/usr/bin/env bash
# The cue engine's timing beside the machine's own floor. app_bench measures, in a real
# window on a private Xvfb display with openbox:
#   - the step error of a chain of 500 cues 0.1 s apart (a cue's arrival at a loopback
#     receiver minus the first cue's arrival plus k times 0.1 s), with the window free,
#     with a modal dialog open for the whole chain, and with the window's thread held
#     2 s of every 2.5 s;
#   - remote GO and MIDI in GO to the cue's datagram, window free and held;
#   - the GO key to the cue's datagram against the GUI floor (a bare widget's key).
# Each is run on a quiet machine, then with every core busy (stress-ng --cpu $(nproc)).
# cyclictest runs beside app_bench for the same time, at the cue engine's priority
# (SCHED_FIFO 70), one thread, 1 ms interval: its p99 and max are the floor of the run.
# Needs root (or the audio group's real-time limits) for the priorities.
#   bench/app/timing.sh [BUILD_DIR] [FILTER]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
filter=${2:-ChainStepError|RemoteGo|MidiInGo|GoKey}
bench=$build/bench/app/app_bench
. bench/xvfb.sh
for tool in cyclictest stress-ng openbox; do
  command -v "$tool" >/dev/null || { echo "timing: $tool is needed (scripts/setup installs it)" >&2; exit 2; }
done
[ -x "$bench" ] || { echo "timing: build $bench first" >&2; exit 2; }

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "$work"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb

# The p99 and the largest latency of a cyclictest histogram, in microseconds.
floor_of() {
  awk '/^[0-9]/ { us = $1 + 0; n[us] = $2; total += $2; if ($2 > 0) top = us }
       END { want = total * 0.99; s = 0
             for (us = 0; us <= top; us++) { s += n[us]; if (s >= want) { p = us; break } }
             printf "cyclictest floor: p99 %d us, max %d us, %d samples\n", p, top, total }' "$1"
}

measure() {
  local load=$1 stress="" cyclic
  if [ "$load" = busy ]; then
    stress-ng --cpu "$(nproc)" --quiet &
    stress=$!
    pids+=("$stress")
    sleep 2
  fi
  cyclictest -m -q -p 70 -i 1000 -t 1 -D 100000 -h 20000 --histfile="$work/hist" >/dev/null 2>&1 &
  cyclic=$!
  pids+=("$cyclic")
  "$bench" --benchmark_filter="$filter" --benchmark_repetitions=1 2>/dev/null |
    grep -E '^BM_' | sed -E 's/ +[0-9.]+ ms +[0-9.]+ ms +[0-9]+ / /'
  kill -INT "$cyclic"
  wait "$cyclic" 2>/dev/null || true
  floor_of "$work/hist"
  if [ -n "$stress" ]; then
    kill "$stress"
    wait "$stress" 2>/dev/null || true
  fi
}

echo "== quiet machine"
measure quiet
echo
echo "== every core busy: stress-ng --cpu $(nproc)"
measure busy
