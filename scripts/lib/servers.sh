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

# mariadb_root PORT SQL: runs SQL as root over TCP (root's password, if any, from MYSQL_PWD).
# A failed statement is not echoed: it may hold a password.
mariadb_root() {
  mariadb --no-defaults --skip-print-query-on-error -uroot -h127.0.0.1 -P"$1" -e "$2"
}

stop_mariadb() {
  mariadb-admin --no-defaults -uroot -h127.0.0.1 -P"$2" shutdown >/dev/null 2>&1 || true
}

# redis_cli PASSWORD ARGS...: redis-cli with the password (if any) taken from the environment.
redis_cli() {
  local password=$1
  shift
  (
    [ -z "$password" ] || export REDISCLI_AUTH="$password"
    redis-cli "$@"
  )
}

# start_redis DIR PORT [PASSWORD] [persist]
# The password goes into a private config file and the environment, never onto a command line
# (where other local users could read it). "persist" keeps the data in DIR between runs.
start_redis() {
  local dir=$1 port=$2 password=${3:-} persist=${4:-}
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  local args=()
  if [ -n "$password" ]; then
    (umask 077 && printf 'requirepass "%s"\n' "$password" >"$dir/redis.conf")
    args+=("$dir/redis.conf")
  fi
  args+=(--port "$port" --bind 127.0.0.1 --dir "$dir" --daemonize no)
  if [ "$persist" = persist ]; then
    args+=(--save "60 1" --dbfilename dump.rdb --appendonly no)
  else
    args+=(--save '' --appendonly no)
  fi
  redis-server "${args[@]}" >"$dir/redis.log" 2>&1 &
  for _ in $(seq 1 50); do
    redis_cli "$password" -p "$port" ping 2>/dev/null | grep -q PONG && return 0
    sleep 0.1
  done
  echo "Redis did not start; see $dir/redis.log" >&2
  return 1
}

# stop_redis DIR PORT [PASSWORD] [save]
stop_redis() {
  local how=nosave
  [ "${4:-}" = save ] && how=save
  redis_cli "${3:-}" -p "$2" shutdown "$how" >/dev/null 2>&1 || true
}

# port_in_use PORT: true when something listens on the loopback port.
port_in_use() {
  /usr/bin/python3 -c 'import socket,sys; s=socket.socket(); sys.exit(0 if s.connect_ex(("127.0.0.1",int(sys.argv[1])))==0 else 1)' "$1"
}
