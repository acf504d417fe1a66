#!/usr/bin/env bash
# The collector at network scale: N simulated stations (nivaro-load) publish
# through one local Mosquitto into C collectors (one share group when C > 1)
# and one PostgreSQL (a throw-away cluster, fsync and synchronous commit on).
# Prints: readings published / stored / distinct (each must be stored once),
# the collectors' CPU (share of one core over the run) and peak resident
# memory, and the lag from publish (the reading's time) to the commit of its
# row (median and 99th percentile, from PostgreSQL's commit timestamps).
#
# Usage: bench/collect_network.sh [STATIONS [RATE [SECONDS [COLLECTORS]]]]
#        (default 100 stations at 137 readings/s each for 60 s, 1 collector)
# With BATCH=N the collectors write at most N rows per transaction.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
stations=${1:-100}
rate=${2:-137}
secs=${3:-60}
collectors=${4:-1}

scripts/build --target nivaro-collect nivaro-load >/dev/null
pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
as_user() { if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi; }

work=$(mktemp -d)
chmod 755 "$work"
[ "$(id -u)" -eq 0 ] && chown nobody "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  as_user "$pgbin/pg_ctl" -D "$work/pg" -m immediate stop >/dev/null 2>&1 || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

pgport=$(free_port)
as_user "$pgbin/initdb" -D "$work/pg" -U nivaro --auth=trust -E UTF8 >/dev/null
as_user "$pgbin/pg_ctl" -D "$work/pg" -l "$work/pg.log" -w \
  -o "-p $pgport -k $work -c listen_addresses=127.0.0.1 -c track_commit_timestamp=on -c shared_buffers=256MB" \
  start >/dev/null
db="host=127.0.0.1 port=$pgport user=nivaro dbname=postgres"

mqport=$(free_port)
cat >"$work/mosquitto.conf" <<CONF
listener $mqport 127.0.0.1
allow_anonymous true
persistence false
max_queued_messages 0
max_inflight_messages 100
set_tcp_nodelay true
CONF
if [ "$(id -u)" -eq 0 ]; then
  setpriv --reuid=nobody --regid=nogroup --clear-groups mosquitto -c "$work/mosquitto.conf" >"$work/mosquitto.log" 2>&1 &
else
  mosquitto -c "$work/mosquitto.conf" >"$work/mosquitto.log" 2>&1 &
fi
mqpid=$!
pids+=($mqpid)
for _ in $(seq 100); do (exec 3<>/dev/tcp/127.0.0.1/"$mqport") 2>/dev/null && break; sleep 0.05; done
broker=tcp://127.0.0.1:$mqport

cpids=()
for i in $(seq "$collectors"); do
  args=(--broker "$broker" --db "$db" --id "bench-collector-$i" --state-dir "$work/state")
  [ "$collectors" -gt 1 ] && args+=(--group bench)
  [ -n "${BATCH:-}" ] && args+=(--batch "$BATCH")
  "$root/build/bin/nivaro-collect" "${args[@]}" >"$work/collector-$i.log" 2>&1 &
  cpids+=($!)
  pids+=($!)
done
# Subscribed when the broker knows the session.
for i in $(seq "$collectors"); do
  for _ in $(seq 200); do grep -q "subscribed to" "$work/collector-$i.log" && break; sleep 0.05; done
done

ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }
declare -A cpu0
for p in "${cpids[@]}" "$mqpid"; do cpu0[$p]=$(cpu "$p"); done
t0=$(date +%s.%N)

"$root/build/bin/nivaro-load" --broker "$broker" --stations "$stations" --rate "$rate" --duration "$secs" --no-status \
  >"$work/load.out"
published=$((stations * $(python3 -c "print(round($rate * $secs))")))

# Wait until every reading is stored (or nothing moves for 30 s).
q() { psql -X -A -t -q -h 127.0.0.1 -p "$pgport" -U nivaro postgres -c "$1"; }
last=-1; still=0
while :; do
  n=$(q "SELECT count(*) FROM readings")
  [ "$n" -ge "$published" ] && break
  if [ "$n" = "$last" ]; then still=$((still + 1)); [ $still -ge 60 ] && break; else still=0; fi
  last=$n
  sleep 0.5
done
t1=$(date +%s.%N)
wall=$(python3 -c "print($t1 - $t0)")

echo "stations $stations x $rate readings/s for $secs s, $collectors collector(s), batch ${BATCH:-5000}"
cat "$work/load.out"
q "SELECT 'stored ' || count(*) || ', distinct ' || count(DISTINCT (station, device, seq)) || ' of $published published' FROM readings"
for p in "${cpids[@]}"; do
  used=$(( $(cpu "$p") - ${cpu0[$p]} ))
  rss=$(awk '/VmHWM/ {print $2}' "/proc/$p/status")
  python3 -c "print(f'collector {$p}: CPU {100 * $used / $ticks / $wall:.1f} % of one core over {$wall:.1f} s, peak resident {$rss / 1024:.1f} MB')"
done
used=$(( $(cpu "$mqpid") - ${cpu0[$mqpid]} ))
python3 -c "print(f'mosquitto: CPU {100 * $used / $ticks / $wall:.1f} % of one core')"
q "SELECT 'lag publish to commit: median ' || round(percentile_cont(0.5) WITHIN GROUP (ORDER BY l)::numeric, 1) || ' ms, 99th percentile ' || round(percentile_cont(0.99) WITHIN GROUP (ORDER BY l)::numeric, 1) || ' ms, max ' || round(max(l)::numeric, 1) || ' ms' FROM (SELECT extract(epoch FROM pg_xact_commit_timestamp(xmin) - time) * 1000 AS l FROM readings) s"
if [ -n "${LAG_BY_SECOND:-}" ]; then
  q "SELECT date_trunc('second', time) AS s, count(*), round(avg(extract(epoch FROM pg_xact_commit_timestamp(xmin) - time) * 1000)::numeric, 1) FROM readings GROUP BY 1 ORDER BY 1"
fi
grep -h "warning\|error" "$work"/collector-*.log | head -n 5 || true
