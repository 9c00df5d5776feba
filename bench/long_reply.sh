#!/usr/bin/env bash
# The chat at phone width (360 px) with 100 KB replies without a blank, in four scripts (Latin,
# Arabic, Thai, Chinese): the time from sending to the reply laid out, and from a reload to the
# kept conversation laid out, medians of ROUNDS (3). With BASELINE_WEB set to a git revision,
# that revision's chat bundle is measured in the same run, on the same server, for a
# before/after.
#
#   bench/long_reply.sh                      (ZV_BINARY overrides build/vo-ded-ide)
#   BASELINE_WEB=main bench/long_reply.sh
# Run it under the shared lock: flock /tmp/zv-heavy.lock bench/long_reply.sh
set -euo pipefail

SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
BINARY=${ZV_BINARY:-$SOURCE_DIR/build/vo-ded-ide}
[[ -x $BINARY ]] || { echo "missing binary: $BINARY (build it first)" >&2; exit 1; }
[[ -d $SOURCE_DIR/web/node_modules/playwright-core ]] || { echo "run web/build first" >&2; exit 1; }
if [[ -z ${ZV_TEST_MYSQL_PORT:-} ]]; then
    exec "$SOURCE_DIR/scripts/with-servers" "$0" "$@"
fi

WORK=$(mktemp -d /tmp/zv-bench-long-XXXXXX)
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

. "$SOURCE_DIR/bench/installed_server.sh"
sql() { mariadb --no-defaults -uroot -h127.0.0.1 -P"$ZV_TEST_MYSQL_PORT" -N zv_bench_long -e "$1"; }

# The remote: one JSON file per script, each a word of about 100 KB.
mkdir -p "$WORK/remote"
python3 - "$WORK/remote" <<'PY'
import json, sys
words = {"latin": "x", "arabic": "ب", "thai": "ภาษาไทย", "chinese": "汉"}
for name, unit in words.items():
    word = unit * (100 * 1024 // len(unit.encode()))
    with open(f"{sys.argv[1]}/{name}.json", "w") as f:
        json.dump({"w": word}, f, ensure_ascii=False)
PY
REMOTE_PORT=$(free_port)
python3 -m http.server "$REMOTE_PORT" --bind 127.0.0.1 --directory "$WORK/remote" \
    >/dev/null 2>&1 & PIDS+=($!)

start_installed_server zv_bench_long
PIDS+=("$SERVER_PID")
COMMANDS=()
for name in latin arabic thai chinese; do
    sql "INSERT INTO my_bot_user_own_apis (command, matching_rule, url, \`desc\`,
           submit_button_text, methods, json_response, require_price, price, content, status)
         VALUES ('long-$name', 'ExactMatch', 'http://127.0.0.1:$REMOTE_PORT/$name.json', '',
           '提交', 'GET', 'Zelvar', 0, 0, '{{.w}}', 1)"
    COMMANDS+=("long-$name")
done
until curl -fs "http://127.0.0.1:$REMOTE_PORT/latin.json" >/dev/null; do sleep 0.1; done

echo "chat bundle of this tree ($(git -C "$SOURCE_DIR" rev-parse --short HEAD)):"
node "$SOURCE_DIR/bench/long_reply.mjs" "$URL" "${COMMANDS[@]}"
if [[ -n ${BASELINE_WEB:-} ]]; then
    # The same installation restarted on the other bundle (the server lists its files at start).
    kill "$SERVER_PID"
    wait "$SERVER_PID" 2>/dev/null || true
    rm -rf "$DEPLOY/storage/web/frontend"
    git -C "$SOURCE_DIR" archive "$BASELINE_WEB" storage/web/frontend | tar -x -C "$DEPLOY"
    (cd "$DEPLOY" && exec env ZV_AES_KEY=0123456789abcdef "$BINARY" >/dev/null 2>>"$WORK/server.err") &
    SERVER_PID=$!
    PIDS+=("$SERVER_PID")
    until curl -fs "$URL/" >/dev/null; do sleep 0.1; done
    echo "chat bundle of $BASELINE_WEB:"
    node "$SOURCE_DIR/bench/long_reply.mjs" "$URL" "${COMMANDS[@]}"
fi
