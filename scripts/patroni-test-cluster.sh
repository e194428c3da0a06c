#!/usr/bin/env bash
# Two PostgreSQL servers replicating under Patroni, over one etcd, all on loopback, for a test
# run: the office's two-server set-up in miniature. Like pg-test-server.sh, the cluster lives in a
# folder of its own under the system's temporary directory, owned by the user that runs the
# servers; DIR (in the build tree) keeps the URIs and that folder's path.
#   patroni-test-cluster.sh start DIR        starts etcd and both nodes, waits for a leader and
#                                            its synchronous standby; writes DIR/uri (both hosts,
#                                            read-write) and DIR/node1.uri, DIR/node2.uri (each
#                                            node alone)
#   patroni-test-cluster.sh kill-leader DIR  kills the leader's Patroni and postmaster (SIGKILL)
#                                            and prints its name
#   patroni-test-cluster.sh leader DIR       waits for a running leader and prints its name
#   patroni-test-cluster.sh standby DIR      starts again a node that was killed (it rejoins as a
#                                            standby), waits for it to be the synchronous standby, prints its name
#   patroni-test-cluster.sh stop DIR         stops everything and removes both folders
set -euo pipefail
action=${1:?usage: patroni-test-cluster.sh start|kill-leader|leader|standby|stop DIR}
dir=${2:?usage: patroni-test-cluster.sh start|kill-leader|leader|standby|stop DIR}
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
command -v patroni >/dev/null && command -v etcd >/dev/null ||
  { echo "Patroni and etcd are not installed (scripts/setup.sh)" >&2; exit 1; }
. "$(dirname "$0")/test-server-common.sh"

cluster_dir() { owned_folder "$dir/cluster" caixolo-patroni; }

# The members as Patroni's REST API of node $1 lists them: "name role state" lines.
members() {
  python3 - "$(cat "$1/restapi")" <<'EOF' 2>/dev/null
import json, sys, urllib.request
with urllib.request.urlopen(f"http://{sys.argv[1]}/cluster", timeout=2) as r:
    for m in json.load(r)["members"]:
        print(m["name"], m["role"].replace(" ", "_"), m["state"])
EOF
}

# Waits up to $2 seconds for a line of the members matching the pattern $1 on a node still
# alive; prints the first one.
wait_for_member() {
  local cluster=$1 pattern=$2 seconds=$3 node line
  for _ in $(seq 1 $((seconds * 2))); do
    for node in "$cluster"/node*; do
      [ -f "$node/patroni.pid" ] || continue
      line=$(members "$node" | grep -E "$pattern" | head -n 1) || true
      [ -n "$line" ] && { echo "$line"; return 0; }
    done
    sleep 0.5
  done
  return 1
}

write_node_config() {
  local cluster=$1 name=$2 pgport=$3 apiport=$4 etcdport=$5
  mkdir -p "$cluster/$name"
  echo "127.0.0.1:$apiport" >"$cluster/$name/restapi"
  echo "$pgport" >"$cluster/$name/port"
  cat >"$cluster/$name/patroni.yml" <<EOF
scope: $(basename "$cluster")
name: $name
restapi:
  listen: 127.0.0.1:$apiport
  connect_address: 127.0.0.1:$apiport
etcd3:
  hosts: 127.0.0.1:$etcdport
bootstrap:
  dcs:
    ttl: 10
    loop_wait: 1
    retry_timeout: 3
    maximum_lag_on_failover: 0
    synchronous_mode: true
    postgresql:
      use_pg_rewind: true
      parameters:
        max_connections: 200
        synchronous_commit: remote_apply
        wal_log_hints: "on"
        max_wal_senders: 10
        max_replication_slots: 10
  initdb:
    - encoding: UTF8
    - locale: C.UTF-8
  pg_hba:
    - local all all trust
    - host all all 127.0.0.1/32 trust
    - host replication all 127.0.0.1/32 trust
postgresql:
  listen: 127.0.0.1:$pgport
  connect_address: 127.0.0.1:$pgport
  data_dir: $cluster/$name/data
  bin_dir: $bindir
  pgpass: $cluster/$name/pgpass
  authentication:
    superuser:
      username: caixolo_test
    replication:
      username: caixolo_replication
  parameters:
    unix_socket_directories: $cluster/$name
tags:
  nofailover: false
  noloadbalance: false
EOF
}

# Starts etcd on two free ports and prints its client port once it answers; a port taken meanwhile
# by another program is given up for two others, three times at most.
start_etcd() {
  local cluster=$1 client peer
  for _ in 1 2 3; do
    client=$(free_port)
    peer=$(free_port)
    rm -rf "$cluster/etcd"
    as_server sh -c 'cd "$1" && nohup etcd --name caixolo-test --data-dir "$1/etcd" \
        --listen-client-urls "http://127.0.0.1:$2" --advertise-client-urls "http://127.0.0.1:$2" \
        --listen-peer-urls "http://127.0.0.1:$3" --initial-advertise-peer-urls "http://127.0.0.1:$3" \
        --initial-cluster "caixolo-test=http://127.0.0.1:$3" >etcd.log 2>&1 & echo $! >"$1/etcd.pid"' \
      sh "$cluster" "$client" "$peer"
    for _ in $(seq 1 40); do
      kill -0 "$(cat "$cluster/etcd.pid")" 2>/dev/null || break
      if etcdctl --endpoints "http://127.0.0.1:$client" endpoint health >/dev/null 2>&1; then
        echo "$client"
        return 0
      fi
      sleep 0.5
    done
    kill "$(cat "$cluster/etcd.pid")" 2>/dev/null || true
  done
  return 1
}

start_node() {
  local node=$1
  as_server sh -c 'cd "$1" && nohup patroni patroni.yml >patroni.log 2>&1 & echo $! >"$1/patroni.pid"' \
    sh "$node"
}

kill_node() {
  local node=$1 pid
  pid=$(cat "$node/patroni.pid" 2>/dev/null) && kill -9 "$pid" 2>/dev/null || true
  pid=$(head -n 1 "$node/data/postmaster.pid" 2>/dev/null) && kill -9 "$pid" 2>/dev/null || true
  rm -f "$node/patroni.pid"
}

remove() {
  local cluster node pid
  if cluster=$(cluster_dir); then
    for node in "$cluster"/node*; do
      pid=$(cat "$node/patroni.pid" 2>/dev/null) && kill "$pid" 2>/dev/null || true
    done
    sleep 1
    for node in "$cluster"/node*; do
      kill_node "$node"
      # A postmaster's children end with it; wait so the folder can go.
      as_server "$bindir/pg_ctl" -D "$node/data" -m immediate -w stop >/dev/null 2>&1 || true
    done
    pid=$(cat "$cluster/etcd.pid" 2>/dev/null) && kill "$pid" 2>/dev/null || true
    rm -rf "$cluster"
  fi
  rm -rf "$dir"
}

case "$action" in
start)
  remove
  mkdir -p "$dir"
  cluster=$(as_server mktemp -d "${TMPDIR:-/tmp}/caixolo-patroni.XXXXXX")
  echo "$cluster" >"$dir/cluster"
  etcdclient=$(start_etcd "$cluster") || { tail -n 20 "$cluster/etcd.log" >&2; exit 1; }
  hosts=()
  for name in node1 node2; do
    pgport=$(free_port)
    as_server bash -c "$(declare -f write_node_config); bindir='$bindir'; write_node_config \"\$@\"" \
      sh "$cluster" "$name" "$pgport" "$(free_port)" "$etcdclient"
    hosts+=("127.0.0.1:$pgport")
    echo "postgresql://caixolo_test@127.0.0.1:$pgport/postgres" >"$dir/$name.uri"
  done
  start_node "$cluster/node1"
  wait_for_member "$cluster" '^node1 leader running' 90 >/dev/null ||
    { tail -n 40 "$cluster/node1/patroni.log" >&2; exit 1; }
  start_node "$cluster/node2"
  wait_for_member "$cluster" '^node2 sync_standby (running|streaming)' 120 >/dev/null ||
    { tail -n 40 "$cluster/node2/patroni.log" >&2; exit 1; }
  uri="postgresql://caixolo_test@${hosts[0]},${hosts[1]}/postgres?target_session_attrs=read-write"
  echo "$uri" >"$dir/uri"
  echo "$uri"
  ;;
kill-leader)
  cluster=$(cluster_dir) || { echo "no test cluster in $dir" >&2; exit 1; }
  leader=$(wait_for_member "$cluster" ' leader running' 60) || { echo "no leader" >&2; exit 1; }
  name=${leader%% *}
  kill_node "$cluster/$name"
  echo "$name"
  ;;
leader)
  cluster=$(cluster_dir) || { echo "no test cluster in $dir" >&2; exit 1; }
  leader=$(wait_for_member "$cluster" ' leader running' 90) || { echo "no leader" >&2; exit 1; }
  echo "${leader%% *}"
  ;;
standby)
  cluster=$(cluster_dir) || { echo "no test cluster in $dir" >&2; exit 1; }
  for node in "$cluster"/node*; do [ -f "$node/patroni.pid" ] || start_node "$node"; done
  standby=$(wait_for_member "$cluster" ' sync_standby (running|streaming)' 120) ||
    { echo "no standby" >&2; exit 1; }
  echo "${standby%% *}"
  ;;
stop)
  remove
  ;;
*)
  echo "usage: patroni-test-cluster.sh start|kill-leader|leader|standby|stop DIR" >&2
  exit 2
  ;;
esac
