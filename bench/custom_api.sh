#!/usr/bin/env bash
# Custom API execution through the installed server against a local mock remote, next to the
# same load sent straight to the mock; then 1,000 concurrent calls to a mock that answers after
# one second. The load generator spreads its connections over 127.10.0.0/16 source addresses
# (the users' group allows 600 requests a minute per address). Everything listens on loopback.
#
#   bench/custom_api.sh              (ZV_BINARY overrides build/vo-ded-ide)
#   DURATION=5 bench/custom_api.sh
# Run it under the shared lock: flock /tmp/zv-heavy.lock bench/custom_api.sh
set -euo pipefail

SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
BINARY=${ZV_BINARY:-$SOURCE_DIR/build/vo-ded-ide}
DURATION=${DURATION:-5}
[[ -x $BINARY ]] || { echo "missing binary: $BINARY (build it first)" >&2; exit 1; }
if [[ -z ${ZV_TEST_MYSQL_PORT:-} ]]; then
    exec "$SOURCE_DIR/scripts/with-servers" "$0" "$@"
fi

WORK=$(mktemp -d /tmp/zv-bench-api-XXXXXX)
PIDS=()
cleanup() {
    local pid
    for pid in "${PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$WORK"
}
trap cleanup EXIT
trap "exit 130" INT TERM

g++ -std=c++20 -O2 "$SOURCE_DIR/bench/loadgen.cpp" -o "$WORK/loadgen"
g++ -std=c++20 -O2 "$SOURCE_DIR/bench/mock_remote.cpp" -o "$WORK/mock_remote" -pthread

. "$SOURCE_DIR/bench/installed_server.sh"
rss_kib() { awk "/^$2:/ { print \$2 }" "/proc/$1/status"; }

MOCK_PORT=$(free_port)
SLOW_PORT=$(free_port)
"$WORK/mock_remote" "$MOCK_PORT" 0 & PIDS+=($!)
"$WORK/mock_remote" "$SLOW_PORT" 1000 & PIDS+=($!)

# Diagnostic lines stay on, as in production; they go to /dev/null here.
start_installed_server zv_bench_api ZV_ADMIN_PASSWORD=bench-pass-1
PIDS+=("$SERVER_PID")

FAST_API=$(add_custom_api zv_bench_api "$MOCK_PORT")
SLOW_API=$(add_custom_api zv_bench_api "$SLOW_PORT")
EXEC=$CUSTOM_API_ROUTE
body() { custom_api_body "$1"; }

# key=value figures of one loadgen run
field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$2"; }
# via <api> <connections> <first source address> [seconds]: each run through the server starts
# on source addresses of its own, since the limiter remembers an address for a minute.
via() {
    "$WORK/loadgen" --port "$PORT" --path "$EXEC" --method POST --body "$(body "$1")" \
        --first-address "$3" --expect '"code":200' --connections "$2" \
        --duration "${4:-$DURATION}" --warmup 1
}
direct() {
    "$WORK/loadgen" --port "$MOCK_PORT" --path "/weather?city=%E4%B8%8A%E6%B5%B7+%E6%B5%A6%E4%B8%9C" \
        --connections "$1" --duration "$DURATION" --warmup 1
}

echo "== warm-up" >&2
via "$FAST_API" 16 0 2 >/dev/null

declare -A R
for c in 1 64 256; do
    echo "== $c connections" >&2
    R[direct$c]=$(direct "$c")
    R[via$c]=$(via "$FAST_API" "$c" "$((c * 100 + 5000))")
    echo "direct: ${R[direct$c]}" >&2
    echo "server: ${R[via$c]}" >&2
done

echo "== 1000 concurrent calls, remote answers after 1 s" >&2
"$WORK/loadgen" --port "$PORT" --path "$EXEC" --method POST --body "$(body "$SLOW_API")" \
    --first-address 40000 \
    --expect '"code":200' --connections 1000 --duration 10 --warmup 2 >"$WORK/slow.out" &
GEN=$!
PEAK=0
while kill -0 "$GEN" 2>/dev/null; do
    now=$(rss_kib "$SERVER_PID" VmRSS)
    (( now > PEAK )) && PEAK=$now
    sleep 0.2
done
wait "$GEN"
SLOW=$(cat "$WORK/slow.out")
echo "server: $SLOW" >&2

added() { awk -v a="$(field p50_ms "$1")" -v b="$(field p50_ms "$2")" 'BEGIN { printf "%.3f", a - b }'; }
cat <<EOF

custom API execution ($DURATION s per run, after 1 s warm-up; closed loop, keep-alive)
connections  direct to mock (rps / p50 ms / p99 ms)   through the server (rps / p50 ms / p99 ms)   non-200 or failed
$(for c in 1 64 256; do
    printf '%-12s %8s / %7s / %7s                  %8s / %7s / %7s                   %s\n' "$c" \
        "$(field rps "${R[direct$c]}")" "$(field p50_ms "${R[direct$c]}")" "$(field p99_ms "${R[direct$c]}")" \
        "$(field rps "${R[via$c]}")" "$(field p50_ms "${R[via$c]}")" "$(field p99_ms "${R[via$c]}")" \
        "$(( $(field non200 "${R[via$c]}") + $(field bad "${R[via$c]}") + $(field errors "${R[via$c]}") ))"
done)
added latency per request, median at 1 connection: $(added "${R[via1]}" "${R[direct1]}") ms

1000 concurrent calls, remote answers after 1 s (10 s):
  $(field rps "$SLOW") answers/s, p50 $(field p50_ms "$SLOW") ms, p99 $(field p99_ms "$SLOW") ms, non-200 $(field non200 "$SLOW"), failed $(( $(field bad "$SLOW") + $(field errors "$SLOW") ))
  server resident memory: peak sampled ${PEAK} KiB, high-water mark $(rss_kib "$SERVER_PID" VmHWM) KiB
load average: $(cut -d' ' -f1-3 /proc/loadavg)
EOF
