# A Redis master, one replica and three Sentinels on free loopback ports, for tests and
# scripts/cluster --ha. Source this file (after servers.sh, for free_port); every function takes
# the folder that holds the servers' files. sentinel_start writes DIR/sentinel.env:
#   SENTINEL_MASTER (the monitored name), SENTINEL_MASTER_PORT, SENTINEL_REPLICA_PORT,
#   SENTINEL_PORTS (blank-separated) and ZV_REDIS_SENTINELS / ZV_REDIS_SENTINEL_MASTER as the
#   server takes them.

# sentinel_start DIR [NAME] [PASSWORD]: starts the five servers and waits until the replica's
# link is up and every Sentinel knows the replica and the two other Sentinels (only then can
# they agree on a failover). Quorum 2; a master not answering for 1 s is taken as down.
sentinel_start() {
  local dir=$1 name=${2:-zv} password=${3:-}
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  local master replica ports=() p i
  master=$(free_port)
  replica=$(free_port)
  while [ "$replica" = "$master" ]; do replica=$(free_port); done
  _sentinel_node "$dir" "$master" "" "$password"
  _sentinel_node "$dir" "$replica" "$master" "$password"
  for i in 0 1 2; do
    p=$(free_port)
    ports+=("$p")
    (
      umask 077
      {
        echo "port $p"
        echo "bind 127.0.0.1"
        echo "dir $dir"
        echo "sentinel monitor $name 127.0.0.1 $master 2"
        echo "sentinel down-after-milliseconds $name 1000"
        echo "sentinel failover-timeout $name 5000"
        echo "sentinel parallel-syncs $name 1"
        [ -z "$password" ] || echo "sentinel auth-pass $name \"$password\""
      } >"$dir/sentinel-$p.conf"
    )
    redis-server "$dir/sentinel-$p.conf" --sentinel >"$dir/sentinel-$p.log" 2>&1 &
    echo $! >"$dir/sentinel-$p.pid"
  done
  local list
  list=$(printf '127.0.0.1:%s,' "${ports[@]}")
  cat >"$dir/sentinel.env" <<ENV
SENTINEL_MASTER=$name
SENTINEL_MASTER_PORT=$master
SENTINEL_REPLICA_PORT=$replica
SENTINEL_PORTS="${ports[*]}"
ZV_REDIS_SENTINELS=${list%,}
ZV_REDIS_SENTINEL_MASTER=$name
ENV
  sentinel_wait_link "$dir" "$replica" "$password" || return 1
  for p in "${ports[@]}"; do
    _sentinel_wait 30 _sentinel_knows_all "$p" "$name" || {
      echo "Sentinel $p did not find the replica and the other Sentinels" >&2
      return 1
    }
  done
}

# _sentinel_node DIR PORT MASTER_PORT PASSWORD: one data server, a replica when MASTER_PORT is set.
_sentinel_node() {
  local dir=$1 port=$2 of=$3 password=$4
  (
    umask 077
    {
      echo "port $port"
      echo "bind 127.0.0.1"
      echo "dir $dir"
      echo "dbfilename node-$port.rdb"
      echo "save \"\""
      echo "appendonly no"
      [ -z "$of" ] || echo "replicaof 127.0.0.1 $of"
      if [ -n "$password" ]; then
        echo "requirepass \"$password\""
        echo "masterauth \"$password\""
      fi
    } >"$dir/node-$port.conf"
  )
  redis-server "$dir/node-$port.conf" >"$dir/node-$port.log" 2>&1 &
  echo $! >"$dir/node-$port.pid"
}

# _sentinel_wait SECONDS COMMAND...: true once COMMAND succeeds, polled every 0.1 s.
_sentinel_wait() {
  local seconds=$1
  shift
  local i
  for i in $(seq 1 $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

_sentinel_knows_all() {
  local info
  info=$(redis-cli -p "$1" sentinel master "$2" 2>/dev/null | tr '\n' ' ')
  [[ $info == *"num-slaves 1 "* && $info == *"num-other-sentinels 2 "* ]]
}

_sentinel_link_up() {
  redis_cli "$2" -p "$1" info replication 2>/dev/null | grep -q '^master_link_status:up'
}

# sentinel_wait_link DIR REPLICA_PORT [PASSWORD]: waits up to 30 s for the replica's link.
sentinel_wait_link() {
  _sentinel_wait 30 _sentinel_link_up "$2" "${3:-}" || {
    echo "the replica on port $2 has no link to its master; see $1/node-$2.log" >&2
    return 1
  }
}

# sentinel_master DIR: host:port that the first Sentinel answering names as the master.
sentinel_master() {
  local dir=$1 p answer
  # shellcheck disable=SC1091
  source "$dir/sentinel.env"
  for p in $SENTINEL_PORTS; do
    answer=$(redis-cli -p "$p" sentinel get-master-addr-by-name "$SENTINEL_MASTER" 2>/dev/null |
      paste -sd: -)
    [ -n "$answer" ] && { echo "$answer"; return 0; }
  done
  return 1
}

_sentinel_moved_from() {
  local now
  now=$(sentinel_master "$1") && [ "$now" != "$2" ]
}

# sentinel_kill_master DIR: kills (KILL) the server the Sentinels name as master and prints
# its host:port.
sentinel_kill_master() {
  local dir=$1 master
  master=$(sentinel_master "$dir") || return 1
  kill -KILL "$(cat "$dir/node-${master##*:}.pid")"
  echo "$master"
}

# sentinel_wait_failover DIR OLD [SECONDS]: waits until the Sentinels name another master
# than OLD (host:port), 30 s at most.
sentinel_wait_failover() {
  _sentinel_wait "${3:-30}" _sentinel_moved_from "$1" "$2"
}

# sentinel_stop DIR: ends every server it started there.
sentinel_stop() {
  local dir=$1 f
  for f in "$dir"/sentinel-*.pid "$dir"/node-*.pid; do
    [ -f "$f" ] || continue
    kill -TERM "$(cat "$f")" 2>/dev/null || true
    rm -f "$f"
  done
}
