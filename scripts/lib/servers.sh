# Local MariaDB and Redis servers on loopback, for scripts/test and scripts/serve.
# Source this file; each function takes a data folder and a port.

free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# start_mariadb DIR PORT: initialises DIR on first use, starts the server, waits until it answers.
start_mariadb() {
  local dir=$1 port=$2
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  if [ ! -d "$dir/data/mysql" ]; then
    mariadb-install-db --no-defaults --user=root --datadir="$dir/data" \
      --auth-root-authentication-method=normal --skip-test-db >"$dir/install.log" 2>&1
  fi
  /usr/sbin/mariadbd --no-defaults --user=root --datadir="$dir/data" --port="$port" \
    --bind-address=127.0.0.1 --socket="$dir/mysqld.sock" --pid-file="$dir/mysqld.pid" \
    --log-error="$dir/err.log" --skip-log-bin --skip-name-resolve \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci >/dev/null 2>&1 &
  for _ in $(seq 1 100); do
    mariadb-admin --no-defaults -uroot -h127.0.0.1 -P"$port" ping >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  echo "MariaDB did not start; see $dir/err.log" >&2
  return 1
}

# mariadb_root PORT SQL: runs SQL as root over TCP.
mariadb_root() {
  mariadb --no-defaults -uroot -h127.0.0.1 -P"$1" -e "$2"
}

stop_mariadb() {
  mariadb-admin --no-defaults -uroot -h127.0.0.1 -P"$2" shutdown >/dev/null 2>&1 || true
}

# start_redis DIR PORT [PASSWORD]
start_redis() {
  local dir=$1 port=$2 password=${3:-}
  mkdir -p "$dir"
  local args=(--port "$port" --bind 127.0.0.1 --save '' --appendonly no --dir "$dir" --daemonize no)
  [ -n "$password" ] && args+=(--requirepass "$password")
  redis-server "${args[@]}" >"$dir/redis.log" 2>&1 &
  for _ in $(seq 1 50); do
    redis-cli -p "$port" ${password:+-a "$password" --no-auth-warning} ping >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "Redis did not start; see $dir/redis.log" >&2
  return 1
}

stop_redis() {
  redis-cli -p "$2" ${3:+-a "$3" --no-auth-warning} shutdown nosave >/dev/null 2>&1 || true
}
