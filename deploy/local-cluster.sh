#!/usr/bin/env bash
# A whole Orva deployment on one machine: Redis, PostgreSQL, three relay nodes, two lobby chat nodes
# and two account processes sharing the PostgreSQL database. The relay nodes are one region (eu) sharing
# the room directory in Redis, or with --three-regions the regions eu, us and asia of one node each.
# Each process gets its own temporary data folder and free ports. Prints the region file for
# `orva sim --regions` and stops everything on Ctrl-C (or SIGTERM).
#
#   deploy/local-cluster.sh [--server BIN] [--dir DIR] [--bind ADDR] [--three-regions] [--ttl-ms N]
#
# In one region, regions-N.json enters the region at node N (the clients' way in to each node).
# Without PostgreSQL (no pg_ctl), one account process runs on SQLite instead, and the script says so.
# With PostgreSQL and redis-server, the two chat nodes share channels and history.
# Redis gets a new password each run, in DIR/redis/password (mode 600) and the nodes' configs.
set -u
BIN=""; DIR=""; BIND=127.0.0.1; THREE=0; TTL_MS=3000
while [ $# -gt 0 ]; do
  case "$1" in
    --three-regions) THREE=1; shift;;
    --ttl-ms) TTL_MS="$2"; shift 2;;
    --server) BIN="$2"; shift 2;;
    --dir) DIR="$2"; shift 2;;
    --bind) BIND="$2"; shift 2;;
    -h|--help) sed -n '2,12p' "$0"; exit 0;;
    *) echo "local-cluster: unknown argument $1 (see --help)" >&2; exit 2;;
  esac
done
HERE=$(cd "$(dirname "$0")/.." && pwd)
[ -n "$BIN" ] || BIN="$HERE/build/apps/server/orva-server"
[ -x "$BIN" ] || { echo "local-cluster: no orva-server at $BIN (build first, or give --server BIN)" >&2; exit 1; }
OWN_DIR=0
if [ -z "$DIR" ]; then DIR=$(mktemp -d "${TMPDIR:-/tmp}/orva-cluster-XXXXXX"); OWN_DIR=1; fi
mkdir -p "$DIR"; chmod 700 "$DIR"

PIDS=(); PG_CTL=""; PG_DIR=""; REDIS_PID=""
stop_all() {
  # A second Ctrl-C or TERM while stopping must not cut the stop short: PostgreSQL would run on, and
  # its folder stay behind.
  trap '' INT TERM; trap - EXIT
  echo "local-cluster: stopping"
  for pid in "${PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null; done
  # Redis goes last: the nodes leave the directory on their way out.
  [ -n "$REDIS_PID" ] && kill -TERM "$REDIS_PID" 2>/dev/null && wait "$REDIS_PID" 2>/dev/null
  [ -n "$PG_CTL" ] && $PG_CTL -m fast -w stop >/dev/null 2>&1
  [ -n "$PG_DIR" ] && rm -rf "$PG_DIR" && rm -f "$DIR/pg"
  [ "$OWN_DIR" = 1 ] && rm -rf "$DIR"
  echo "local-cluster: stopped"
}
trap 'stop_all; exit 0' INT TERM
trap stop_all EXIT

# Starts orva-server NAME ARGS... and waits for each of its services to print its port. With
# START_RETRY=1 a node that fails is stopped and reported by status, for the caller to try again.
start_node() {
  local name="$1"; shift
  mkdir -p "$DIR/$name"
  "$BIN" --data "$DIR/$name/data" --bind "$BIND" "$@" > "$DIR/$name/out" 2>&1 &
  local pid=$!
  echo "$pid" > "$DIR/$name/pid"
  for _ in $(seq 300); do
    grep -q "listening" "$DIR/$name/out" && sleep 0.1 && break
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" 2>/dev/null
      [ "${START_RETRY:-0}" = 1 ] && return 1
      echo "local-cluster: $name did not start:" >&2; cat "$DIR/$name/out" >&2; exit 1
    fi
    sleep 0.1
  done
  PIDS+=("$pid")
  grep -q "listening" "$DIR/$name/out" || { echo "local-cluster: $name never listened" >&2; exit 1; }
}
port_of() {  # NODE SERVICE
  sed -n "s/^$2: listening on [a-zA-Z]* *[^ ]*:\([0-9]*\).*/\1/p; s/^$2: listening on http:\/\/[^:]*:\([0-9]*\).*/\1/p" \
    "$DIR/$1/out" | head -1
}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# Redis for the room directory and chat across nodes: in the cluster's folder, nothing persisted.
REDIS_BIN=$(command -v redis-server || true)
[ -n "$REDIS_BIN" ] || { echo "local-cluster: no redis-server (make deps installs it)" >&2; exit 1; }
mkdir -p "$DIR/redis"
# A fresh password each run, kept in files only (a command line shows in ps): redis.conf for the
# server, the nodes' configs, and redis/password for redis-cli (REDISCLI_AUTH="$(cat ...)").
REDIS_PASSWORD=$(od -An -N24 -tx1 /dev/urandom | tr -d ' \n')
(umask 077; echo "$REDIS_PASSWORD" > "$DIR/redis/password"; echo "requirepass $REDIS_PASSWORD" > "$DIR/redis/redis.conf")
REDIS_URL=""
for _ in 1 2 3 4 5; do
  REDIS_PORT=$(free_port)
  "$REDIS_BIN" "$DIR/redis/redis.conf" --port "$REDIS_PORT" --bind 127.0.0.1 --dir "$DIR/redis" --save "" --appendonly no \
    --daemonize no --logfile "$DIR/redis/log" &
  REDIS_PID=$!
  for _ in $(seq 100); do
    grep -q "Ready to accept connections" "$DIR/redis/log" 2>/dev/null && break
    kill -0 "$REDIS_PID" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$REDIS_PID" 2>/dev/null && grep -q "Ready to accept connections" "$DIR/redis/log"; then
    REDIS_URL="redis://127.0.0.1:$REDIS_PORT"; echo "$REDIS_PID" > "$DIR/redis/pid"; break
  fi
  kill "$REDIS_PID" 2>/dev/null; wait "$REDIS_PID" 2>/dev/null; REDIS_PID=""; : > "$DIR/redis/log"
done
[ -n "$REDIS_URL" ] || { echo "local-cluster: redis-server did not start (see $DIR/redis/log)" >&2; exit 1; }

# PostgreSQL in the cluster's folder; as root its files belong to the postgres user (initdb refuses root).
DB=""
PG_BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
if [ -n "$PG_BIN" ] && [ -x "$PG_BIN/pg_ctl" ]; then
  # Its own temporary folder: the postgres user may not be able to reach one inside $DIR.
  PG_DIR=$(mktemp -d "${TMPDIR:-/tmp}/orva-cluster-pg-XXXXXX"); ln -s "$PG_DIR" "$DIR/pg"
  AS=""
  if [ "$(id -u)" = 0 ]; then AS="runuser -u postgres --"; chown postgres "$PG_DIR"; fi
  if $AS "$PG_BIN/initdb" -D "$PG_DIR/data" -A trust -U postgres -E UTF8 --no-sync > "$PG_DIR/initdb.out" 2>&1; then
    for _ in 1 2 3 4 5; do
      PGPORT=$(free_port)
      if $AS "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/log" -w -t 60 \
           -o "-p $PGPORT -k $PG_DIR -c listen_addresses=127.0.0.1" start > /dev/null 2>&1; then
        PG_CTL="$AS $PG_BIN/pg_ctl -D $PG_DIR/data"
        DB="postgresql://postgres@127.0.0.1:$PGPORT/postgres"
        break
      fi
    done
  fi
  [ -n "$DB" ] || echo "local-cluster: PostgreSQL did not start (see $PG_DIR); accounts run on SQLite" >&2
else
  echo "local-cluster: no PostgreSQL (pg_ctl not found; make deps installs it); one account process on SQLite" >&2
fi

# Each relay node's directory section: it must know the port it is reached at before it starts.
RELAYS=(); RELAY_REGION=(); RELAY_PORT=()
if [ "$THREE" = 1 ]; then RELAYS=(eu us asia); RELAY_REGION=(eu us asia); else RELAYS=(eu-1 eu-2 eu-3); RELAY_REGION=(eu eu eu); fi
HEARTBEAT_MS=$(( TTL_MS / 4 )); [ "$HEARTBEAT_MS" -ge 50 ] || HEARTBEAT_MS=50
for i in 0 1 2; do
  node=${RELAYS[$i]}
  for attempt in 1 2 3; do
    port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
    mkdir -p "$DIR/relay-$node"
    (umask 077; printf '{"directory": {"url": "%s", "password": "%s", "nodeId": "%s", "region": "%s", "publicAddress": "%s:%s", "heartbeatMs": %s, "ttlMs": %s}}\n' \
      "$REDIS_URL" "$REDIS_PASSWORD" "$node" "${RELAY_REGION[$i]}" "$BIND" "$port" "$HEARTBEAT_MS" "$TTL_MS" > "$DIR/relay-$node/config.json")
    # A port taken between the pick and the bind: pick again.
    if START_RETRY=1 start_node "relay-$node" --config "$DIR/relay-$node/config.json" --no-chat --no-accounts \
         --room-port "$port"; then break; fi
    [ "$attempt" = 3 ] && { echo "local-cluster: relay $node did not start:" >&2; cat "$DIR/relay-$node/out" >&2; exit 1; }
  done
  RELAY_PORT[$i]=$port
done
# The chat nodes share channels through Redis and one history in PostgreSQL; without both, each is alone.
for n in 1 2; do
  if [ -n "${REDIS_URL:-}" ] && [ -n "$DB" ]; then
    mkdir -p "$DIR/chat-$n/data"; chmod 700 "$DIR/chat-$n/data"
    (umask 077; printf '{"chat": {"database": "%s", "redis": "%s", "redisPassword": "%s", "nodeId": "chat-%s"}}\n' \
      "$DB" "$REDIS_URL" "$REDIS_PASSWORD" "$n" > "$DIR/chat-$n/data/orva-server.json")
    chmod 600 "$DIR/chat-$n/data/orva-server.json"
  fi
  start_node "chat-$n" --no-room --no-accounts --chat-port 0
done
if [ -n "$DB" ]; then
  # One after the other: the first migrates the schema, the second finds it done.
  for n in 1 2; do start_node "accounts-$n" --no-room --no-chat --http-port 0 --database "$DB"; done
else
  start_node "accounts-1" --no-room --no-chat --http-port 0
fi

# The region file; in one region, regions-N.json enters it at node N instead of the first.
region_file() {  # FILE FIRST-NODE-INDEX
  {
    printf '{\n  "regions": {\n'
    if [ "$THREE" = 1 ]; then
      printf '    "eu": {"host": "%s", "port": %s},\n' "$BIND" "${RELAY_PORT[0]}"
      printf '    "us": {"host": "%s", "port": %s},\n' "$BIND" "${RELAY_PORT[1]}"
      printf '    "asia": {"host": "%s", "port": %s}\n' "$BIND" "${RELAY_PORT[2]}"
    else
      printf '    "eu": {"host": "%s", "port": %s}\n' "$BIND" "${RELAY_PORT[$2]}"
    fi
    printf '  }\n}\n'
  } > "$1"
}
region_file "$DIR/regions.json" 0
if [ "$THREE" = 0 ]; then for i in 0 1 2; do region_file "$DIR/regions-$((i + 1)).json" "$i"; done; fi

echo "local-cluster: folder $DIR"
for i in 0 1 2; do
  node=${RELAYS[$i]}
  echo "local-cluster: relay $node (region ${RELAY_REGION[$i]}) on udp $BIND:${RELAY_PORT[$i]} (pid $(cat "$DIR/relay-$node/pid"))"
done
for n in 1 2; do echo "local-cluster: chat node $n on tcp $BIND:$(port_of chat-$n chat) (pid $(cat "$DIR/chat-$n/pid"))"; done
for n in 1 2; do
  [ -e "$DIR/accounts-$n/pid" ] || continue
  echo "local-cluster: accounts $n on http://$BIND:$(port_of accounts-$n accounts)/orva/ (pid $(cat "$DIR/accounts-$n/pid"))"
done
[ -n "$DB" ] && echo "local-cluster: database ${DB}"
echo "local-cluster: redis $REDIS_URL (pid $REDIS_PID)"
[ -n "$DB" ] && echo "local-cluster: chat nodes share channels through ${REDIS_URL}"
echo "local-cluster: region file $DIR/regions.json:"
cat "$DIR/regions.json"
echo "local-cluster: play with: orva sim --regions $DIR/regions.json --region eu --chat $BIND:$(port_of chat-1 chat) --clients 2 --match-seconds 30"
[ "$THREE" = 0 ] && echo "local-cluster: enter at node N with --regions $DIR/regions-N.json; the directory redirects to the node that hosts a room"
echo "local-cluster: ready; Ctrl-C stops every process"

# Runs until interrupted; a node that exits is reported and the others keep running.
while :; do
  for node in "${RELAYS[@]}"; do
    f="$DIR/relay-$node/pid"
    if [ -e "$f" ] && ! kill -0 "$(cat "$f")" 2>/dev/null; then
      echo "local-cluster: relay $node (pid $(cat "$f")) is gone; the other nodes keep running"
      rm -f "$f"
    fi
  done
  sleep 0.5 & wait $!
done
