#!/usr/bin/env bash
# orva-server as an operator meets it: run one named case against the binary; exit 0 when it holds.
set -u
BIN="$1"; CASE="$2"; SRC="$3"
DIR=$(mktemp -d); trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$DIR"' EXIT
fail() { echo "FAIL: $*"; echo "--- output:"; cat "$DIR/out" 2>/dev/null; exit 1; }
has() { grep -qF -- "$1" "$DIR/out" || fail "missing: $1"; }
# Starts the server in the background and waits (up to 30 s) for a line.
start_until() {
  local line="$1"; shift
  "$BIN" "$@" > "$DIR/out" 2>&1 & SERVER=$!
  for _ in $(seq 300); do grep -qF -- "$line" "$DIR/out" && return 0; kill -0 $SERVER 2>/dev/null || break; sleep 0.1; done
  fail "never printed: $line"
}
stop() { kill -TERM $SERVER; wait $SERVER; }
PORTS=(--room-port 0 --chat-port 0 --http-port 0 --bind 127.0.0.1)

case "$CASE" in
first-start-writes-config)
  start_until "accounts: listening" --data "$DIR/d" "${PORTS[@]}"; stop
  has "wrote the default config to $DIR/d/orva-server.json"
  has "the request-hash secret is the public default"
  [ "$(stat -c %a "$DIR/d/orva-server.json")" = 600 ] || fail "config is not 0600"
  cmp -s <("$BIN" default-config) "$DIR/d/orva-server.json" || fail "written config differs from the defaults"
  # A later start reads it (a changed value is used) and does not write it again.
  python3 - "$DIR/d/orva-server.json" <<'PY'
import json,sys; p=sys.argv[1]; c=json.load(open(p)); c["chat"]["enabled"]=False; json.dump(c,open(p,"w"))
PY
  start_until "accounts: listening" --data "$DIR/d" "${PORTS[@]}"; stop
  grep -q "wrote the default config" "$DIR/out" && fail "wrote the config again"
  grep -q "chat: listening" "$DIR/out" && fail "chat ran although the config turned it off"
  ;;
shipped-sample-is-the-default)
  cmp -s <("$BIN" default-config) "$SRC/apps/server/orva-server.json" || fail "apps/server/orva-server.json is not the default config (regenerate: orva-server default-config)"
  ;;
unknown-key-names-the-closest)
  echo '{"room": {"maxPeeers": 5}, "acounts": {}}' > "$DIR/c.json"
  "$BIN" check-config --config "$DIR/c.json" --data "$DIR/d" > "$DIR/out" 2>&1 && fail "check-config passed a misspelt key"
  has 'unknown key "room.maxPeeers" (did you mean "room.maxPeers"?)'
  has 'unknown key "acounts" (did you mean "accounts"?)'
  start_until "room: listening" --config "$DIR/c.json" --data "$DIR/d" "${PORTS[@]}"; stop
  has 'warning: unknown key "room.maxPeeers"'
  ;;
check-config-prints-effective)
  echo '{"accounts": {"secret": "a-private-secret-of-ours", "smtp": {"password": "mailpass"}}}' > "$DIR/c.json"
  "$BIN" check-config --config "$DIR/c.json" --data "$DIR/d" --chat-port 7000 --database postgresql://u:dbpass@h/orva > "$DIR/out" 2>&1 || fail "valid config refused"
  has '"port": 7000'; has "config is valid"; has 'postgresql://u:(set)@h/orva'
  grep -q "a-private-secret-of-ours\|mailpass\|dbpass" "$DIR/out" && fail "a secret was printed"
  [ -e "$DIR/d/orva-server.json" ] && fail "check-config wrote a file"
  true
  ;;
every-service-off-refuses)
  "$BIN" --data "$DIR/d" --no-room --no-chat --no-accounts > "$DIR/out" 2>&1 && fail "started with nothing to serve"
  has "every service is off"
  ;;
bad-database-before-listening)
  "$BIN" --data "$DIR/d" "${PORTS[@]}" --database mysql://x > "$DIR/out" 2>&1 && fail "started with a bad database"
  has 'database URL "mysql://x"'
  grep -q "listening" "$DIR/out" && fail "a service listened before the config was checked"
  true
  ;;
port-in-use-names-the-flag)
  for svc in room chat accounts; do
    case $svc in room) flag=--room-port; off="--no-chat --no-accounts";; chat) flag=--chat-port; off="--no-room --no-accounts";; accounts) flag=--http-port; off="--no-room --no-chat";; esac
    start_until "listening" --data "$DIR/a" $off $flag 0 --bind 127.0.0.1
    port=$(grep -o "127.0.0.1:[0-9]*" "$DIR/out" | head -1 | cut -d: -f2)
    FIRST=$SERVER
    "$BIN" --data "$DIR/b" $off $flag "$port" --bind 127.0.0.1 > "$DIR/out" 2>&1 && fail "$svc: second server started on a port in use"
    has "$svc service failed to start"; has "choose another with $flag N"
    kill -TERM $FIRST; wait $FIRST
  done
  ;;
relay-thread-settings-checked)
  for bad in '"threads": 0' '"threads": 65' '"threads": 2.5' '"threads": 2, "port": 65535' '"pinThreads": 1'; do
    echo "{\"room\": {$bad}}" > "$DIR/c.json"
    "$BIN" check-config --config "$DIR/c.json" --data "$DIR/d" > "$DIR/out" 2>&1 && fail "check-config passed $bad"
    grep -q "room\.\(threads\|pinThreads\)" "$DIR/out" || fail "$bad: no room.threads or room.pinThreads problem named"
  done
  echo '{"room": {"threads": 2}}' > "$DIR/c.json"
  start_until "relay thread 1 of 2" --config "$DIR/c.json" --data "$DIR/d" "${PORTS[@]}"; stop
  [ "$(grep -c "room: listening on UDP 127.0.0.1:" "$DIR/out")" = 2 ] || fail "not one listening line per relay thread"
  has "room: stopped"
  ;;
every-read-key-is-a-default)
  # Keys the services read from their sections must be in the default config and the README.
  "$BIN" default-config > "$DIR/defaults"
  for key in $(grep -oh 'section.value("[A-Za-z]*"\|s\.value("[A-Za-z]*"' "$SRC"/apps/server/*Module.cpp "$SRC"/services/accounts/AccountsConfig.cpp | grep -o '"[A-Za-z]*"' | sort -u); do
    grep -q "$key:" "$DIR/defaults" || fail "$key is read but missing from the default config"
    grep -qF "\`${key//\"/}\`" "$SRC/apps/server/README.md" || fail "$key is not described in apps/server/README.md"
  done
  ;;
metrics-serves-prometheus-text)
  start_until "metrics: listening" --data "$DIR/d" "${PORTS[@]}" --metrics-port 0
  port=$(grep -o "metrics: listening on http://127.0.0.1:[0-9]*" "$DIR/out" | grep -o "[0-9]*$")
  # One sign-in (of an unknown name) and one ranking read, so their scripts have latencies.
  http=$(grep -o "accounts: listening on http://127.0.0.1:[0-9]*" "$DIR/out" | grep -o "[0-9]*$")
  for form in "vg_Login.php name=nobody&password=x" "vg_Ranking.php top=10"; do
    set -- $form
    exec 3<>/dev/tcp/127.0.0.1/$http
    printf 'POST /orva/%s HTTP/1.0\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n%s' "$1" ${#2} "$2" >&3
    cat <&3 > /dev/null; exec 3<&-
  done
  exec 3<>/dev/tcp/127.0.0.1/$port; printf 'GET /metrics HTTP/1.0\r\nHost: x\r\n\r\n' >&3; cat <&3 > "$DIR/metrics"; exec 3<&-
  stop
  for m in 'orva_accounts_request_seconds_count{script="login"} 1' 'orva_accounts_request_seconds_count{script="ranking"} 1' \
           'orva_accounts_hash_wait_seconds_count 1' 'orva_accounts_hash_queue_depth 0' 'orva_accounts_hash_refused_total 0' \
           'orva_accounts_request_seconds_bucket{script="login",le="+Inf"} 1' \
           "# TYPE orva_room_rooms gauge" "orva_room_peers " "orva_room_messages_in_total " "orva_accounts_connections " \
           "orva_room_bytes_in_total " 'orva_room_refused_total{reason="rate_exceeded"} 0' \
           'orva_room_peers_dropped_total{reason="protocol_error"} 0' 'orva_room_dropped_total{reason="not_owner"} 0' \
           "orva_room_directory_refused_total " "orva_room_directory_queue_jobs " \
           "orva_chat_history_queued_bytes " 'orva_chat_history_lost_total{reason="queue_full"} 0'; do
    grep -qF "$m" "$DIR/metrics" || { cat "$DIR/metrics"; fail "metrics lack $m"; }
  done
  ;;
systemd-unit-runs-as-written)
  # The example unit's command line, with its binary and state folder moved here, starts every service
  # and stops cleanly on the unit's KillSignal within its TimeoutStopSec.
  unit="$SRC/apps/server/orva-server.service"
  exec_line=$(sed -n 's/^ExecStart=//p' "$unit"); signal=$(sed -n 's/^KillSignal=SIG//p' "$unit")
  limit=$(sed -n 's/^TimeoutStopSec=//p' "$unit")
  read -r -a args <<< "${exec_line//\/var\/lib\/orva/$DIR/var}"
  [ "${args[0]}" = /usr/local/bin/orva-server ] || fail "unexpected ExecStart: $exec_line"
  start_until "accounts: listening" "${args[@]:1}" "${PORTS[@]}"
  has "room: listening"; has "chat: listening"
  [ -e "$DIR/var/orva-server.json" ] || fail "no config in the unit's state folder"
  kill -"$signal" $SERVER
  for _ in $(seq $((limit * 10))); do kill -0 $SERVER 2>/dev/null || break; sleep 0.1; done
  kill -0 $SERVER 2>/dev/null && fail "still running $limit s after SIG$signal"
  wait $SERVER || fail "exit status $? after SIG$signal"
  has "room: stopped"
  ;;
relative-paths-from-the-data-folder)
  echo '{"chat": {"database": "history/lobby.db"}}' > "$DIR/c.json"
  mkdir -p "$DIR/d/history"
  cd / && start_until "chat: listening" --config "$DIR/c.json" --data "$DIR/d" "${PORTS[@]}"
  stop
  [ -e "$DIR/d/history/lobby.db" ] || fail "the chat database is not in the data folder"
  ;;
directory-settings-are-checked)
  # No directory is the default; with a url, every key it needs is checked before anything listens.
  "$BIN" check-config --data "$DIR/d" > "$DIR/out" 2>&1 || fail "the default config was refused"
  has '"url": ""'
  echo '{"directory": {"url": "redis://cache:6379", "nodeId": "eu 1", "publicAddress": "relay.example", "heartbeatMs": 1000, "ttlMs": 1500}}' > "$DIR/c.json"
  "$BIN" check-config --config "$DIR/c.json" --data "$DIR/d" > "$DIR/out" 2>&1 && fail "check-config passed a bad directory section"
  has "directory.nodeId must be"; has "directory.region must be"; has "directory.publicAddress must be"
  has "directory.ttlMs must be at least twice"
  echo '{"directory": {"maxQueuedJobs": 0, "maxQueuedBytes": "lots"}}' > "$DIR/c.json"
  "$BIN" check-config --config "$DIR/c.json" --data "$DIR/d" > "$DIR/out" 2>&1 && fail "check-config passed a bad queue budget"
  has "directory.maxQueuedBytes must be a whole number"
  echo '{"directory": {"maxQueuedJobs": 0}}' > "$DIR/c.json"
  "$BIN" check-config --config "$DIR/c.json" --data "$DIR/d" > "$DIR/out" 2>&1 && fail "check-config passed an empty queue"
  has "directory.maxQueuedJobs must be from 1 to 1000000"
  echo '{"directory": {"url": "http://cache", "nodeId": "eu1", "region": "eu", "publicAddress": "relay.example:5055"}}' > "$DIR/c.json"
  "$BIN" --config "$DIR/c.json" --data "$DIR/d" "${PORTS[@]}" > "$DIR/out" 2>&1 && fail "started with a bad directory url"
  has 'directory.url "http://cache" is neither empty nor redis://HOST:PORT'
  grep -q "listening" "$DIR/out" && fail "a service listened before the directory was checked"
  true
  ;;
chat-cluster-keys-checked)
  # Bad combinations are refused before anything listens; a good one is printed without its password.
  check_refused() {
    echo "$1" > "$DIR/c.json"
    "$BIN" check-config --config "$DIR/c.json" --data "$DIR/d" > "$DIR/out" 2>&1 && fail "check-config passed $1"
    has "$2"
  }
  check_refused '{"chat": {"redis": "redis://127.0.0.1:6379"}}' "chat.database must be the history they share"
  check_refused '{"chat": {"database": "postgresql://h/orva", "redis": "127.0.0.1:6379"}}' "chat.redis must be empty or redis://HOST:PORT"
  check_refused '{"chat": {"database": "mysql://x"}}' "chat.database must be a SQLite file or postgresql://"
  check_refused '{"chat": {"nodeId": "two words"}}' "chat.nodeId must be a name"
  check_refused '{"chat": {"redisPassword": 42}}' "chat.redisPassword must be a string"
  check_refused '{"chat": {"historyQueueBytes": 0}}' "chat.historyQueueBytes must be a whole number"
  echo '{"chat": {"database": "postgresql://u:chatpass@h/orva", "redis": "redis://127.0.0.1:6379", "redisPassword": "busword", "nodeId": "chat-1"}}' > "$DIR/c.json"
  "$BIN" check-config --config "$DIR/c.json" --data "$DIR/d" > "$DIR/out" 2>&1 || fail "valid chat cluster config refused"
  has 'postgresql://u:(set)@h/orva'; has '"redis": "redis://127.0.0.1:6379"'; has '"redisPassword": "(set)"'
  grep -q "chatpass" "$DIR/out" && fail "the chat database password was printed"
  grep -q "busword" "$DIR/out" && fail "the chat redis password was printed"
  true
  ;;
*) echo "unknown case $CASE"; exit 2;;
esac
echo "ok: $CASE"
