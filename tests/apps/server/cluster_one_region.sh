#!/usr/bin/env bash
# deploy/local-cluster.sh in one region: three relay nodes sharing the room directory in Redis. One match
# is played by clients that enter the region at each of the three nodes: the first process creates the
# room, the two others join it by name from the other nodes, and the directory redirects each of them to
# the node that hosts it. Every process must end the match with the same final scoreboard.
set -u
SERVER_BIN="$1"; ORVA_BIN="$2"; SRC="$3"
command -v redis-server > /dev/null || { echo "redis-server is not installed (make deps); skipping"; exit 77; }
DIR=$(mktemp -d)
cleanup() { kill $(jobs -p) 2>/dev/null; [ -n "${CLUSTER:-}" ] && kill -TERM "$CLUSTER" 2>/dev/null; wait 2>/dev/null; rm -rf "$DIR"; }
trap cleanup EXIT
fail() {
  echo "FAIL: $*"; echo "--- cluster:"; cat "$DIR/cluster" 2>/dev/null
  for n in 1 2 3; do echo "--- relay eu-$n:"; tail -15 "$DIR/c/relay-eu-$n/out" 2>/dev/null; done
  for s in a b c; do echo "--- sim $s:"; tail -25 "$DIR/sim-$s" 2>/dev/null; done
  exit 1
}
wait_for() {  # FILE LINE SECONDS
  for _ in $(seq $(( $3 * 10 ))); do grep -qF -- "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  fail "never printed in $(basename "$1"): $2"
}

bash "$SRC/deploy/local-cluster.sh" --server "$SERVER_BIN" --dir "$DIR/c" > "$DIR/cluster" 2>&1 &
CLUSTER=$!
wait_for "$DIR/cluster" "local-cluster: ready" 90
CHAT=$(sed -n 's/^local-cluster: chat node 1 on tcp \([0-9.:]*\).*/\1/p' "$DIR/cluster")
cd "$SRC"
# The room closes to newcomers 30 s before the end: 60 s leaves the late joiners half a minute.
sim() {  # OUT REGIONS-FILE ARGS...
  local out="$1" regions="$2"; shift 2
  timeout 150 "$ORVA_BIN" sim --regions "$regions" --region eu --chat "$CHAT" --match-seconds 60 --max-players 8 "$@" \
    > "$out" 2>&1 &
}
sim "$DIR/sim-a" "$DIR/c/regions-1.json" --clients 2 --room Trio --name Ada
SIM_A=$!
wait_for "$DIR/sim-a" "all 2 device(s) met in \"Trio\"" 60
sim "$DIR/sim-b" "$DIR/c/regions-2.json" --clients 1 --join Trio --name Bea
SIM_B=$!
sim "$DIR/sim-c" "$DIR/c/regions-3.json" --clients 1 --join Trio --name Cid
SIM_C=$!
wait "$SIM_A"; a=$?; wait "$SIM_B"; b=$?; wait "$SIM_C"; c=$?
[ "$a" = 0 ] && [ "$b" = 0 ] && [ "$c" = 0 ] || fail "a sim did not finish (exit $a $b $c)"
for s in b c; do grep -qF "joined \"Trio\" as actor" "$DIR/sim-$s" || fail "sim $s never joined Trio"; done
# The joins reached the host through the directory: at least two nodes redirected a client.
redirecting=0
for n in 1 2 3; do grep -q "redirected to node eu-" "$DIR/c/relay-eu-$n/out" && redirecting=$((redirecting + 1)); done
[ "$redirecting" -ge 2 ] || fail "only $redirecting node(s) redirected a client"
# The first device's final scoreboard: the indented lines under its heading.
board() { awk '/^final scoreboard of/ { if (seen) exit; seen = 1; next } seen && /^ / { print; next } seen { exit }' "$1"; }
board "$DIR/sim-a" > "$DIR/board-a"
[ -s "$DIR/board-a" ] || fail "no final scoreboard from sim a"
for s in b c; do
  board "$DIR/sim-$s" > "$DIR/board-$s"
  cmp -s "$DIR/board-a" "$DIR/board-$s" || fail "sim $s ended on another scoreboard: $(diff "$DIR/board-a" "$DIR/board-$s")"
done
for name in Ada Ada2 Bea Cid; do grep -q "^ *$name " "$DIR/board-a" || fail "$name is not on the scoreboard"; done
echo "PASS: one match through three relay nodes ($redirecting redirecting); every process ended on:"
cat "$DIR/board-a"
