#!/usr/bin/env bash
# epd-web --mqtt on the emulated panel against a mosquitto broker started here on a free port,
# beside its targets: the processor time it takes idle for 10 s between messages (target 0, at
# most 10 ms), its resident memory (under 20 MB), and 1,000 value messages sent within a second
# to a live screen, after which the panel shows the last value (no lost latest value) and the
# processor time they took.
# usage: dev/bench/mqtt_bench.sh [build dir]   (default: build/bench)
set -euo pipefail
build=${1:-build/bench}
web=$build/programs/epd-web/epd-web
[[ -x $web ]] || { echo "mqtt_bench.sh: no $web; build it first" >&2; exit 2; }
command -v mosquitto_pub >/dev/null && [[ -x /usr/sbin/mosquitto ]] ||
    { echo "mqtt_bench.sh: needs mosquitto and mosquitto-clients" >&2; exit 2; }
scratch=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\n' "$port" >"$scratch/broker.conf"
/usr/sbin/mosquitto -c "$scratch/broker.conf" 2>/dev/null &
pids+=($!)
sleep 0.5
EPD_LINK=emulated EPD_SIM_OUT="$scratch/sim" "$web" --listen 127.0.0.1:0 --state "$scratch/state" \
    --mqtt "mqtt://127.0.0.1:$port" --mqtt-anonymous --name bench --min-full-refresh 0 >"$scratch/out" 2>&1 &
web_pid=$!
pids+=("$web_pid")
until grep -q 'MQTT: connected' "$scratch/out"; do sleep 0.1; done
pub() { mosquitto_pub -h 127.0.0.1 -p "$port" "$@"; }
retained() { mosquitto_sub -h 127.0.0.1 -p "$port" -t "$1" -C 1 -W 10; }
pub -t epd2in13/bench/screen/set -m '{"id":"bench","elements":[{"type":"text","x":4,"y":4,"font":"font24","text":"{n|-}"}]}'
until retained epd2in13/bench/state | grep -q '"screen":1'; do sleep 0.1; done

ticks() { awk '{ print $14 + $15 }' "/proc/$web_pid/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep 10
idle=$(( ($(ticks) - before) * 1000 / hz ))
rss=$(awk '/VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$web_pid/status")

before=$(ticks)
start=$(date +%s.%N)
seq 1 1000 | pub -t epd2in13/bench/value/n/set -l
sent=$(echo "$(date +%s.%N) - $start" | bc)
# Settled once the state's screen is the one the last value draws, the refreshes over.
until retained epd2in13/bench/state | grep -q '"state":"idle"'; do sleep 0.2; done
sleep 1
until retained epd2in13/bench/state | grep -q '"state":"idle"'; do sleep 0.2; done
busy=$(( ($(ticks) - before) * 1000 / hz ))
peak=$(awk '/VmHWM/ { printf "%.1f", $2 / 1024 }' "/proc/$web_pid/status")
token=$(cat "$scratch/state/token")
curl -s -H "Authorization: Bearer $token" "http://127.0.0.1:$(sed -n 's|.*open http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$scratch/out" | head -1)/api/screen.png" -o "$scratch/shown.png"
cat >"$scratch/last.json" <<'DOC'
{"elements":[{"type":"text","x":4,"y":4,"font":"font24","text":"1000"}]}
DOC
EPD_LINK=emulated EPD_SIM_OUT="$scratch/expected" "$(dirname "$web")/../epd-show/epd-show" --screen "$scratch/last.json" 2>/dev/null
same=$(cmp -s <(/usr/bin/python3 -c 'import sys; from PIL import Image; print(list(Image.open(sys.argv[1]).convert("RGB").getdata()))' "$scratch/shown.png") \
              <(/usr/bin/python3 -c 'import sys; from PIL import Image; print(list(Image.open(sys.argv[1]).convert("RGB").getdata()))' "$scratch/expected/01-full.png") && echo yes || echo no)
refreshes=$(find "$scratch/sim" -name '[0-9]*-*.png' | wc -l)
echo "idle 10 s: $idle ms of processor time (target 0, at most 10 ms); resident $rss MB (target under 20 MB)"
echo "1,000 value messages sent in $sent s: $busy ms of processor time, $refreshes refreshes in all, peak $peak MB;" \
     "the panel shows the last value: $same (target yes)"
