#!/usr/bin/env bash
# The chat's listings through the service operations against a raw Connector/C loop, on a
# private MariaDB.
# Usage: bench/db_preload.sh [threads] [seconds]   (after the zv library is built in build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=build/bench_db_preload
flock /tmp/zv-build.lock g++ -std=c++20 -O2 -I. -Isrc bench/db_preload.cpp build/libzv.a \
  $(pkg-config --cflags --libs libmariadb re2 hiredis) -lyaml-cpp -lcurl -lssl -lcrypto -lz \
  -lcrypt -pthread -o "$out"
scripts/with-servers bash -c '
  mariadb --no-defaults -uroot -h127.0.0.1 -P"$ZV_TEST_MYSQL_PORT" \
    -e "CREATE DATABASE zv_bench CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci"
  ZV_AES_KEY=${ZV_AES_KEY:-0123456789abcdef} "$0" "$ZV_TEST_MYSQL_PORT" zv_bench "$1" "$2"' "$out" "${1:-8}" "${2:-6}"
