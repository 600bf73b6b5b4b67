# Sourced by the benchmark scripts that need an adapter of their own: a network
# namespace with a veth pair, its address on kvb0, every link up. Needs root.
#   start_netns NAMESPACE ADDRESS      stop_netns NAMESPACE
start_netns() {
  ip netns add "$1"
  ip -n "$1" link add kvb0 type veth peer name kvb1
  ip -n "$1" addr add "$2/24" dev kvb0
  for link in lo kvb1 kvb0; do ip -n "$1" link set "$link" up; done
}

stop_netns() {
  ip netns del "$1" 2>/dev/null || true
}
