# A three-node Galera cluster of MariaDB on loopback ports, for tests and scripts/cluster --ha.
# Source this file. Every function takes the cluster's folder; the nodes' client ports are in
# DIR/ports (one a line, node 0 first) once galera_start has returned.
#
# The nodes run as the `mysql` user on mysql-owned folders (the rsync state transfer drops
# privileges and cannot write root-owned files), so run this as root or as mysql. Root has no
# password, on loopback only.

_galera_free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# galera_port DIR N: node N's client port.
galera_port() {
  sed -n "$(($2 + 1))p" "$1/ports"
}

# galera_sql DIR N SQL: runs SQL as root on node N; prints tab-separated rows without a header.
galera_sql() {
  mariadb --no-defaults -uroot -h127.0.0.1 -P"$(galera_port "$1" "$2")" -N -B -e "$3"
}

# galera_ready DIR N: true when node N answers, says Synced and takes statements (a donor can
# say Synced a moment before it does).
galera_ready() {
  [ "$(galera_sql "$1" "$2" "SHOW STATUS WHERE Variable_name IN ('wsrep_local_state_comment', 'wsrep_ready')" 2>/dev/null | cut -f2 | sort | paste -sd' ')" = "ON Synced" ]
}

# galera_wait_synced DIR N [SECONDS]: waits until node N answers, says Synced and takes statements.
galera_wait_synced() {
  local i
  for i in $(seq 1 $((${3:-60} * 10))); do
    galera_ready "$1" "$2" && return 0
    sleep 0.1
  done
  echo "galera node $2 not Synced after ${3:-60}s; see $1/n$2/err.log" >&2
  return 1
}

# _galera_node DIR N [ARGS...]: starts node N in the background (the addresses are in DIR/ports
# and DIR/peers).
_galera_node() {
  local dir=$1 i=$2 gcomm ist sst port
  shift 2
  port=$(galera_port "$dir" "$i")
  read -r gcomm ist sst < <(sed -n "$((i + 1))p" "$dir/peers")
  local cluster
  cluster=gcomm://$(cut -d' ' -f1 "$dir/peers" | sed 's/^/127.0.0.1:/' | paste -sd,)
  /usr/sbin/mariadbd --no-defaults --user=mysql --datadir="$dir/n$i/data" --port="$port" \
    --bind-address=127.0.0.1 --socket="$dir/n$i/sock" --pid-file="$dir/n$i/pid" \
    --log-error="$dir/n$i/err.log" --skip-log-bin --skip-name-resolve \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
    --binlog-format=ROW --default-storage-engine=InnoDB --innodb-autoinc-lock-mode=2 \
    --innodb-buffer-pool-size=64M --innodb-flush-log-at-trx-commit=2 \
    --wsrep-on=ON --wsrep-provider=/usr/lib/galera/libgalera_smm.so --wsrep-cluster-name=zv \
    --wsrep-cluster-address="$cluster" --wsrep-node-address="127.0.0.1:$gcomm" \
    --wsrep-provider-options="gmcast.listen_addr=tcp://127.0.0.1:$gcomm;ist.recv_addr=127.0.0.1:$ist;evs.suspect_timeout=PT3S;evs.inactive_timeout=PT5S" \
    --wsrep-sst-method=rsync --wsrep-sst-receive-address="127.0.0.1:$sst" "$@" \
    </dev/null >/dev/null 2>&1 &
  echo $! >"$dir/n$i/mypid"
}

# galera_start DIR: initialises three nodes in DIR (first use), starts them on free ports, and
# waits until all three are Synced.
galera_start() {
  local dir=$1 i
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  chmod 755 "$dir"
  : >"$dir/ports"
  : >"$dir/peers"
  for i in 0 1 2; do
    _galera_free_port >>"$dir/ports"
    echo "$(_galera_free_port) $(_galera_free_port) $(_galera_free_port)" >>"$dir/peers"
    if [ ! -d "$dir/n$i/data/mysql" ]; then
      mkdir -p "$dir/n$i"
      mariadb-install-db --no-defaults --user=root --datadir="$dir/n$i/data" \
        --auth-root-authentication-method=normal --skip-test-db >"$dir/n$i/install.log" 2>&1
    fi
  done
  chown -R mysql:mysql "$dir"/n0 "$dir"/n1 "$dir"/n2
  # The cluster starts again from the node that stopped last (it holds the latest state and
  # says safe_to_bootstrap: 1); node 0 on first use.
  local first=0 others=()
  for i in 0 1 2; do
    grep -qs '^safe_to_bootstrap: *1' "$dir/n$i/data/grastate.dat" && first=$i
  done
  for i in 0 1 2; do [ "$i" = "$first" ] || others+=("$i"); done
  _galera_node "$dir" "$first" --wsrep-new-cluster
  galera_wait_synced "$dir" "$first" || return 1
  for i in "${others[@]}"; do _galera_node "$dir" "$i"; done
  for i in "${others[@]}"; do galera_wait_synced "$dir" "$i" || return 1; done
  # The first node was the joiners' donor; it takes statements again only once they are done.
  galera_wait_synced "$dir" "$first" || return 1
}

# galera_kill DIR N: ends node N at once (SIGKILL), as a lost machine would.
galera_kill() {
  local pid
  pid=$(cat "$1/n$2/mypid" 2>/dev/null) || return 0
  kill -KILL "$pid" 2>/dev/null || true
  while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
}

# galera_stop DIR: stops every node that runs, one after the other and node 0 last (TERM, then
# KILL after 30 s each); the last one stopped starts the cluster again (galera_start).
galera_stop() {
  local i pid
  for i in 2 1 0; do
    pid=$(cat "$1/n$i/mypid" 2>/dev/null) || continue
    kill -TERM "$pid" 2>/dev/null || continue
    for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  done
}
