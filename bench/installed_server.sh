# Sourced by the benchmarks that measure an installed server. Needs SOURCE_DIR, BINARY and WORK,
# and the MariaDB and Redis of scripts/with-servers.

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# start_installed_server <database> [VAR=value ...]: a database with its own account (a
# configuration without a database password counts as incomplete), a deployment folder
# $WORK/deploy, and the server started there with the given environment. Sets PORT, URL, DEPLOY
# and SERVER_PID; returns once the installation has loaded the token and storage settings, its
# last steps after the tables and seeds.
start_installed_server() {
    local database=$1
    shift
    mariadb --no-defaults -uroot -h127.0.0.1 -P"$ZV_TEST_MYSQL_PORT" -e "
        SET GLOBAL max_connections = 1000;
        CREATE DATABASE $database CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
        CREATE USER IF NOT EXISTS 'bench'@'127.0.0.1' IDENTIFIED BY 'bench-db-pass';
        GRANT ALL ON $database.* TO 'bench'@'127.0.0.1';"
    DEPLOY=$WORK/deploy
    mkdir -p "$DEPLOY/config"
    cp -r "$SOURCE_DIR/storage" "$DEPLOY/storage"
    rm -rf "$DEPLOY/storage/logs"
    PORT=$(free_port)
    URL=http://127.0.0.1:$PORT
    cat >"$DEPLOY/config/config.yaml" <<YAML
zv_app:
    port: $PORT
database:
    driver: mysql
    host: 127.0.0.1
    port: $ZV_TEST_MYSQL_PORT
    database: $database
    username: bench
    password: bench-db-pass
    charset: utf8mb4
redis:
    host: 127.0.0.1
    port: $ZV_TEST_REDIS_PORT
    password: ""
YAML
    (cd "$DEPLOY" && exec env ZV_AES_KEY=0123456789abcdef "$@" "$BINARY" >/dev/null \
        2>"$WORK/server.err") &
    SERVER_PID=$!
    local log=$DEPLOY/storage/logs/app.log _
    # Two minutes, for a busy machine.
    for _ in $(seq 1200); do
        grep -q "初始化jwt" "$log" 2>/dev/null && grep -q "使用媒体存储类型为：" "$log" && return 0
        sleep 0.1
    done
    echo "the server did not install:" >&2
    cat "$WORK/server.err" "$log" >&2 2>/dev/null
    return 1
}

# admin_token <password>: a token of the seeded administrator.
admin_token() {
    curl -fs -H 'Content-Type: application/json' \
        -d "{\"account\":\"admin\",\"password\":\"$1\"}" "$URL/zv/api/admin/admin/login_by_account" |
        python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["access_token"])'
}
