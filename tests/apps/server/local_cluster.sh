#!/usr/bin/env bash
# deploy/local-cluster.sh --three-regions with `orva sim --regions`: a match on each of the three relay
# nodes, each registered in the room directory in Redis; one node is killed with kill -9 mid-match and
# leaves the directory within its time-to-live, the other two play their matches to the end, the killed
# node's players are back in the lobby with a notice (the match is long enough for ENet to notice a
# dead peer, 5 to 30 s), and Ctrl-C stops every process of the cluster, Redis included.
set -u
SERVER_BIN="$1"; ORVA_BIN="$2"; SRC="$3"
command -v redis-server > /dev/null || { echo "redis-server is not installed (make deps); skipping"; exit 77; }
TTL_MS=3000
DIR=$(mktemp -d)
cleanup() { kill $(jobs -p) 2>/dev/null; [ -n "${CLUSTER:-}" ] && kill -TERM "$CLUSTER" 2>/dev/null; wait 2>/dev/null; rm -rf "$DIR"; }
trap cleanup EXIT
fail() {
  echo "FAIL: $*"; echo "--- cluster:"; cat "$DIR/cluster" 2>/dev/null
  for r in eu us asia; do echo "--- sim $r:"; tail -25 "$DIR/sim-$r" 2>/dev/null; done
  exit 1
}
wait_for() {  # FILE LINE SECONDS
  for _ in $(seq $(( $3 * 10 ))); do grep -qF -- "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  fail "never printed in $(basename "$1"): $2"
}

# As from a terminal: SIGINT is not ignored (a background job of a script would ignore it).
python3 -c 'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execvp(sys.argv[1], sys.argv[1:])' \
  bash "$SRC/deploy/local-cluster.sh" --server "$SERVER_BIN" --dir "$DIR/c" --three-regions --ttl-ms "$TTL_MS" \
  > "$DIR/cluster" 2>&1 &
CLUSTER=$!
wait_for "$DIR/cluster" "local-cluster: ready" 90
if ls /usr/lib/postgresql/*/bin/pg_ctl > /dev/null 2>&1; then
  grep -q "accounts 2 on http" "$DIR/cluster" || fail "the second account process (on the shared PostgreSQL) is missing"
fi
CHAT1=$(sed -n 's/^local-cluster: chat node 1 on tcp \([0-9.:]*\).*/\1/p' "$DIR/cluster")
CHAT2=$(sed -n 's/^local-cluster: chat node 2 on tcp \([0-9.:]*\).*/\1/p' "$DIR/cluster")
pid_of() { cat "$DIR/c/relay-$1/pid"; }
REDIS_PORT=$(sed -n 's/^local-cluster: redis redis:\/\/127.0.0.1:\([0-9]*\).*/\1/p' "$DIR/cluster")
[ -n "$REDIS_PORT" ] || fail "no redis line"
rcli() { REDISCLI_AUTH=$(cat "$DIR/c/redis/password") redis-cli -p "$REDIS_PORT" "$@"; }
[ "$(redis-cli -p "$REDIS_PORT" EXISTS orva:dir:node:eu 2>&1)" != 1 ] || fail "redis answered without the password"
grep -rqF "$(cat "$DIR/c/redis/password")" "$DIR/cluster" "$DIR"/c/*/out && fail "the redis password was printed"
for r in eu us asia; do [ "$(rcli EXISTS "orva:dir:node:$r")" = 1 ] || fail "relay $r is not in the directory"; done

cd "$SRC"
for r in eu us asia; do
  chat=$CHAT1; [ "$r" = asia ] && chat=$CHAT2
  # Chat nodes sharing channels (Redis and PostgreSQL): asia's two devices sit on different nodes.
  grep -q "chat nodes share channels" "$DIR/cluster" && [ "$r" = asia ] && chat="$CHAT1,$CHAT2"
  timeout 150 "$ORVA_BIN" sim --regions "$DIR/c/regions.json" --region "$r" --chat "$chat" --name "P$r" \
    --room "Match-$r" --clients 2 --match-seconds 30 > "$DIR/sim-$r" 2>&1 &
  eval "SIM_$r=\$!"
done
for r in eu us asia; do wait_for "$DIR/sim-$r" "all 2 device(s) met" 90; done
for r in eu us asia; do grep -qF "lobby: device2 is in the lobby of region $r" "$DIR/sim-$r" || fail "sim $r is not on region $r"; done
for r in eu us asia; do
  [ "$(rcli EVAL "return #redis.call('KEYS', 'orva:dir:claim:*'..ARGV[1])" 0 "Match-$r")" = 1 ] || fail "the room of $r is not claimed"
done
if grep -q "chat nodes share channels" "$DIR/cluster"; then
  grep -qF 'chat: device2 reads "Pasia: hello"' "$DIR/sim-asia" || fail "asia: the hello did not cross chat nodes"
fi
US_PID=$(pid_of us)
kill -9 "$US_PID"
KILLED_AT=$(date +%s%N)
for _ in $(seq 100); do [ "$(rcli EXISTS orva:dir:node:us)" = 0 ] && break; sleep 0.1; done
GONE_MS=$(( ($(date +%s%N) - KILLED_AT) / 1000000 ))
[ "$(rcli EXISTS orva:dir:node:us)" = 0 ] || fail "relay us is still in the directory 10 s after kill -9"
[ "$GONE_MS" -le $(( TTL_MS + 1000 )) ] || fail "relay us left the directory after $GONE_MS ms (ttl $TTL_MS ms)"
[ "$(rcli EVAL "return #redis.call('KEYS', 'orva:dir:claim:*Match-us')" 0)" = 0 ] || fail "the killed node's room is still claimed"
[ "$(rcli EXISTS orva:dir:node:eu orva:dir:node:asia)" = 2 ] || fail "the live nodes left the directory"
echo "directory: relay us gone $GONE_MS ms after kill -9 (ttl $TTL_MS ms)"
wait "$SIM_eu"; eu=$?; wait "$SIM_asia"; asia=$?; wait "$SIM_us"; us=$?
[ "$eu" = 0 ] || fail "the eu match did not finish (exit $eu)"
[ "$asia" = 0 ] || fail "the asia match did not finish (exit $asia)"
[ "$us" != 0 ] || fail "the match on the killed node reported success"
for r in eu asia; do grep -qF "done: the match ended on every device" "$DIR/sim-$r" || fail "$r: no end of match"; done
grep -q "match: device[12] (Pus2\?) lost its room" "$DIR/sim-us" || fail "us: the lost room was not reported"
grep -q "match: device[12] (Pus2\?) is back in the lobby with the notice \"" "$DIR/sim-us" || fail "us: no lobby notice"
wait_for "$DIR/cluster" "relay us (pid $US_PID) is gone; the other nodes keep running" 10
for r in eu asia; do kill -0 "$(pid_of "$r")" 2>/dev/null || fail "relay $r died with us"; done

# Ctrl-C stops the cluster: every server, Redis and PostgreSQL, and its folders go. Pressed again while
# it stops, as an impatient operator does, it does not cut the stop short.
PIDS=$(cat "$DIR"/c/*/pid)
PG_DIR=$(readlink "$DIR/c/pg" 2>/dev/null)
kill -INT "$CLUSTER"
wait_for "$DIR/cluster" "local-cluster: stopping" 10
kill -INT "$CLUSTER" 2>/dev/null
wait "$CLUSTER"; CLUSTER=""
grep -qF "local-cluster: stopped" "$DIR/cluster" || fail "no stop line"
for p in $PIDS; do kill -0 "$p" 2>/dev/null && fail "pid $p still runs after Ctrl-C"; done
PG=$(sed -n 's/^local-cluster: database .*:\([0-9]*\)\/postgres$/\1/p' "$DIR/cluster")
[ -n "$PG" ] && pgrep -f "postgres.* -p $PG " > /dev/null && fail "PostgreSQL still runs after Ctrl-C"
[ -n "$PG_DIR" ] && [ -e "$PG_DIR" ] && fail "PostgreSQL's folder $PG_DIR is left after Ctrl-C"
true
grep -h "lost its room\|back in the lobby" "$DIR/sim-us"
echo "ok: three matches on three nodes, one node killed, the others finished"
