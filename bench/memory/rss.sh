#!/usr/bin/env bash
# Resident memory of Kalvero 3 s after its window shows: once with no show, once with a
# show of 8192 cues opened from the command line. Runs on a private Xvfb display.
#   bench/memory/rss.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
kalvero=$build/src/app/Kalvero
kvo=$build/src/tools/kvo
. bench/xvfb.sh
for tool in xdotool; do
  command -v "$tool" >/dev/null || { echo "rss: $tool is needed (scripts/setup installs it)" >&2; exit 2; }
done
[ -x "$kalvero" ] && [ -x "$kvo" ] || { echo "rss: build $kalvero and $kvo first" >&2; exit 2; }

work=$(mktemp -d)
cleanup() {
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

# A full show: the default header, then 8192 cues numbered 1.. with a name each.
"$kvo" new "$work/full.kvo"
/usr/bin/python3 - "$work/full.kvo" <<'PY'
import struct, sys
path = sys.argv[1]
with open(path, "rb") as f:
    header = f.read(544)
cues = bytearray()
for n in range(1, 8193):
    record = bytearray(968)
    struct.pack_into("<I", record, 0, n)
    name = ("Cue %d" % n).encode()
    record[4:4 + len(name)] = name
    struct.pack_into("<I", record, 68, 50)
    cues += record
with open(path, "wb") as f:
    f.write(header + struct.pack("<i", 8192) + cues)
PY

start_xvfb "$work"

measure() {  # label, arguments of Kalvero
  local label=$1
  shift
  "$kalvero" "$@" >/dev/null 2>&1 &
  local pid=$!
  xdotool search --sync --onlyvisible --pid "$pid" --name Kalvero >/dev/null
  sleep 3
  local rss
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  printf '%-16s VmRSS %6.1f MB\n' "$label" "$(awk -v kb="$rss" 'BEGIN { print kb / 1024 }')"
}

measure "no show"
measure "8192-cue show" "$work/full.kvo"
