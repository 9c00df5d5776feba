#!/usr/bin/env bash
# A thousand handlers waiting at once on the outgoing-call pool: wrk keeps CONNECTIONS requests
# open against a diagnostic route that holds its thread for one second, as a custom API call to
# a slow remote does. Prints answers a second (the ideal is CONNECTIONS), the server's resident
# memory and threads at the peak, and /zv/info served meanwhile.
#
#   bench/outgoing_pool.sh          (ZV_BINARY overrides build/vo-ded-ide)
#   CONNECTIONS=1000 DURATION=10s WAIT_MS=1000 bench/outgoing_pool.sh
set -euo pipefail

SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
BINARY=${ZV_BINARY:-$SOURCE_DIR/build/vo-ded-ide}
CONNECTIONS=${CONNECTIONS:-1000}
DURATION=${DURATION:-10s}
WAIT_MS=${WAIT_MS:-1000}

for tool in wrk python3 curl; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[[ -x $BINARY ]] || { echo "missing binary: $BINARY (build it first)" >&2; exit 1; }
if [[ -z ${ZV_BENCH_LOCKED:-} ]]; then
    echo "waiting for /tmp/zv-heavy.lock (held while measuring)" >&2
    ZV_BENCH_LOCKED=1 exec flock /tmp/zv-heavy.lock "$0" "$@"
fi

WORK=$(mktemp -d /tmp/zv-bench-XXXXXX)
PID=""
cleanup() {
    [[ -z $PID ]] || { kill "$PID" 2>/dev/null || true; wait "$PID" 2>/dev/null || true; }
    rm -rf "$WORK"
}
trap cleanup EXIT
trap "exit 130" INT TERM

PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p "$WORK/deploy/config"
cp -r "$SOURCE_DIR/storage" "$WORK/deploy/storage"
rm -rf "$WORK/deploy/storage/logs"
printf 'zv_app:\n    port: %s\n' "$PORT" >"$WORK/deploy/config/config.yaml"
(cd "$WORK/deploy" && exec env ZV_DIAGNOSTICS=0 ZV_HTTP_DIAGNOSTIC_ROUTES=1 \
    ZV_HTTP_OUTGOING_CALLS="$CONNECTIONS" "$BINARY" >/dev/null 2>"$WORK/err") &
PID=$!
for _ in $(seq 100); do
    curl -fs -o /dev/null "http://127.0.0.1:$PORT/zv/info" && break
    sleep 0.1
done
BEFORE=$(awk '/^VmRSS:/ { print $2 }' "/proc/$PID/status")

URL="http://127.0.0.1:$PORT/zv/diagnostic/sleep_calling_out?ms=$WAIT_MS"
wrk -t2 -c"$CONNECTIONS" -d"$DURATION" --timeout 30s --latency "$URL" >"$WORK/wrk" &
WRK=$!
sleep 4
THREADS=$(awk '/^Threads:/ { print $2 }' "/proc/$PID/status")
INFO=$(curl -s -o /dev/null -w '%{http_code} in %{time_total}s' "http://127.0.0.1:$PORT/zv/info")
wait "$WRK"
cat "$WORK/wrk" >&2
PEAK=$(awk '/^VmHWM:/ { print $2 }' "/proc/$PID/status")
RPS=$(awk '/Requests\/sec:/ { print $2 }' "$WORK/wrk")
P50=$(awk '/^ +50%/ { print $2 }' "$WORK/wrk")
P99=$(awk '/^ +99%/ { print $2 }' "$WORK/wrk")
ERRORS=$(grep -E "Socket errors|Non-2xx" "$WORK/wrk" || echo none)
cat <<OUT

$CONNECTIONS handlers waiting ${WAIT_MS} ms each on the outgoing-call pool, wrk -t2 -d$DURATION
answers a second      : $RPS (ideal $((CONNECTIONS * 1000 / WAIT_MS))); latency p50 $P50, p99 $P99
errors                : $ERRORS
server threads (load) : $THREADS
resident memory       : $((BEFORE / 1024)) MiB before, $((PEAK / 1024)) MiB at the peak
/zv/info meanwhile    : $INFO
OUT
