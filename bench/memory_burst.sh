#!/usr/bin/env bash
# Does the memory a burst takes come back by itself? For each allocator setting, the installed
# server (its own database each time) is warmed up and left idle, then gets BURSTS bursts of
# CONCURRENCY requests at once, each a JSON body of about BODY_KB KB of small numbers (parsed into
# a tree many times its size, then refused), and is left idle again. Prints its resident memory
# idle, at the peak and IDLE_AFTER seconds after the last burst, per setting.
#
#   bench/memory_burst.sh            (ZV_BINARY overrides build/vo-ded-ide)
#   CONCURRENCY=64 BODY_KB=900 BURSTS=5 IDLE_AFTER=30 bench/memory_burst.sh
set -euo pipefail

SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
BINARY=${ZV_BINARY:-$SOURCE_DIR/build/vo-ded-ide}
CONCURRENCY=${CONCURRENCY:-64}
BODY_KB=${BODY_KB:-900}
BURSTS=${BURSTS:-5}
IDLE_AFTER=${IDLE_AFTER:-30}
LIB=/usr/lib/x86_64-linux-gnu
VARIANTS=(
    "glibc, trimmed every 10 s (ours)|"
    "glibc, never trimmed|ZV_MEMORY_TRIM_SECONDS=0"
    "jemalloc|LD_PRELOAD=$LIB/libjemalloc.so.2"
    "mimalloc|LD_PRELOAD=$LIB/libmimalloc.so.2"
)

for tool in curl python3 mariadb mariadbd redis-server redis-cli; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[[ -x $BINARY ]] || { echo "missing binary: $BINARY (build it first)" >&2; exit 1; }
if [[ -z ${ZV_BENCH_LOCKED:-} ]]; then
    echo "waiting for /tmp/zv-heavy.lock (held while measuring)" >&2
    ZV_BENCH_LOCKED=1 exec flock /tmp/zv-heavy.lock "$0" "$@"
fi

. "$SOURCE_DIR/scripts/lib/servers.sh"
BASE=$(mktemp -d /tmp/zv-memory-XXXXXX)
export ZV_TEST_MYSQL_PORT ZV_TEST_REDIS_PORT
ZV_TEST_MYSQL_PORT=$(free_port)
ZV_TEST_REDIS_PORT=$(free_port)
SERVER_PID=""
stop_server() {
    [[ -n $SERVER_PID ]] || return 0
    kill "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
    SERVER_PID=""
}
cleanup() {
    local rc=$?
    if ((rc != 0)) && [[ -n ${WORK:-} ]]; then
        echo "failed; the server's stderr and log tail:" >&2
        tail -n 20 "$WORK/server.err" "$WORK/deploy/storage/logs/app.log" >&2 2>/dev/null || true
    fi
    stop_server
    stop_mariadb "$BASE/mysql" "$ZV_TEST_MYSQL_PORT"
    stop_redis "$BASE/redis" "$ZV_TEST_REDIS_PORT"
    rm -rf "$BASE"
}
trap cleanup EXIT
trap "exit 130" INT TERM

start_mariadb "$BASE/mysql" "$ZV_TEST_MYSQL_PORT"
start_redis "$BASE/redis" "$ZV_TEST_REDIS_PORT"
. "$SOURCE_DIR/bench/installed_server.sh"

status_mb() { awk -v k="$1:" '$1 == k { printf "%.1f", $2 / 1024 }' "/proc/$SERVER_PID/status"; }

# burst <count>: that many requests at once, each from its own loopback address (the users'
# rate limit is per address), each body BODY_KB KB of a JSON list of small numbers.
burst() {
    python3 - "$PORT" "$1" "$BODY_KB" "$CUSTOM_API_ROUTE" <<'PY'
import http.client, sys, threading
port, count, kb, route = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
body = b'{"id":1,"first_param":"x","pad":[' + b"1," * (kb * 512 - 20) + b'1]}'
def send(i):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=120,
                                   source_address=(f"127.0.{1 + i // 250}.{1 + i % 250}", 0))
    c.request("POST", route, body, {"Content-Type": "application/json"})
    c.getresponse().read()
    c.close()
threads = [threading.Thread(target=send, args=(i,)) for i in range(count)]
for t in threads: t.start()
for t in threads: t.join()
PY
}

printf '%-34s %10s %10s %16s\n' "allocator" "idle MB" "peak MB" "${IDLE_AFTER} s after MB"
i=0
for variant in "${VARIANTS[@]}"; do
    name=${variant%%|*}
    read -r -a extra <<<"${variant#*|}"
    i=$((i + 1))
    WORK=$BASE/run$i
    mkdir -p "$WORK"
    # Listening on 127.0.0.1 only: the bursts' own sockets (other loopback addresses) may hold
    # the port picked for the next server.
    start_installed_server "zv_memory_$i" ZV_HTTP_LISTEN_ADDRESS=127.0.0.1 "${extra[@]}"
    burst 8 >/dev/null  # warm: pools, caches, the workers' first allocations
    sleep 12            # one trim period and more
    idle=$(status_mb VmRSS)
    for _ in $(seq "$BURSTS"); do burst "$CONCURRENCY"; done
    peak=$(status_mb VmHWM)
    sleep "$IDLE_AFTER"
    printf '%-34s %10s %10s %16s\n' "$name" "$idle" "$peak" "$(status_mb VmRSS)"
    stop_server
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
