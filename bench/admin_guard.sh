#!/usr/bin/env bash
# An administrator route behind the token guard (token check, blacklist read in Redis, the
# database read) under wrk at 64 and 256 connections, beside a raw client loop (hiredis and
# Connector/C, no HTTP) doing the same reads on as many threads. Private MariaDB and Redis.
#
#   bench/admin_guard.sh          (after scripts/build; ZV_BINARY overrides build/vo-ded-ide)
#   DURATION=10 ROUTE=/zv/api/admin/admin/info bench/admin_guard.sh
set -euo pipefail
SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
cd "$SOURCE_DIR"
if [[ -z ${ZV_TEST_MYSQL_PORT:-} ]]; then exec scripts/with-servers "$0" "$@"; fi

BINARY=${ZV_BINARY:-$SOURCE_DIR/build/vo-ded-ide}
DURATION=${DURATION:-10}
ROUTE=${ROUTE:-/zv/api/admin/admin/info}
PASSWORD=bench-admin-pass
for tool in wrk curl python3 mariadb; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[[ -x $BINARY ]] || { echo "missing binary: $BINARY (build it first)" >&2; exit 1; }

WORK=$(mktemp -d /tmp/zv-bench-XXXXXX)
SERVER_PID=""
cleanup() {
    [[ -n $SERVER_PID ]] && { kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; }
    rm -rf "$WORK"
}
trap cleanup EXIT
trap "exit 130" INT TERM

RAW=$WORK/admin_guard_raw
g++ -std=c++20 -O2 -I. bench/admin_guard_raw.cpp \
    $(pkg-config --cflags --libs libmariadb hiredis) -pthread -o "$RAW"

. bench/installed_server.sh
start_installed_server zv_bench ZV_DIAGNOSTICS=0 ZV_ADMIN_PASSWORD="$PASSWORD"
TOKEN=$(admin_token "$PASSWORD")
check() {
    curl -fs -H "Authorization: Bearer $TOKEN" "$URL$ROUTE" |
        python3 -c 'import json,sys; b=json.load(sys.stdin); assert b["code"]==200, b'
}
check
KEY=vo-ded-ide_${PORT}_jwt_black_list:$(printf %s "$TOKEN" | md5sum | cut -d' ' -f1)

run_wrk() {
    wrk -t2 -c"$1" -d"${DURATION}s" --latency -H "Authorization: Bearer $TOKEN" "$URL$ROUTE" \
        >"$WORK/wrk.out"
    awk '/Requests\/sec:/ { rps = $2 } /^ +99%/ { p99 = $2 }
         /Socket errors|Non-2xx/ { err = err $0 ";" }
         END { printf "%s %s %s\n", rps, p99, (err == "" ? "none" : err) }' "$WORK/wrk.out"
}
raw() {  # threads, with redis (1/0): requests per second
    "$RAW" "$ZV_TEST_MYSQL_PORT" zv_bench "$ZV_TEST_REDIS_PORT" "$KEY" 1 "$1" "$DURATION" "$2" |
        cut -d' ' -f1
}

wrk -t2 -c16 -d2s -H "Authorization: Bearer $TOKEN" "$URL$ROUTE" >/dev/null
echo "route $ROUTE, ${DURATION}s per run, load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-6s %12s %9s %14s %14s %8s %8s\n' conns "route req/s" "p99" "raw+redis/s" "raw db/s" \
    "ratio" "ratio db"
for c in 64 256; do
    read -r RPS P99 ERR < <(run_wrk "$c")
    RAW_REDIS=$(raw "$c" 1)
    RAW_DB=$(raw "$c" 0)
    printf '%-6s %12s %9s %14s %14s %8.2f %8.2f  errors: %s\n' "$c" "$RPS" "$P99" "$RAW_REDIS" \
        "$RAW_DB" "$(awk -v a="$RPS" -v b="$RAW_REDIS" 'BEGIN { print a / b }')" \
        "$(awk -v a="$RPS" -v b="$RAW_DB" 'BEGIN { print a / b }')" "$ERR"
done
check
