#!/usr/bin/env bash
# A PostgreSQL server of its own for a test run, in a folder of its own on a free loopback port.
#   pg-test-server.sh start DIR   creates and starts it; writes its URI to DIR/uri and prints it
#   pg-test-server.sh crash DIR   stops it as a crash would (immediate), then starts it again
#   pg-test-server.sh stop DIR    stops it (fast) and removes the folder
# The server refuses to run as root, so as root it runs as the system user "postgres".
set -euo pipefail
action=${1:?usage: pg-test-server.sh start|crash|stop DIR}
dir=$(realpath -m "${2:?usage: pg-test-server.sh start|crash|stop DIR}")
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bindir/pg_ctl" ] || { echo "PostgreSQL is not installed (scripts/setup.sh)" >&2; exit 1; }

as_server() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

free_port() {
  local port
  for _ in $(seq 1 200); do
    port=$((20000 + RANDOM % 30000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
  echo "no free port found" >&2
  exit 1
}

case "$action" in
start)
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_server "$bindir/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  mkdir -p "$dir"
  [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
  as_server "$bindir/initdb" -D "$dir/data" -U caixolo_test --auth=trust -E UTF8 --locale=C.UTF-8 \
    >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  # One role must give its password, for the tests of the password dialog.
  sed -i '1i host all caixolo_password 127.0.0.1/32 scram-sha-256' "$dir/data/pg_hba.conf"
  port=$(free_port)
  echo "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories='$dir' -c max_connections=200" \
    >"$dir/options"
  as_server "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 -o "$(cat "$dir/options")" \
    start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
  uri="postgresql://caixolo_test@127.0.0.1:$port/postgres"
  echo "$uri" >"$dir/uri"
  echo "$uri"
  ;;
crash)
  as_server "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null
  as_server "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 -o "$(cat "$dir/options")" \
    start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
  ;;
stop)
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_server "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || true
  fi
  rm -rf "$dir"
  ;;
*)
  echo "usage: pg-test-server.sh start|crash|stop DIR" >&2
  exit 2
  ;;
esac
