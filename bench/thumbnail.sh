#!/usr/bin/env bash
# The image upload with its thumbnail: a 4000x3000 JPEG posted to /zv/api/admin/image_upload
# (token guard, multipart body to disk, copy onto the local disk, 600-pixel Q95 thumbnail, media
# row), beside vipsthumbnail making the same thumbnail of the same file. Medians of ROUNDS runs
# each; vipsthumbnail's start-up (the same command on a 1x1 JPEG) is printed too. Then 8 uploads
# at once, repeated, while the server's resident memory is sampled. Private MariaDB and Redis.
#
#   bench/thumbnail.sh          (after scripts/build; ZV_BINARY overrides build/vo-ded-ide)
#   ROUNDS=15 PARALLEL=8 bench/thumbnail.sh
set -euo pipefail
SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
cd "$SOURCE_DIR"
if [[ -z ${ZV_BENCH_LOCKED:-} ]]; then
    echo "waiting for /tmp/zv-heavy.lock (held while measuring)" >&2
    ZV_BENCH_LOCKED=1 exec flock -o /tmp/zv-heavy.lock "$0" "$@"
fi
if [[ -z ${ZV_TEST_MYSQL_PORT:-} ]]; then exec scripts/with-servers "$0" "$@"; fi

BINARY=${ZV_BINARY:-$SOURCE_DIR/build/vo-ded-ide}
ROUNDS=${ROUNDS:-9}
PARALLEL=${PARALLEL:-8}
WAVES=${WAVES:-3}
PASSWORD=bench-admin-pass
PY=/usr/bin/python3
for tool in curl mariadb vipsthumbnail $PY; do
    command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/deps --tools installs it)" >&2; exit 1; }
done
[[ -x $BINARY ]] || { echo "missing binary: $BINARY (build it first)" >&2; exit 1; }

WORK=$(mktemp -d /tmp/zv-bench-XXXXXX)
SERVER_PID=""
cleanup() {
    local rc=$?
    [[ -n $SERVER_PID ]] && { kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; }
    [[ $rc -eq 0 || ! -s $WORK/server.err ]] || { echo "server's standard error:" >&2; tail -20 "$WORK/server.err" >&2; }
    rm -rf "$WORK"
}
trap cleanup EXIT
trap "exit 130" INT TERM

# A photograph-like picture: smooth colour fields with grain, about 3 MB at quality 90.
$PY - "$WORK/photo.jpg" "$WORK/dot.jpg" <<'PY'
import random, sys
from PIL import Image, ImageFilter
w, h = 4000, 3000
small = Image.frombytes("RGB", (40, 30), random.Random(7).randbytes(40 * 30 * 3))
base = small.resize((w, h), Image.BICUBIC)
grain = Image.frombytes("L", (w, h), random.Random(8).randbytes(w * h)).filter(
    ImageFilter.GaussianBlur(0.8))
Image.merge("RGB", [Image.blend(c, grain, 0.25) for c in base.split()]).save(sys.argv[1], quality=90)
Image.new("RGB", (1, 1)).save(sys.argv[2])
PY

. bench/installed_server.sh
start_installed_server zv_bench ZV_DIAGNOSTICS=0 ZV_ADMIN_PASSWORD="$PASSWORD"
TOKEN=$(admin_token "$PASSWORD")

upload() {  # prints the seconds the upload took; fails unless it answered a media id
    curl -fs -o "$WORK/answer.$1" -w '%{time_total}\n' -H "Authorization: Bearer $TOKEN" \
        -F business=bench -F "image=@$WORK/photo.jpg;type=image/jpeg" "$URL/zv/api/admin/image_upload"
    grep -q '"code":200' "$WORK/answer.$1" || { cat "$WORK/answer.$1" >&2; return 1; }
}
vips_once() {  # seconds of one vipsthumbnail run on $1
    local t0 t1
    t0=$(date +%s.%N)
    vipsthumbnail "$1" --size 600x -o "$WORK/vips-thumb.jpg[Q=95]"
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f\n", b - a }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

upload warm >/dev/null
vips_once "$WORK/photo.jpg" >/dev/null
: >"$WORK/route" && : >"$WORK/vips" && : >"$WORK/start"
for i in $(seq "$ROUNDS"); do  # interleaved, so both meet the same machine
    upload "$i" >>"$WORK/route"
    vips_once "$WORK/photo.jpg" >>"$WORK/vips"
    vips_once "$WORK/dot.jpg" >>"$WORK/start"
done
ROUTE=$(median <"$WORK/route")
VIPS=$(median <"$WORK/vips")
START=$(median <"$WORK/start")
THUMBS=$(find "$DEPLOY/storage/app/public" -name '*-thumb.jpg' | wc -l)
THUMB_SIZE=$($PY -c "import sys; from PIL import Image; print('%dx%d' % Image.open(sys.argv[1]).size)" \
    "$(find "$DEPLOY/storage/app/public" -name '*-thumb.jpg' | head -1)")

# Resident memory while PARALLEL uploads run at once, WAVES times.
RSS_BEFORE=$(awk '/^VmRSS:/ { print $2 }' "/proc/$SERVER_PID/status")
: >"$WORK/rss"
(while kill -0 "$SERVER_PID" 2>/dev/null; do
    awk '/^VmRSS:/ { print $2 }' "/proc/$SERVER_PID/status" >>"$WORK/rss"; sleep 0.02
done) &
SAMPLER=$!
T0=$(date +%s.%N)
for wave in $(seq "$WAVES"); do
    UPLOADS=()
    for j in $(seq "$PARALLEL"); do upload "p$wave-$j" >/dev/null & UPLOADS+=($!); done
    # Only the uploads: a bare wait would also wait for the sampler and the server.
    wait "${UPLOADS[@]}"
done
T1=$(date +%s.%N)
kill "$SAMPLER" 2>/dev/null || true
RSS_PEAK=$(sort -n "$WORK/rss" | tail -1)

cat <<OUT
4000x3000 JPEG of $(stat -c %s "$WORK/photo.jpg") bytes, $ROUNDS rounds, load average before: $(cut -d' ' -f1-3 /proc/loadavg)
upload route (curl, whole request) median : $(awk -v v="$ROUTE" 'BEGIN { printf "%.1f ms", v * 1000 }')
vipsthumbnail --size 600x, Q95   median   : $(awk -v v="$VIPS" 'BEGIN { printf "%.1f ms", v * 1000 }') (of which start-up on a 1x1 JPEG: $(awk -v v="$START" 'BEGIN { printf "%.1f ms", v * 1000 }'))
ratio route / vipsthumbnail               : $(awk -v a="$ROUTE" -v b="$VIPS" 'BEGIN { printf "%.2f", a / b }')
ratio route / (vipsthumbnail - start-up)  : $(awk -v a="$ROUTE" -v b="$VIPS" -v s="$START" 'BEGIN { printf "%.2f", a / (b - s) }')
thumbnails written: $THUMBS, size $THUMB_SIZE
$PARALLEL uploads at once, $WAVES waves in $(awk -v a="$T0" -v b="$T1" 'BEGIN { printf "%.2f s", b - a }'): server RSS $((RSS_BEFORE / 1024)) MiB before, $((RSS_PEAK / 1024)) MiB at the peak
OUT
