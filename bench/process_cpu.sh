#!/usr/bin/env bash
# Whole-process figure: the real Nivaro under Xvfb, fed by the simulated
# analyzer over a pseudo-terminal at the frame rate of a 115200-baud line
# (1645 frames/s), both graph windows at 24000 points per screen, recording
# on. Prints the CPU seconds Nivaro used over the measured interval (from
# /proc/PID/stat) and whether every frame sent was taken (records written).
#
# Usage: bench/process_cpu.sh [SECONDS [RATE]]   (default 20 s at 1645 frames/s)
# RATE is frames per second; the line runs at 115200 baud, or at 9600 baud
# for rates a 9600-baud line can carry (137 frames/s and below).
# With PERF_OUT=FILE set, the interval is also recorded with perf; with
# NIVARO_BIN=PATH another build of the program is measured (before/after).
# MQTT=1 publishes every reading to a local Mosquitto started for the run
# (a subscriber counts what arrives); MQTT=down publishes to a broker that
# is not there, so every reading goes to the queue on disk.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
secs=${1:-20}
rate=${2:-1645}
baud=115200
[ "$rate" -le 137 ] && baud=9600

[ -n "${NIVARO_BIN:-}" ] || scripts/build --target nivaro orvex-sim >/dev/null
command -v xdotool >/dev/null || { SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo; $SUDO apt-get install -y -qq xdotool >/dev/null; }

work=$(mktemp -d)
cleanup() {
  [ -n "${nivaro:-}" ] && kill "$nivaro" 2>/dev/null || true
  [ -n "${sim:-}" ] && kill "$sim" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  [ -n "${sub:-}" ] && kill "$sub" 2>/dev/null || true
  [ -n "${broker:-}" ] && kill "$broker" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/config" "$work/data"

disp=${BENCH_DISPLAY:-:$((90 + RANDOM % 100))}
Xvfb "$disp" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do xdpyinfo -display "$disp" >/dev/null 2>&1 && break; sleep 0.05; done
export DISPLAY=$disp

link=$work/orvex.tty
# The analyzer stops streaming by itself shortly after the measured interval
# (start-up, settling and the interval take about secs + 4 s), so
# the line stays open and every frame sent can be accounted for.
count=$(( (secs + 5) * rate ))
"$root/build/bin/orvex-sim" --link "$link" --rate "$rate" --baud "$baud" --count "$count" --profile noise --value 30 --noise 10 \
  >"$work/sim.out" 2>"$work/sim.err" &
sim=$!
for _ in $(seq 100); do [ -e "$link" ] && break; sleep 0.05; done

cat >"$work/config/Meridax.ini" <<INI
[COMPORTS]
COM2=$link
NCOM=2
CommSettings=$baud,n,8,1
[Path]
IniPathDat=$work/data
[SCALES]
InitScaleXIndex=0
InitScaleXIndexAdd0=0
INI

if [ -n "${MQTT:-}" ]; then
  port=18830
  while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
  if [ "$MQTT" != down ]; then
    { echo "listener $port 127.0.0.1"; echo "allow_anonymous true"; [ "$(id -u)" -eq 0 ] && echo "user root"; } >"$work/mosquitto.conf"
    /usr/sbin/mosquitto -c "$work/mosquitto.conf" >"$work/mosquitto.log" 2>&1 &
    broker=$!
    for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.05; done
    mosquitto_sub -h 127.0.0.1 -p "$port" -q 1 -t 'nivaro/+/+/reading' >"$work/received.txt" 2>/dev/null &
    sub=$!
  fi
  printf '[NETWORK]\nPublish=1\nBroker=tcp://127.0.0.1:%s\nStation=bench\nDevice=sim\n' "$port" >>"$work/config/Meridax.ini"
fi

XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/share "${NIVARO_BIN:-$root/build/bin/nivaro}" >"$work/nivaro.log" 2>&1 &
nivaro=$!
win=""
for _ in $(seq 200); do
  win=$(xdotool search --name "Orvex CH4 - Monitoring" 2>/dev/null | head -n1 || true)
  [ -n "$win" ] && break
  sleep 0.05
done
[ -n "$win" ] || { echo "Nivaro's window did not appear" >&2; exit 1; }
sleep 1
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
# File > Run Saving, then Mode > Run.
xdotool key --clearmodifiers alt+f; sleep 0.3; xdotool key r; sleep 0.5
xdotool key --clearmodifiers alt+m; sleep 0.3; xdotool key r
sleep 2  # let the stream settle before measuring

ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$nivaro/stat"; }
rss() { awk '/^VmRSS/ {print $2}' "/proc/$nivaro/status"; }
# Every thread: id, run time in nanoseconds (the scheduler's account), name.
threads() {
  local t
  for t in /proc/$nivaro/task/*; do
    printf '%s\t%s\t%s\n' "${t##*/}" "$(awk '{print $1}' "$t/schedstat")" "$(cat "$t/comm")"
  done
}
# The publisher's own thread (named "mqtt publisher"), when there is one.
pubcpu() { threads | awk -F'\t' '$3 == "mqtt publisher" { s += $2 } END { printf "%.0f\n", s }'; }
r0=$(rss)
[ -n "${THREADS:-}" ] && threads >"$work/threads0"
c0=$(cpu); p0=$(pubcpu); t0=$(date +%s.%N)
if [ -n "${PERF_OUT:-}" ]; then
  # Profile the measured interval too: PERF_OUT=/tmp/nivaro.perf bench/process_cpu.sh
  perf record -F 499 --call-graph dwarf,16384 -p "$nivaro" -o "$PERF_OUT" -- sleep "$secs" >/dev/null 2>&1
else
  sleep "$secs"
fi
c1=$(cpu); p1=$(pubcpu); t1=$(date +%s.%N)
# THREADS=1: each thread's share over the interval.
[ -n "${THREADS:-}" ] && threads >"$work/threads1" &&
  awk -F'\t' -v s="$secs" 'NR == FNR { was[$1] = $2; next }
    { printf "thread %-16s %.2f %% of one core\n", $3, 100 * ($2 - was[$1]) / 1e9 / s }' "$work/threads0" "$work/threads1"
r1=$(rss)
# SHOT=FILE.png: what the screen showed at the end of the interval.
[ -n "${SHOT:-}" ] && import -display "$disp" -window root "$SHOT" 2>/dev/null || true

# Let the stream run out and Nivaro take what is still on the line, end
# recording, then ask the analyzer how many frames it sent.
sleep 4
xdotool windowfocus "$win" 2>/dev/null || true
xdotool key --clearmodifiers alt+f; sleep 0.3; xdotool key e; sleep 1
kill -INT "$sim"; wait "$sim" 2>/dev/null || true; sim=""

sent=$(grep -o 'frames sent: [0-9]*' "$work/sim.err" | tail -n1 | awk '{print $3}')
if [ -n "${MQTT:-}" ]; then
  sleep 2
  queue=$(du -sb "$work"/share/nivaro/queue/* 2>/dev/null | awk '{print $1}')
  if [ "$MQTT" != down ]; then
    got=$(wc -l <"$work/received.txt")
    distinct=$(grep -o '"seq": [0-9]*' "$work/received.txt" | sort -u | wc -l)
    conns=$(grep -c "New client connected.*nivaro" "$work/mosquitto.log" || true)
    echo "MQTT: readings received by the subscriber $got ($distinct distinct seq); queue folder $queue bytes; the program connected $conns time(s)"
  else
    echo "MQTT: broker down; queue folder $queue bytes"
  fi
fi
records=$(cat "$work"/data/*.dat 2>/dev/null | grep -c $'^[0-9]\{5,\}\t' || true)
awk -v p0="$p0" -v p1="$p1" -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v hz="$ticks" -v sent="$sent" -v rec="$records" -v r0="$r0" -v r1="$r1" 'BEGIN {
  cpu = (c1 - c0) / hz; wall = t1 - t0;
  printf "wall %.1f s, CPU %.2f s = %.1f %% of one core\n", wall, cpu, 100 * cpu / wall;
  if (p1 > 0) printf "of which the publisher thread %.3f s = %.2f %% of one core\n", (p1 - p0) / 1e9, 100 * (p1 - p0) / 1e9 / wall;
  printf "frames sent %s, records written %s: %s\n", sent, rec, (sent == rec ? "every frame taken" : "FRAMES MISSING");
  printf "resident memory %d kB at the start of the interval, %d kB at its end\n", r0, r1;
}'
