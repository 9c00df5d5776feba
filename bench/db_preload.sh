#!/usr/bin/env bash
# The chat's listings through the service operations against a raw Connector/C loop, on a
# private MariaDB.
# Usage: bench/db_preload.sh [threads] [seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# Built by CMake beside the server, so it links whatever libraries the server is made of.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
flock /tmp/zv-build.lock cmake --build build --target bench_db_preload
out=build/bench/bench_db_preload
scripts/with-servers bash -c '
  mariadb --no-defaults -uroot -h127.0.0.1 -P"$ZV_TEST_MYSQL_PORT" \
    -e "CREATE DATABASE zv_bench CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci"
  ZV_AES_KEY=${ZV_AES_KEY:-0123456789abcdef} "$0" "$ZV_TEST_MYSQL_PORT" zv_bench "$1" "$2"' "$out" "${1:-8}" "${2:-6}"
