#!/usr/bin/env bash
# A PostgreSQL server of its own for a test run, on a free loopback port. Its cluster and socket
# live in a folder of their own under the system's temporary directory, owned by the user that
# runs the server, so that user reaches them wherever the project is cloned; DIR (in the build
# tree) keeps the URI and that folder's path. It takes TLS connections too, with a certificate
# for localhost, caixolo-teste and 127.0.0.1 from a certificate authority of its own, whose
# certificate is DIR/root.crt.
#   pg-test-server.sh start DIR   creates and starts it; writes its URI to DIR/uri and prints it
#   pg-test-server.sh crash DIR   stops it as a crash would (immediate), then starts it again
#   pg-test-server.sh stop DIR    stops it (fast) and removes both folders
# The server refuses to run as root, so as root it runs as the system user "postgres".
set -euo pipefail
action=${1:?usage: pg-test-server.sh start|crash|stop DIR}
dir=$(realpath -m "${2:?usage: pg-test-server.sh start|crash|stop DIR}")
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bindir/pg_ctl" ] || { echo "PostgreSQL is not installed (scripts/setup.sh)" >&2; exit 1; }

. "$(dirname "$0")/test-server-common.sh"

cluster_dir() { owned_folder "$dir/cluster" caixolo-pg; }

# Stops the server (in the given mode) if it runs, and removes its folders.
remove() {
  local cluster
  if cluster=$(cluster_dir); then
    if [ -f "$cluster/data/postmaster.pid" ]; then
      as_server "$bindir/pg_ctl" -D "$cluster/data" -m "$1" -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$cluster"
  fi
  rm -rf "$dir"
}

# The authority and the server's certificate, in the cluster's folder; the authority's key is
# dropped once it has signed.
make_certificates() {
  local c=$1
  as_server openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 7 \
    -subj "/CN=Caixolo test CA" -keyout "$c/ca.key" -out "$c/ca.crt" 2>/dev/null
  as_server openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -subj "/CN=localhost" -keyout "$c/server.key" -out "$c/server.csr" 2>/dev/null
  echo "subjectAltName=DNS:localhost,DNS:caixolo-teste,IP:127.0.0.1" | as_server tee "$c/san" >/dev/null
  as_server openssl x509 -req -in "$c/server.csr" -CA "$c/ca.crt" -CAkey "$c/ca.key" \
    -CAcreateserial -days 7 -extfile "$c/san" -out "$c/server.crt" 2>/dev/null
  as_server chmod 600 "$c/server.key"
  as_server rm -f "$c/ca.key" "$c/ca.srl" "$c/server.csr" "$c/san"
  as_server cat "$c/ca.crt" >"$dir/root.crt"
}

start_server() {
  as_server "$bindir/pg_ctl" -D "$1/data" -l "$1/server.log" -w -t 60 -o "$(cat "$1/options")" \
    start >/dev/null || { cat "$1/server.log" >&2; exit 1; }
}

case "$action" in
start)
  remove immediate
  mkdir -p "$dir"
  cluster=$(as_server mktemp -d "${TMPDIR:-/tmp}/caixolo-pg.XXXXXX")
  echo "$cluster" >"$dir/cluster"
  as_server "$bindir/initdb" -D "$cluster/data" -U caixolo_test --auth=trust -E UTF8 \
    --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  # One role must give its password, for the tests of the password dialog.
  as_server sed -i '1i host all caixolo_password 127.0.0.1/32 scram-sha-256' "$cluster/data/pg_hba.conf"
  make_certificates "$cluster"
  port=$(free_port)
  # A short write-ahead log: a run keeps several servers full of test books at once.
  echo "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories='$cluster'" \
    "-c max_connections=200 -c max_wal_size=256MB -c min_wal_size=32MB" \
    "-c ssl=on -c ssl_cert_file='$cluster/server.crt'" \
    "-c ssl_key_file='$cluster/server.key'" | as_server tee "$cluster/options" >/dev/null
  start_server "$cluster"
  uri="postgresql://caixolo_test@127.0.0.1:$port/postgres"
  echo "$uri" >"$dir/uri"
  echo "$uri"
  ;;
crash)
  cluster=$(cluster_dir) || { echo "no test server in $dir" >&2; exit 1; }
  as_server "$bindir/pg_ctl" -D "$cluster/data" -m immediate -w stop >/dev/null
  start_server "$cluster"
  ;;
stop)
  remove fast
  ;;
*)
  echo "usage: pg-test-server.sh start|crash|stop DIR" >&2
  exit 2
  ;;
esac
