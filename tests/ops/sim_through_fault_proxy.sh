#!/usr/bin/env bash
# `orva sim` against a started orva-server whose relay is reached through orva-fault-proxy (delay, jitter,
# loss and reordering, plus a short partition mid-match): the match still ends and every device agrees.
set -u
SERVER_BIN="$1"; ORVA_BIN="$2"; PROXY_BIN="$3"; SRC="$4"
DIR=$(mktemp -d); trap 'kill $(jobs -p) 2>/dev/null; wait 2>/dev/null; rm -rf "$DIR"' EXIT
fail() {
  echo "FAIL: $*"
  for f in server proxy sim; do echo "--- $f:"; tail -40 "$DIR/$f" 2>/dev/null; done
  exit 1
}
wait_for() {  # FILE LINE SECONDS
  for _ in $(seq $(( $3 * 10 ))); do grep -qF -- "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  fail "never printed in $(basename "$1"): $2"
}
"$SERVER_BIN" --data "$DIR/d" --room-port 0 --chat-port 0 --http-port 0 --bind 127.0.0.1 > "$DIR/server" 2>&1 &
wait_for "$DIR/server" "accounts: listening" 30
port_of() { sed -n "s/^$1: listening on [a-zA-Z]* *[^ ]*:\([0-9]*\).*/\1/p; s/^$1: listening on http:\/\/[^:]*:\([0-9]*\).*/\1/p" "$DIR/server" | head -1; }
ROOM=$(port_of room); CHAT=$(port_of chat); ACCOUNTS=$(port_of accounts)
[ -n "$ROOM" ] && [ -n "$CHAT" ] && [ -n "$ACCOUNTS" ] || fail "the server did not print its ports ($ROOM/$CHAT/$ACCOUNTS)"

"$PROXY_BIN" --to "127.0.0.1:$ROOM" --delay-ms 25 --jitter-ms 15 --loss 3 --reorder 5 --seed 11 > "$DIR/proxy" 2>&1 &
PROXY=$!
wait_for "$DIR/proxy" "fault-proxy: 127.0.0.1:" 10
VIA=$(sed -n 's/^fault-proxy: 127\.0\.0\.1:\([0-9]*\) .*/\1/p' "$DIR/proxy")

cd "$SRC"
timeout 150 "$ORVA_BIN" sim --server "127.0.0.1:$VIA" --chat-port "$CHAT" --accounts-port "$ACCOUNTS" \
  --clients 3 --match-seconds 14 --max-ping 500 > "$DIR/sim" 2>&1 &
SIM=$!
wait_for "$DIR/sim" "all 3 device(s) met" 90
# Every device loses the relay for two seconds, well inside a peer's time-out.
kill -USR1 "$PROXY"; wait_for "$DIR/proxy" "fault-proxy: partitioned" 5
sleep 2
kill -USR2 "$PROXY"; wait_for "$DIR/proxy" "fault-proxy: healed" 5
wait "$SIM"; rc=$?
[ "$rc" = 0 ] || fail "orva sim exited $rc"
for line in "lobby: relay 127.0.0.1:$VIA" "agreement: all 3 devices printed the same" \
            "done: the match ended on every device"; do
  grep -qF -- "$line" "$DIR/sim" || fail "missing: $line"
done
kill -TERM "$PROXY"; wait "$PROXY"
grep -q "fault-proxy: stopped after [1-9][0-9]* packets forwarded, [1-9][0-9]* dropped" "$DIR/proxy" \
  || fail "the proxy did not carry and damage the traffic"
grep -h "agreement:\|fault-proxy: stopped" "$DIR/sim" "$DIR/proxy"
