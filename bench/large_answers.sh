#!/usr/bin/env bash
# Custom API calls whose remote answers are large, next to the same server's /zv/info: 50
# connections each making LARGE_CALLS calls (1) to a remote answering 8 MB (a flat list of small
# numbers under a short title the reply shows) while one connection asks /zv/info over and over;
# then the usual 1 KB answer at 64 connections for DURATION seconds. Prints the server's CPU per call, its peak resident memory and /zv/info's
# latency. With ZV_REFERENCE_BINARY (another build, an earlier commit's say), the same runs go to
# it first, in the same run, and the last column gives this build's figure over the reference's.
#
#   bench/large_answers.sh                 (ZV_BINARY overrides build/vo-ded-ide)
#   ZV_REFERENCE_BINARY=/path/to/old/vo-ded-ide DURATION=10 bench/large_answers.sh
# Run it under the shared lock: flock /tmp/zv-heavy.lock bench/large_answers.sh
set -euo pipefail

SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
CURRENT=${ZV_BINARY:-$SOURCE_DIR/build/vo-ded-ide}
REFERENCE=${ZV_REFERENCE_BINARY:-}
DURATION=${DURATION:-10}
LARGE_CALLS=${LARGE_CALLS:-1}
[[ -x $CURRENT ]] || { echo "missing binary: $CURRENT (build it first)" >&2; exit 1; }
[[ -z $REFERENCE || -x $REFERENCE ]] || { echo "missing reference: $REFERENCE" >&2; exit 1; }
if [[ -z ${ZV_TEST_MYSQL_PORT:-} ]]; then
    exec "$SOURCE_DIR/scripts/with-servers" "$0" "$@"
fi

TOP=$(mktemp -d /tmp/zv-bench-large-XXXXXX)
PIDS=()
cleanup() {
    local pid
    for pid in "${PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$TOP"
}
trap cleanup EXIT
trap "exit 130" INT TERM

g++ -std=c++20 -O2 "$SOURCE_DIR/bench/loadgen.cpp" -o "$TOP/loadgen"
g++ -std=c++20 -O2 "$SOURCE_DIR/bench/mock_remote.cpp" -o "$TOP/mock_remote" -pthread

# The answers: {"data":{"title":"晴","list":[...]}}, the list of numbers growing to the size.
python3 - "$TOP" <<'PY'
import sys
top = sys.argv[1]
def answer(size, item):
    head, tail, items = '{"data":{"title":"晴","list":[', ']}}', []
    total = len(head.encode()) + len(tail)
    i = 0
    while total < size:
        text = item(i)
        items.append(text)
        total += len(text) + 1
        i += 1
    return head + ",".join(items) + tail
open(f"{top}/large.json", "w").write(answer(8 << 20, lambda i: str(i % 100)))
open(f"{top}/small.json", "w").write(answer(1000, lambda i: '{"name":"item%d","v":%d}' % (i, i % 100)))
PY

# probe.py <port> <stop file>: GET /zv/info every 10 ms over one kept-alive connection until the
# file exists.
cat >"$TOP/probe.py" <<'PY'
import http.client, os, sys, time
port, stop = int(sys.argv[1]), sys.argv[2]
conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
times = []
while not os.path.exists(stop):
    t0 = time.monotonic()
    conn.request("GET", "/zv/info")
    conn.getresponse().read()
    times.append((time.monotonic() - t0) * 1000)
    time.sleep(max(0.0, 0.01 - (time.monotonic() - t0)))
times.sort()
pick = lambda q: times[min(len(times) - 1, int(q * len(times)))] if times else 0
print("requests=%d p50_ms=%.3f p99_ms=%.3f max_ms=%.1f" % (len(times), pick(0.5), pick(0.99), times[-1] if times else 0))
PY

# free_port, start_installed_server (which starts $BINARY in $WORK), custom_api_body
. "$SOURCE_DIR/bench/installed_server.sh"
LARGE_PORT=$(free_port)
SMALL_PORT=$(free_port)
"$TOP/mock_remote" "$LARGE_PORT" 0 "$TOP/large.json" & PIDS+=($!)
"$TOP/mock_remote" "$SMALL_PORT" 0 "$TOP/small.json" & PIDS+=($!)

# add_api <database> <remote port>: a custom API whose reply shows the title and the list's
# first number; prints its id.
add_api() {
    mariadb --no-defaults -uroot -h127.0.0.1 -P"$ZV_TEST_MYSQL_PORT" -N "$1" -e "
        INSERT INTO my_bot_user_own_apis (command, matching_rule, url, \`desc\`,
           submit_button_text, methods, json_response, require_price, price, content, status)
         VALUES ('bench', 'ExactMatch', 'http://127.0.0.1:$2/answer', 'd', '提交', 'GET', '{}',
           0, 0, '天气：{{.data.title}} {{.data.list.0}}', 1);
         SELECT LAST_INSERT_ID();"
}

field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$2"; }
per_call_ms() { awk -v cpu="$1" -v n="$2" 'BEGIN { printf "%.2f", (n > 0 ? cpu * 1000 / n : 0) }'; }

declare -A F
# measure <label> <binary> <database>: the runs against one build; figures go to F[<label>.*].
measure() {
    local label=$1 binary=$2 database=$3
    WORK=$TOP/$label
    mkdir -p "$WORK"
    BINARY=$binary
    start_installed_server "$database" ZV_ADMIN_PASSWORD=bench-pass-1
    PIDS+=("$SERVER_PID")
    local large small
    large=$(add_api "$database" "$LARGE_PORT")
    small=$(add_api "$database" "$SMALL_PORT")

    echo "== $label: 50 calls at once, 8 MB answers, /zv/info alongside" >&2
    # Each of the 50 connections makes $LARGE_CALLS calls; /zv/info is asked every 10 ms on one
    # connection until they are done (paced, so that the probe itself costs the server little).
    python3 "$TOP/probe.py" "$PORT" "$WORK/calls.done" >"$WORK/info.out" &
    local probe=$!
    "$TOP/loadgen" --port "$PORT" --path "$CUSTOM_API_ROUTE" --method POST \
        --body "$(custom_api_body "$large")" --expect '"code":200' --first-address 1000 \
        --connections 50 --requests-per-conn "$LARGE_CALLS" --duration 3600 --warmup 0 --timeout 300 \
        --watch-pid "$SERVER_PID" >"$WORK/calls.out"
    touch "$WORK/calls.done"
    wait "$probe"
    local calls
    calls=$(cat "$WORK/calls.out")
    echo "calls: $calls" >&2
    F[$label.large_calls]=$(field requests "$calls")
    F[$label.large_seconds]=$(awk -v n="$(field requests "$calls")" -v r="$(field rps "$calls")" \
        'BEGIN { printf "%.1f", (r > 0 ? n / r : 0) }')
    F[$label.large_failed]=$(( $(field non200 "$calls") + $(field bad "$calls") + $(field errors "$calls") + $(field timeouts "$calls") ))
    F[$label.large_cpu_ms]=$(per_call_ms "$(field server_cpu_s "$calls")" "${F[$label.large_calls]}")
    F[$label.large_rss]=$(field peak_rss_kib "$calls" | awk '{ printf "%.0f", $1 / 1024 }')
    echo "info:  $(cat "$WORK/info.out")" >&2
    F[$label.info_n]=$(field requests "$(cat "$WORK/info.out")")
    F[$label.info_p50]=$(field p50_ms "$(cat "$WORK/info.out")")
    F[$label.info_p99]=$(field p99_ms "$(cat "$WORK/info.out")")
    F[$label.info_max]=$(field max_ms "$(cat "$WORK/info.out")")

    echo "== $label: 1 KB answers, 64 connections" >&2
    calls=$("$TOP/loadgen" --port "$PORT" --path "$CUSTOM_API_ROUTE" --method POST \
        --body "$(custom_api_body "$small")" --expect '"code":200' --first-address 20000 \
        --connections 64 --duration "$DURATION" --warmup 1 --watch-pid "$SERVER_PID")
    echo "calls: $calls" >&2
    F[$label.small_rps]=$(field rps "$calls")
    F[$label.small_cpu_us]=$(awk -v cpu="$(field server_cpu_s "$calls")" -v n="$(field requests "$calls")" \
        'BEGIN { printf "%.0f", (n > 0 ? cpu * 1e6 / n : 0) }')
    F[$label.small_failed]=$(( $(field non200 "$calls") + $(field bad "$calls") + $(field errors "$calls") ))

    kill "$SERVER_PID"
    wait "$SERVER_PID" 2>/dev/null || true
}

LABELS=()
if [[ -n $REFERENCE ]]; then
    measure reference "$REFERENCE" zv_bench_large_ref
    LABELS+=(reference)
fi
measure current "$CURRENT" zv_bench_large
LABELS+=(current)

ratio() {
    [[ -n $REFERENCE ]] || return 0
    awk -v a="${F[current.$1]}" -v b="${F[reference.$1]}" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'
}
row() {
    local name=$1 key=$2 l
    printf '%-44s' "$name"
    for l in "${LABELS[@]}"; do printf ' %12s' "${F[$l.$key]}"; done
    printf ' %10s\n' "$(ratio "$key")"
}
{
    printf '\nlarge remote answers (%s s per run, after 1 s warm-up)\n' "$DURATION"
    printf '%-44s' ""
    for l in "${LABELS[@]}"; do printf ' %12s' "$l"; done
    [[ -n $REFERENCE ]] && printf ' %10s' "ratio"
    printf '\n'
    row "8 MB answers, 50 at once: calls" large_calls
    row "  failed" large_failed
    row "  seconds for them all" large_seconds
    row "  server CPU per call (ms)" large_cpu_ms
    row "  peak resident memory (MiB)" large_rss
    row "  /zv/info meanwhile: answers" info_n
    row "  /zv/info: p50 (ms)" info_p50
    row "  /zv/info: p99 (ms)" info_p99
    row "  /zv/info: slowest (ms)" info_max
    row "1 KB answers, 64 connections: answers/s" small_rps
    row "  server CPU per answer (us)" small_cpu_us
    row "  failed" small_failed
    printf 'load average: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
}
