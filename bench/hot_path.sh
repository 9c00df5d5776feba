#!/usr/bin/env bash
# The bot's hot path, before and after in one run: custom API calls against a local remote (256
# connections, 1 connection beside the remote measured directly, 1,000 calls to a remote that
# answers after one second), the command listing (10 commands of 3 buttons) and the bot
# profile, /zv/info and a 10 KB static file. The server under test and, with BASELINE_BINARY,
# a second build are measured in the same rounds, interleaved, and the medians are compared.
# The server's CPU per answer is its /proc/<pid>/stat time over the measured window divided by
# the answers in it; the load generator's own CPU is shown beside it, since on two cores they
# share the machine. Everything listens on loopback and stops by itself.
#
#   bench/hot_path.sh                     (ZV_BINARY overrides build/vo-ded-ide)
#   BASELINE_BINARY=/work/bin/vo-ded-ide-before PROFILE=1 bench/hot_path.sh
#   DURATION=5 ROUNDS=3 SLICES=5 SLOW_DURATION=10 bench/hot_path.sh
#   ONLY="api256 commands" PROFILE=1 ROUNDS=1 bench/hot_path.sh   (a few cases; each profiled)
# PROFILE=1 adds a run of the 256-connection custom API case (or of each case in ONLY) per binary
# under perf record and prints the top of its profile; the data stays in PROFILE_DIR (default
# /tmp/zv-hot-path-perf).
set -euo pipefail

SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
BINARY=${ZV_BINARY:-$SOURCE_DIR/build/vo-ded-ide}
BASELINE_BINARY=${BASELINE_BINARY:-}
DURATION=${DURATION:-5}
ROUNDS=${ROUNDS:-3}
SLOW_DURATION=${SLOW_DURATION:-10}
SLICES=${SLICES:-5}  # 1-second slices per round of the one-connection case
PROFILE=${PROFILE:-0}
PROFILE_DIR=${PROFILE_DIR:-/tmp/zv-hot-path-perf}
ONLY=${ONLY:-}

for tool in g++ curl python3 mariadb; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[[ $PROFILE != 1 ]] || command -v perf >/dev/null || { echo "missing: perf (scripts/deps --tools)" >&2; exit 1; }
for b in "$BINARY" $BASELINE_BINARY; do
    [[ -x $b ]] || { echo "missing binary: $b (build it first)" >&2; exit 1; }
done
# The machine is shared: wait for running builds and tests and keep new ones out while measuring.
if [[ -z ${ZV_BENCH_LOCKED:-} ]]; then
    echo "waiting for /tmp/zv-heavy.lock (held while measuring)" >&2
    ZV_BENCH_LOCKED=1 exec flock /tmp/zv-heavy.lock "$0" "$@"
fi
if [[ -z ${ZV_TEST_MYSQL_PORT:-} ]]; then
    exec "$SOURCE_DIR/scripts/with-servers" "$0" "$@"
fi

WORK=$(mktemp -d /tmp/zv-bench-hot-XXXXXX)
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
FAST_PORT=$(free_port)
SLOW_PORT=$(free_port)
"$WORK/mock_remote" "$FAST_PORT" 0 & PIDS+=($!)
"$WORK/mock_remote" "$SLOW_PORT" 1000 & PIDS+=($!)

FILE=bench-10k.txt
head -c 7680 /dev/urandom | base64 -w 76 | head -c 10240 >"$WORK/$FILE"

# Each target: its own database, deployment and server, with the same data.
declare -A TPORT TPID FAST_API SLOW_API IDLE_THREADS
TARGETS=(ours)
[[ -z $BASELINE_BINARY ]] || TARGETS+=(baseline)
start_target() {
    local name=$1 binary=$2
    mkdir -p "$WORK/$name"
    # Diagnostic lines stay on, as in production.
    BINARY=$binary WORK=$WORK/$name start_installed_server "zv_hot_$name" \
        ZV_ADMIN_PASSWORD=bench-pass-1
    PIDS+=("$SERVER_PID")
    TPORT[$name]=$PORT
    TPID[$name]=$SERVER_PID
    cp "$WORK/$FILE" "$DEPLOY/storage/web/frontend/$FILE"
    FAST_API[$name]=$(add_custom_api "zv_hot_$name" "$FAST_PORT")
    SLOW_API[$name]=$(add_custom_api "zv_hot_$name" "$SLOW_PORT")
    set_bot_commands "zv_hot_$name" 10 3
    IDLE_THREADS[$name]=$(awk '/^Threads:/ { print $2 }' "/proc/$SERVER_PID/status")
}
start_target ours "$BINARY"
[[ -z $BASELINE_BINARY ]] || start_target baseline "$BASELINE_BINARY"

# Cases: name|connections|method|path|body ({api} and {slow} stand for the target's APIs)|
# expected text|requests per source address|seconds|warm-up seconds. The users' routes allow 600
# requests a minute per address; the others keep their connections.
CASES=(
    "api256|256|POST|$CUSTOM_API_ROUTE|{api}|\"code\":200|500|$DURATION|1"
    "api1|1|POST|$CUSTOM_API_ROUTE|{api}|\"code\":200|500|1|0.2"
    "slow1000|1000|POST|$CUSTOM_API_ROUTE|{slow}|\"code\":200|500|$SLOW_DURATION|2"
    "commands|256|GET|/zv/api/user/my_bot/get_my_bot_commands||\"code\":200|500|$DURATION|1"
    "profile|256|GET|/zv/api/user/my_bot/get_bot_profile||\"code\":200|500|$DURATION|1"
    "info|256|GET|/zv/info||\"code\":200|1000000|$DURATION|1"
    "static|256|GET|/frontend/$FILE|||1000000|$DURATION|1"
)
if [[ -n $ONLY ]]; then
    kept=()
    for c in "${CASES[@]}"; do [[ " $ONLY " != *" ${c%%|*} "* ]] || kept+=("$c"); done
    CASES=("${kept[@]}")
fi

# Each run through a server starts on source addresses no earlier run used, since the limiter
# remembers an address for a minute.
NEXT_ADDRESS=0
field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$2"; }
# run_case <target> <case line> [loadgen options overriding the case's]: loadgen's figures into
# $WORK/last.out (not through a subshell, which would lose NEXT_ADDRESS).
run_case() {
    local target=$1 name conns method path body expect per duration warmup
    IFS='|' read -r name conns method path body expect per duration warmup <<<"$2"
    shift 2
    body=${body//\{api\}/$(custom_api_body "${FAST_API[$target]}")}
    body=${body//\{slow\}/$(custom_api_body "${SLOW_API[$target]}")}
    "$WORK/loadgen" --port "${TPORT[$target]}" --method "$method" --path "$path" \
        ${body:+--body "$body"} ${expect:+--expect "$expect"} --connections "$conns" \
        --per-address "$per" --duration "$duration" --warmup "$warmup" \
        --first-address "$NEXT_ADDRESS" --watch-pid "${TPID[$target]}" "$@" >"$WORK/last.out"
    NEXT_ADDRESS=$(field next_address "$(cat "$WORK/last.out")")
}
direct1() {
    "$WORK/loadgen" --port "$FAST_PORT" --path "/weather?city=%E4%B8%8A%E6%B5%B7+%E6%B5%A6%E4%B8%9C" \
        --connections 1 --duration 1 --warmup 0.2
}
failures() {
    echo $(( $(field errors "$1") + $(field timeouts "$1") + $(field non200 "$1") + $(field bad "$1") ))
}

# A short pass over every case: a warm-up, and a stop when any answer is wrong.
for target in "${TARGETS[@]}"; do
    for c in "${CASES[@]}"; do
        run_case "$target" "$c" --duration 2 --warmup 0
        # The answers still owed to the closed connections finish before the next case starts.
        sleep 1
        out=$(cat "$WORK/last.out")
        if (( $(failures "$out") != 0 )); then
            echo "$target ${c%%|*}: answers that failed: $out" >&2
            exit 1
        fi
    done
    echo "== $target: every case answers" >&2
done

# Figures per round, one line each: "<rps> <server µs/answer> <loadgen µs/answer> <p50 ms>
# <p99 ms> <peak RSS MB> <peak threads> <failed>".
figures() {
    awk -v r="$(field requests "$1")" -v rps="$(field rps "$1")" \
        -v s="$(field server_cpu_s "$1")" -v c="$(field client_cpu_s "$1")" \
        -v p50="$(field p50_ms "$1")" -v p99="$(field p99_ms "$1")" \
        -v rss="$(field peak_rss_kib "$1")" -v th="$(field peak_threads "$1")" \
        -v f="$(failures "$1")" \
        'BEGIN { printf "%s %.1f %.1f %s %s %.1f %s %s\n", rps, r ? s * 1e6 / r : 0,
                 r ? c * 1e6 / r : 0, p50, p99, rss / 1024, th, f }'
}

mkdir -p "$WORK/runs"
for round in $(seq "$ROUNDS"); do
    # Odd rounds take the targets in the other order, so drift falls on both alike.
    order=("${TARGETS[@]}")
    (( round % 2 == 0 )) && [[ ${#TARGETS[@]} == 2 ]] && order=("${TARGETS[1]}" "${TARGETS[0]}")
    for c in "${CASES[@]}"; do
        name=${c%%|*}
        # One connection is the most sensitive to the machine's other work: short slices of
        # the remote directly and of each target follow each other closely, and the added
        # latency is the median of each slice's difference.
        for slice in $(seq "$([[ $name == api1 ]] && echo "$SLICES" || echo 0)"); do
            out=$(direct1)
            echo "round $round.$slice remote direct: $out" >&2
            figures "$out" >>"$WORK/runs/direct.api1"
            for target in "${order[@]}"; do
                run_case "$target" "$c"
                out=$(cat "$WORK/last.out")
                echo "round $round.$slice $target $name: $out" >&2
                figures "$out" >>"$WORK/runs/$target.$name"
            done
        done
        [[ $name != api1 ]] || continue
        for target in "${order[@]}"; do
            run_case "$target" "$c"
            out=$(cat "$WORK/last.out")
            echo "round $round $target $name: $out" >&2
            figures "$out" >>"$WORK/runs/$target.$name"
        done
    done
done

# median <file> <column>
median() {
    [[ -s $1 ]] || { echo -; return; }
    awk -v k="$2" '{ print $k }' "$1" | sort -g |
        awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
sum() { [[ -s $1 ]] || { echo -; return; }; awk -v k="$2" '{ s += $k } END { print s + 0 }' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0 || a == "-") print "-"; else printf "%.2f", a / b }'; }
# added latency per round: through the server minus straight to the remote, at the median
added_ms() {
    [[ -s $WORK/runs/$1.api1 ]] || { echo -; return; }
    paste -d' ' "$WORK/runs/$1.api1" "$WORK/runs/direct.api1" |
        awk '{ printf "%.3f\n", $4 - $12 }' | sort -g |
        awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

declare -A M  # M[target.case.column]
for target in "${TARGETS[@]}"; do
    for c in "${CASES[@]}"; do
        name=${c%%|*}
        for col in 1 2 3 4 5 6 7; do M[$target.$name.$col]=$(median "$WORK/runs/$target.$name" "$col"); done
        M[$target.$name.failed]=$(sum "$WORK/runs/$target.$name" 8)
    done
    M[$target.added]=$(added_ms "$target")
done

row() {  # <label> <key suffix or "added"> <aim>
    local ours=${M[ours.$2]:--} base=-
    [[ -z $BASELINE_BINARY ]] || base=${M[baseline.$2]:--}
    printf '%-44s %11s %11s %7s   %s\n' "$1" "$ours" "$base" \
        "$([[ $base == - ]] && echo - || ratio "$ours" "$base")" "$3"
}
failed_row() {
    local name=$1 base=-
    [[ -z $BASELINE_BINARY ]] || base=${M[baseline.$name.failed]:--}
    printf '%-44s %11s %11s\n' "  answers failed (all rounds)" "${M[ours.$name.failed]:--}" "$base"
}

cat <<EOF

hot path: $ROUNDS rounds of ${DURATION} s per case (1 conn: $SLICES slices of 1 s; slow remote ${SLOW_DURATION} s), medians; nproc $(nproc); both with their default settings
ours: $BINARY (threads at rest ${IDLE_THREADS[ours]})
$([[ -z $BASELINE_BINARY ]] || echo "baseline: $BASELINE_BINARY (threads at rest ${IDLE_THREADS[baseline]})")

$(printf '%-44s %11s %11s %7s   %s' figure ours baseline ratio aim)
$(row "custom API, 256 conns: answers/s" api256.1 "≥ 1.5× baseline")
$(row "  server CPU per answer (µs)" api256.2 "≤ 1/2 of baseline")
$(row "  load generator CPU per answer (µs)" api256.3 "")
$(row "  p99 (ms)" api256.5 "")
$(failed_row api256)
$(row "custom API, 1 conn: p50 (ms)" api1.4 "")
$(printf '%-44s %11s' "  the remote directly: p50 (ms)" "$(median "$WORK/runs/direct.api1" 4)")
$(row "  added over the remote at the median (ms)" added "< 0.5 ms")
$(failed_row api1)
$(row "1,000 calls, remote after 1 s: answers/s" slow1000.1 "≥ 980/s")
$(row "  peak resident memory (MB)" slow1000.6 "≤ 50 MB")
$(row "  peak threads of the server" slow1000.7 "≤ 12")
$(row "  p99 (ms)" slow1000.5 "")
$(failed_row slow1000)
$(row "command listing (10×3), 256 conns: answers/s" commands.1 "≥ 1.5× baseline")
$(row "  server CPU per answer (µs)" commands.2 "≤ 1/2 of baseline")
$(row "  load generator CPU per answer (µs)" commands.3 "")
$(failed_row commands)
$(row "bot profile, 256 conns: answers/s" profile.1 "≥ 1.5× baseline")
$(row "  server CPU per answer (µs)" profile.2 "≤ 1/2 of baseline")
$(row "  load generator CPU per answer (µs)" profile.3 "")
$(failed_row profile)
$(row "/zv/info, 256 conns: answers/s" info.1 "no worse")
$(row "  server CPU per answer (µs)" info.2 "no worse")
$(row "  load generator CPU per answer (µs)" info.3 "")
$(failed_row info)
$(row "10 KB static file, 256 conns: answers/s" static.1 "no worse")
$(row "  server CPU per answer (µs)" static.2 "no worse")
$(row "  load generator CPU per answer (µs)" static.3 "")
$(failed_row static)
load average: $(cut -d' ' -f1-3 /proc/loadavg)
EOF

if [[ $PROFILE == 1 ]]; then
    # Virtual machines often have no hardware counters: sample on the CPU clock then.
    EVENT=()
    perf stat -e instructions true 2>&1 | grep -q "<not supported>" && EVENT=(-e cpu-clock)
    mkdir -p "$PROFILE_DIR"
    profiled=("${CASES[0]}")
    [[ -z $ONLY ]] || profiled=("${CASES[@]}")
    for c in "${profiled[@]}"; do
    for target in "${TARGETS[@]}"; do
        data=$PROFILE_DIR/$target.${c%%|*}.data
        # Recording starts once the warm-up second is over and stops with the window.
        run_case "$target" "$c" --warmup 2 &
        gen=$!
        NEXT_ADDRESS=$((NEXT_ADDRESS + 10000))
        sleep 2
        # The whole machine, then the server's share: following a thousand threads one by one
        # loses most samples.
        perf record -a -g "${EVENT[@]}" -o "$data" -- sleep "$DURATION" \
            2>"$WORK/perf.err" >/dev/null || { cat "$WORK/perf.err" >&2; exit 1; }
        wait "$gen"
        echo
        echo "perf ($target, ${EVENT[*]:-cycles}, ${c%%|*}, $(cut -d' ' -f2 "$WORK/last.out")), the server's samples:"
        # awk reads to the end (no early close of the pipe); long C++ names are cut.
        perf report -i "$data" --pid "${TPID[$target]}" --percentage relative --no-children \
            --sort symbol --stdio -g none 2>/dev/null | awk 'NF && !/^#/ && n++ < 25' |
            sed -E 's/ +- +- *$//; s/ +$//' | cut -c1-150
    done
    done
    echo "call graphs: perf report -i $PROFILE_DIR/<ours|baseline>.<case>.data --pid <server> --no-children"
fi
