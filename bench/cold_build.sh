#!/usr/bin/env bash
# How long a cold build of the server and the unit tests takes (no compiler cache, -j of the
# cores), for the working tree and for a reference commit built beside it in the same run, one
# after the other. Prints wall and CPU seconds of each and the ratios; with HEADERS=1 also the
# ctest `headers` check (every header compiled on its own) of each.
#
#   bench/cold_build.sh                    (reference: the commit named by BASELINE, or HEAD~1)
#   BASELINE=a9dd830 HEADERS=1 bench/cold_build.sh
#   BASELINE=a9dd830 EXTRA="-DCMAKE_UNITY_BUILD=OFF" bench/cold_build.sh   (flags for both)
set -euo pipefail

SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
BASELINE=${BASELINE:-HEAD~1}
HEADERS=${HEADERS:-0}
EXTRA=${EXTRA:-}
JOBS=$(nproc)
WORK=$(mktemp -d /tmp/zv-cold-build-XXXXXX)
trap 'git -C "$SOURCE_DIR" worktree remove --force "$WORK/baseline-src" 2>/dev/null || true; rm -rf "$WORK"' EXIT
git -C "$SOURCE_DIR" worktree add --detach "$WORK/baseline-src" "$BASELINE" >/dev/null 2>&1

# measure <label> <source folder>: prints "label wall cpu [headers-wall headers-cpu]".
measure() {
    local label=$1 src=$2 out=$WORK/$1 line TIMEFORMAT="%R %U %S"
    export CCACHE_DISABLE=1
    # shellcheck disable=SC2086
    cmake -S "$src" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release $EXTRA >/dev/null
    { time cmake --build "$out" -j "$JOBS" --target vo-ded-ide zv_unit_tests >/dev/null; } \
        2>"$WORK/$label.time"
    line="$label $(awk '{printf "%.0f %.0f", $1, $2 + $3}' "$WORK/$label.time")"
    if [[ $HEADERS == 1 ]]; then
        # A commit older than the check has no such target: "-" then.
        if { time cmake --build "$out" -j "$JOBS" --target all_verify_interface_header_sets \
            >/dev/null 2>&1; } 2>"$WORK/$label.headers"; then
            line+=" $(awk '{printf "%.0f %.0f", $1, $2 + $3}' "$WORK/$label.headers")"
        else
            line+=" - -"
        fi
    fi
    echo "$line"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-") print "-"; else printf "%.2f", a / b }'; }

echo "cold builds, -j$JOBS, no compiler cache, $(date -u +%F) on $(nproc) cores; baseline $(git -C "$SOURCE_DIR" rev-parse --short "$BASELINE")" >&2
before=$(measure baseline "$WORK/baseline-src")
after=$(measure current "$SOURCE_DIR")
echo "$before" >&2
echo "$after" >&2
read -r _ bw bc bhw bhc <<<"$before"
read -r _ aw ac ahw ahc <<<"$after"
printf "%-28s %10s %10s %7s\n" "" baseline current ratio
printf "%-28s %10s %10s %7s\n" "build: wall s" "$bw" "$aw" "$(ratio "$aw" "$bw")"
printf "%-28s %10s %10s %7s\n" "build: CPU s" "$bc" "$ac" "$(ratio "$ac" "$bc")"
if [[ $HEADERS == 1 ]]; then
    printf "%-28s %10s %10s %7s\n" "headers check: wall s" "$bhw" "$ahw" "$(ratio "$ahw" "$bhw")"
    printf "%-28s %10s %10s %7s\n" "headers check: CPU s" "$bhc" "$ahc" "$(ratio "$ahc" "$bhc")"
fi
