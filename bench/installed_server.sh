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

# add_custom_api <database> <remote port>: a custom API with the usual parts (a parameter slot,
# text, image, a list of items and buttons) calling the local remote; prints its id.
add_custom_api() {
    mariadb --no-defaults -uroot -h127.0.0.1 -P"$ZV_TEST_MYSQL_PORT" -N "$1" -e "
        INSERT INTO my_bot_user_own_apis (command, matching_rule, url, \`desc\`,
           submit_button_text, methods, json_response, require_price, price, content, image_url,
           data, first_key_value, second_key_value, status)
         VALUES ('bench', 'ExactMatchWithParam', 'http://127.0.0.1:$2/weather?', 'd', '提交',
           'GET', 'Zelvar', 0, 0, '天气：{{.data.title}} {{.data.temp}}℃', '{{.data.cover}}',
           '{{.data.list}}', '{{.data.list.Zelvar.name}}', '{{.data.list.Zelvar.v}}', 1);
         SET @api = LAST_INSERT_ID();
         INSERT INTO my_bot_user_own_api_form_items (my_bot_user_own_api_id, param_name,
           param_index, type, status, weight) VALUES (@api, 'city', 1, 1, 1, 0);
         INSERT INTO my_bot_user_own_api_buttons (my_bot_user_own_api_id, name, business,
           command_content, button_is_plain, button_is_round, status, weight)
           VALUES (@api, '菜单', 'sendCommand', '菜单', 0, 0, 1, 1),
                  (@api, '再来一次', 'sendCommand', 'bench', 0, 0, 1, 0);
         SELECT @api;"
}

# custom_api_body <id>: the chat's request to run that custom API with one parameter.
custom_api_body() { printf '{"id":%s,"first_param":"上海 浦东"}' "$1"; }
CUSTOM_API_ROUTE=/zv/api/user/my_bot/get_my_bot_user_own_api_response

# set_bot_commands <database> <commands> <buttons each>: the bot's command listing replaced by
# that many commands, each with its buttons.
set_bot_commands() {
    local sql="DELETE FROM my_bot_command_buttons; DELETE FROM my_bot_commands;" c b
    for c in $(seq "$2"); do
        sql+="INSERT INTO my_bot_commands (command, content, remark, status, weight)
              VALUES ('指令$c', '第$c条指令的回复内容<br>第二行', '备注', 1, $c);
              SET @c = LAST_INSERT_ID();"
        for b in $(seq "$3"); do
            sql+="INSERT INTO my_bot_command_buttons (my_bot_command_id, name, command_content,
                    business, button_style_type, button_is_plain, button_is_round, status, weight)
                  VALUES (@c, '按钮$b', '指令$b', 'sendCommand', 'primary', 0, 1, 1, $b);"
        done
    done
    mariadb --no-defaults -uroot -h127.0.0.1 -P"$ZV_TEST_MYSQL_PORT" "$1" -e "$sql"
}
