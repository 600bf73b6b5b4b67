# Sourced by the benchmark scripts that run Kalvero in a window: a private Xvfb display
# that ends with the script. Sets DISPLAY; the caller's own clean-up runs first.
#   start_xvfb WORK_FOLDER
start_xvfb() {
  command -v Xvfb >/dev/null || { echo "$0: Xvfb is needed (scripts/setup installs it)" >&2; exit 2; }
  exec 3>"$1/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.05; done
  DISPLAY=":$(head -n1 "$1/display")"
  export DISPLAY
}

stop_xvfb() {
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  return 0
}
