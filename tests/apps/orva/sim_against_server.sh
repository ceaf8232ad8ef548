#!/usr/bin/env bash
# `orva sim --server` against a started orva-server: relay, lobby chat and accounts over real sockets.
set -u
SERVER_BIN="$1"; ORVA_BIN="$2"; SRC="$3"; shift 3
DIR=$(mktemp -d); trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$DIR"' EXIT
fail() { echo "FAIL: $*"; echo "--- server:"; cat "$DIR/server" 2>/dev/null; echo "--- sim:"; cat "$DIR/sim" 2>/dev/null; exit 1; }
"$SERVER_BIN" --data "$DIR/d" --room-port 0 --chat-port 0 --http-port 0 --bind 127.0.0.1 > "$DIR/server" 2>&1 &
for _ in $(seq 300); do grep -q "accounts: listening" "$DIR/server" && break; sleep 0.1; done
port_of() { sed -n "s/^$1: listening on [a-zA-Z]* *[^ ]*:\([0-9]*\).*/\1/p; s/^$1: listening on http:\/\/[^:]*:\([0-9]*\).*/\1/p" "$DIR/server" | head -1; }
ROOM=$(port_of room); CHAT=$(port_of chat); ACCOUNTS=$(port_of accounts)
[ -n "$ROOM" ] && [ -n "$CHAT" ] && [ -n "$ACCOUNTS" ] || fail "the server did not print its ports ($ROOM/$CHAT/$ACCOUNTS)"
cd "$SRC"
timeout 120 "$ORVA_BIN" sim --server "127.0.0.1:$ROOM" --chat-port "$CHAT" --accounts-port "$ACCOUNTS" "$@" > "$DIR/sim" 2>&1 \
  || fail "orva sim exited $?"
for line in "lobby: relay 127.0.0.1:$ROOM, lobby chat 127.0.0.1:$CHAT, in real time" \
            "accounts: service at http://127.0.0.1:$ACCOUNTS/orva/" "chat: device2 reads" "all 2 device(s) met"; do
  grep -qF -- "$line" "$DIR/sim" || fail "missing: $line"
done
grep -q "embedded" "$DIR/sim" && fail "the run used an embedded service"
tail -3 "$DIR/sim"
