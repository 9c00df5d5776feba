#!/usr/bin/env bash
# Serves one 10 KB file from our server and from nginx in the same run and compares them with
# wrk; also measures /zv/info beside a minimal Boost.Beast server (bench/beast_ceiling.cpp, the
# frame's ceiling). With BASELINE_BINARY (another build of the server, e.g. an older main) the
# same runs are made against it too, for a before/after in one run. Everything listens on
# loopback only and stops by itself.
#
#   bench/static_vs_nginx.sh            (ZV_BINARY overrides build/vo-ded-ide)
#   DURATION=5s ROUNDS=3 CONNECTIONS=256 THREADS=2 WORKERS=2 BASELINE_BINARY=... \
#       bench/static_vs_nginx.sh
set -euo pipefail

SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
BINARY=${ZV_BINARY:-$SOURCE_DIR/build/vo-ded-ide}
DURATION=${DURATION:-5s}
ROUNDS=${ROUNDS:-3}
CONNECTIONS=${CONNECTIONS:-256}
THREADS=${THREADS:-2}
WORKERS=${WORKERS:-2}  # nginx workers: the same as our server's I/O threads on 2 cores
FILE=bench-10k.txt

BASELINE_BINARY=${BASELINE_BINARY:-}

for tool in wrk nginx python3 curl g++; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[[ -x $BINARY ]] || { echo "missing binary: $BINARY (build it first)" >&2; exit 1; }
# The machine is shared: wait for running builds and tests and keep new ones out while measuring.
if [[ -z ${ZV_BENCH_LOCKED:-} ]]; then
    echo "waiting for /tmp/zv-heavy.lock (held while measuring)" >&2
    ZV_BENCH_LOCKED=1 exec flock /tmp/zv-heavy.lock "$0" "$@"
fi

WORK=$(mktemp -d /tmp/zv-bench-XXXXXX)
OURS_PID=""
NGINX_PID=""
CEILING_PID=""
BASE_PID=""
cleanup() {
    local pid
    for pid in $OURS_PID $NGINX_PID $CEILING_PID $BASE_PID; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$WORK"
}
trap cleanup EXIT
trap "exit 130" INT TERM

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

wait_port() {
    for _ in $(seq 100); do
        curl -fs -o /dev/null "http://127.0.0.1:$1$2" && return 0
        sleep 0.1
    done
    echo "nothing answers on port $1" >&2
    return 1
}

# CPU seconds (user + system) used so far by a process and its threads.
cpu_seconds() {
    awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15) / hz }' "/proc/$1/stat"
}

# CPU seconds of nginx's workers (children of the master).
nginx_cpu_seconds() {
    local total=0 pid
    for pid in $(pgrep -P "$NGINX_PID"); do
        total=$(awk -v a="$total" -v b="$(cpu_seconds "$pid")" 'BEGIN { printf "%.2f", a + b }')
    done
    echo "$total"
}

# Resident memory in MiB of a process, or of several summed.
rss_mib() {
    local total=0 pid
    for pid in "$@"; do
        total=$((total + $(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")))
    done
    awk -v kb="$total" 'BEGIN { printf "%.1f", kb / 1024 }'
}

# A deployment copy with the test file and a server of ours in it on a free port, quiet on
# stdout. Sets PORT and PID.
start_ours() {
    local binary=$1 deploy=$2
    mkdir -p "$deploy/config"
    cp -r "$SOURCE_DIR/storage" "$deploy/storage"
    rm -rf "$deploy/storage/logs"
    cp "$WORK/$FILE" "$deploy/storage/web/frontend/$FILE"
    PORT=$(free_port)
    printf 'zv_app:\n    port: %s\n' "$PORT" >"$deploy/config/config.yaml"
    (cd "$deploy" && exec env ZV_DIAGNOSTICS=0 "$binary" >/dev/null 2>"$deploy.err") &
    PID=$!
}

head -c 7680 /dev/urandom | base64 -w 76 | head -c 10240 >"$WORK/$FILE"
DEPLOY=$WORK/deploy
start_ours "$BINARY" "$DEPLOY"
OURS_PORT=$PORT
OURS_PID=$PID
if [[ -n $BASELINE_BINARY ]]; then
    start_ours "$BASELINE_BINARY" "$WORK/baseline"
    BASE_PORT=$PORT
    BASE_PID=$PID
fi

# The ceiling: a minimal Beast server with as many event loops as our I/O threads.
g++ -std=c++20 -O2 "$SOURCE_DIR/bench/beast_ceiling.cpp" -o "$WORK/beast_ceiling" -pthread
CEILING_PORT=$(free_port)
"$WORK/beast_ceiling" "$CEILING_PORT" "$(nproc)" &
CEILING_PID=$!

# nginx with its own prefix, pid file and error log.
NGINX_PORT=$(free_port)
mkdir -p "$WORK/nginx/logs"
cat >"$WORK/nginx/nginx.conf" <<EOF
worker_processes $WORKERS;
daemon off;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/logs/error.log warn;
$( [[ $(id -u) == 0 ]] && echo "user root;" )
events { worker_connections 4096; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    keepalive_requests 1000000;
    default_type text/plain;
    client_body_temp_path $WORK/nginx/body;
    proxy_temp_path $WORK/nginx/proxy;
    fastcgi_temp_path $WORK/nginx/fastcgi;
    uwsgi_temp_path $WORK/nginx/uwsgi;
    scgi_temp_path $WORK/nginx/scgi;
    server {
        listen 127.0.0.1:$NGINX_PORT;
        root $DEPLOY/storage/web/frontend;
        location /frontend/ { alias $DEPLOY/storage/web/frontend/; }
    }
}
EOF
nginx -p "$WORK/nginx" -e "$WORK/nginx/logs/error.log" -c "$WORK/nginx/nginx.conf" &
NGINX_PID=$!

wait_port "$OURS_PORT" /zv/info
wait_port "$NGINX_PORT" "/frontend/$FILE"
wait_port "$CEILING_PORT" /zv/info
[[ -z $BASELINE_BINARY ]] || wait_port "$BASE_PORT" /zv/info
cmp <(curl -fs "http://127.0.0.1:$OURS_PORT/frontend/$FILE") \
    <(curl -fs "http://127.0.0.1:$NGINX_PORT/frontend/$FILE")

# One wrk run of a target, appended to its results as "<requests/s> <p99 in ms> <errors>".
run_wrk() {
    local name=$1 url=$2
    wrk -t"$THREADS" -c"$CONNECTIONS" -d"$DURATION" --latency "$url" >"$WORK/$name.wrk"
    cat "$WORK/$name.wrk" >&2
    awk '
        function ms(t) {
            if (t ~ /us$/) return t / 1000
            if (t ~ /ms$/) return t + 0
            if (t ~ /s$/) return t * 1000
            return t
        }
        /Requests\/sec:/ { rps = $2 }
        /^ +99%/ { p99 = ms($2) }
        /Socket errors|Non-2xx/ { errors = 1 }
        END { printf "%s %.2f %d\n", rps, p99, errors }
    ' "$WORK/$name.wrk" >>"$WORK/$name.runs"
}

# "<median requests/s> <median p99 ms> <runs with errors>" of a target's runs.
median() {
    local runs=$WORK/$1.runs
    printf '%s %s %s\n' \
        "$(sort -n -k1,1 "$runs" | awk '{ r[NR] = $1 } END { print r[int((NR + 1) / 2)] }')" \
        "$(sort -n -k2,2 "$runs" | awk '{ p[NR] = $2 } END { print p[int((NR + 1) / 2)] }')" \
        "$(awk '{ e += $3 } END { print e + 0 }' "$runs")"
}

ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'
}

# Targets measured in turn, round after round, so that the machine's drift hits them alike.
TARGETS=("info http://127.0.0.1:$OURS_PORT/zv/info"
         "ceiling http://127.0.0.1:$CEILING_PORT/zv/info"
         "ours http://127.0.0.1:$OURS_PORT/frontend/$FILE"
         "nginx http://127.0.0.1:$NGINX_PORT/frontend/$FILE")
if [[ -n $BASELINE_BINARY ]]; then
    TARGETS+=("base-info http://127.0.0.1:$BASE_PORT/zv/info"
              "base-file http://127.0.0.1:$BASE_PORT/frontend/$FILE")
fi

echo "== warm-up" >&2
for target in "${TARGETS[@]}"; do
    wrk -t1 -c16 -d2s "${target#* }" >/dev/null
done

OURS_CPU=0
NGINX_CPU=0
for round in $(seq "$ROUNDS"); do
    for target in "${TARGETS[@]}"; do
        name=${target%% *}
        echo "== round $round: $name" >&2
        ours0=$(cpu_seconds "$OURS_PID")
        nginx0=$(nginx_cpu_seconds)
        run_wrk "$name" "${target#* }"
        if [[ $name == ours ]]; then
            OURS_CPU=$(awk -v t="$OURS_CPU" -v a="$ours0" -v b="$(cpu_seconds "$OURS_PID")" \
                'BEGIN { printf "%.2f", t + b - a }')
        elif [[ $name == nginx ]]; then
            NGINX_CPU=$(awk -v t="$NGINX_CPU" -v a="$nginx0" -v b="$(nginx_cpu_seconds)" \
                'BEGIN { printf "%.2f", t + b - a }')
        fi
    done
done

read -r INFO_RPS INFO_P99 INFO_ERR < <(median info)
read -r CEIL_RPS CEIL_P99 CEIL_ERR < <(median ceiling)
read -r OURS_RPS OURS_P99 OURS_ERR < <(median ours)
read -r NGINX_RPS NGINX_P99 NGINX_ERR < <(median nginx)
BASE_LINES=""
if [[ -n $BASELINE_BINARY ]]; then
    read -r BI_RPS BI_P99 BI_ERR < <(median base-info)
    read -r BF_RPS BF_P99 BF_ERR < <(median base-file)
    BASE_LINES="baseline /zv/info       : $BI_RPS req/s, p99 ${BI_P99}ms (runs with errors: $BI_ERR)
baseline /frontend/$FILE : $BF_RPS req/s, p99 ${BF_P99}ms (runs with errors: $BF_ERR)
ratio ours/baseline     : /zv/info $(ratio "$INFO_RPS" "$BI_RPS"), file $(ratio "$OURS_RPS" "$BF_RPS")"
fi

OURS_RSS=$(rss_mib "$OURS_PID")
NGINX_RSS=$(rss_mib "$NGINX_PID" $(pgrep -P "$NGINX_PID"))
LOAD=$(cut -d' ' -f1-3 /proc/loadavg)
cat <<REPORT

wrk -t$THREADS -c$CONNECTIONS -d$DURATION, $ROUNDS rounds (medians), 10 KB file, nginx workers: $WORKERS
ours  /zv/info          : $INFO_RPS req/s, p99 ${INFO_P99}ms (runs with errors: $INFO_ERR)
Beast ceiling /zv/info  : $CEIL_RPS req/s, p99 ${CEIL_P99}ms (runs with errors: $CEIL_ERR)
ratio ours/ceiling      : $(ratio "$INFO_RPS" "$CEIL_RPS")
ours  /frontend/$FILE : $OURS_RPS req/s, p99 ${OURS_P99}ms, CPU ${OURS_CPU}s (runs with errors: $OURS_ERR)
nginx /frontend/$FILE : $NGINX_RPS req/s, p99 ${NGINX_P99}ms, CPU ${NGINX_CPU}s (runs with errors: $NGINX_ERR)
ratio ours/nginx (file) : $(ratio "$OURS_RPS" "$NGINX_RPS")
${BASE_LINES}
resident memory after the runs: ours ${OURS_RSS} MiB, nginx ${NGINX_RSS} MiB (master and workers)
CPU seconds are those of the server processes over all their file runs; load average: $LOAD
REPORT
