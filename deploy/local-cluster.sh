#!/usr/bin/env bash
# A whole Orva deployment on one machine: PostgreSQL, three relay nodes (regions eu, us and asia), two
# lobby chat nodes and two account processes sharing the PostgreSQL database. Each process gets its own
# temporary data folder and free ports. Prints the region file for `orva sim --regions` and stops
# everything on Ctrl-C (or SIGTERM).
#
#   deploy/local-cluster.sh [--server BIN] [--dir DIR] [--bind ADDR]
#
# Without PostgreSQL (no pg_ctl), one account process runs on SQLite instead, and the script says so.
# With PostgreSQL and redis-server, the two chat nodes share channels and history.
set -u
BIN=""; DIR=""; BIND=127.0.0.1
while [ $# -gt 0 ]; do
  case "$1" in
    --server) BIN="$2"; shift 2;;
    --dir) DIR="$2"; shift 2;;
    --bind) BIND="$2"; shift 2;;
    -h|--help) sed -n '2,10p' "$0"; exit 0;;
    *) echo "local-cluster: unknown argument $1 (see --help)" >&2; exit 2;;
  esac
done
HERE=$(cd "$(dirname "$0")/.." && pwd)
[ -n "$BIN" ] || BIN="$HERE/build/apps/server/orva-server"
[ -x "$BIN" ] || { echo "local-cluster: no orva-server at $BIN (build first, or give --server BIN)" >&2; exit 1; }
OWN_DIR=0
if [ -z "$DIR" ]; then DIR=$(mktemp -d "${TMPDIR:-/tmp}/orva-cluster-XXXXXX"); OWN_DIR=1; fi
mkdir -p "$DIR"; chmod 700 "$DIR"

PIDS=(); PG_CTL=""; PG_DIR=""
stop_all() {
  trap - INT TERM EXIT
  echo "local-cluster: stopping"
  for pid in "${PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null; done
  [ -n "$PG_CTL" ] && $PG_CTL -m fast -w stop >/dev/null 2>&1
  [ -n "$PG_DIR" ] && rm -rf "$PG_DIR" && rm -f "$DIR/pg"
  [ "$OWN_DIR" = 1 ] && rm -rf "$DIR"
  echo "local-cluster: stopped"
}
trap 'stop_all; exit 0' INT TERM
trap stop_all EXIT

# Starts orva-server NAME ARGS... and waits for each of its services to print its port.
start_node() {
  local name="$1"; shift
  mkdir -p "$DIR/$name"
  "$BIN" --data "$DIR/$name/data" --bind "$BIND" "$@" > "$DIR/$name/out" 2>&1 &
  local pid=$!
  PIDS+=("$pid"); echo "$pid" > "$DIR/$name/pid"
  for _ in $(seq 300); do
    grep -q "listening" "$DIR/$name/out" && sleep 0.1 && break
    kill -0 "$pid" 2>/dev/null || { echo "local-cluster: $name did not start:" >&2; cat "$DIR/$name/out" >&2; exit 1; }
    sleep 0.1
  done
  grep -q "listening" "$DIR/$name/out" || { echo "local-cluster: $name never listened" >&2; exit 1; }
}
port_of() {  # NODE SERVICE
  sed -n "s/^$2: listening on [a-zA-Z]* *[^ ]*:\([0-9]*\).*/\1/p; s/^$2: listening on http:\/\/[^:]*:\([0-9]*\).*/\1/p" \
    "$DIR/$1/out" | head -1
}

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
      PGPORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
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

for region in eu us asia; do start_node "relay-$region" --no-chat --no-accounts --room-port 0; done
# The chat nodes share channels through Redis and one history in PostgreSQL; without both, each is alone.
if [ -z "${REDIS_URL:-}" ] && [ -n "$DB" ] && command -v redis-server > /dev/null; then
  mkdir -p "$DIR/redis"
  REDIS_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  redis-server --port "$REDIS_PORT" --bind 127.0.0.1 --save "" --appendonly no --dir "$DIR/redis" > "$DIR/redis/out" 2>&1 &
  PIDS+=("$!"); echo "$!" > "$DIR/redis/pid"
  for _ in $(seq 50); do redis-cli -p "$REDIS_PORT" ping 2>/dev/null | grep -q PONG && break; sleep 0.1; done
  REDIS_URL="redis://127.0.0.1:$REDIS_PORT"
fi
for n in 1 2; do
  if [ -n "${REDIS_URL:-}" ] && [ -n "$DB" ]; then
    mkdir -p "$DIR/chat-$n/data"; chmod 700 "$DIR/chat-$n/data"
    printf '{"chat": {"database": "%s", "redis": "%s", "nodeId": "chat-%s"}}\n' "$DB" "$REDIS_URL" "$n" \
      > "$DIR/chat-$n/data/orva-server.json"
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

{
  printf '{\n  "regions": {\n'
  printf '    "eu": {"host": "%s", "port": %s},\n' "$BIND" "$(port_of relay-eu room)"
  printf '    "us": {"host": "%s", "port": %s},\n' "$BIND" "$(port_of relay-us room)"
  printf '    "asia": {"host": "%s", "port": %s}\n' "$BIND" "$(port_of relay-asia room)"
  printf '  }\n}\n'
} > "$DIR/regions.json"

echo "local-cluster: folder $DIR"
for region in eu us asia; do
  echo "local-cluster: relay $region on udp $BIND:$(port_of relay-$region room) (pid $(cat "$DIR/relay-$region/pid"))"
done
for n in 1 2; do echo "local-cluster: chat node $n on tcp $BIND:$(port_of chat-$n chat) (pid $(cat "$DIR/chat-$n/pid"))"; done
for n in 1 2; do
  [ -e "$DIR/accounts-$n/pid" ] || continue
  echo "local-cluster: accounts $n on http://$BIND:$(port_of accounts-$n accounts)/orva/ (pid $(cat "$DIR/accounts-$n/pid"))"
done
[ -n "$DB" ] && echo "local-cluster: database ${DB}"
[ -n "${REDIS_URL:-}" ] && [ -n "$DB" ] && echo "local-cluster: chat nodes share channels through ${REDIS_URL}"
echo "local-cluster: region file $DIR/regions.json:"
cat "$DIR/regions.json"
echo "local-cluster: play with: orva sim --regions $DIR/regions.json --region eu --chat $BIND:$(port_of chat-1 chat) --clients 2 --match-seconds 30"
echo "local-cluster: ready; Ctrl-C stops every process"

# Runs until interrupted; a node that exits is reported and the others keep running.
while :; do
  for region in eu us asia; do
    f="$DIR/relay-$region/pid"
    if [ -e "$f" ] && ! kill -0 "$(cat "$f")" 2>/dev/null; then
      echo "local-cluster: relay $region (pid $(cat "$f")) is gone; the other nodes keep running"
      rm -f "$f"
    fi
  done
  sleep 0.5 & wait $!
done
