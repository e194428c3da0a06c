# Sourced by the test-server scripts: running as the servers' user, free loopback ports, and the
# folders they keep under the temporary directory.

# PostgreSQL refuses to run as root, so as root the servers run as the system user "postgres".
as_server() {
  if [ "$(id -u)" -eq 0 ]; then (cd / && runuser -u postgres -- "$@"); else "$@"; fi
}

# A loopback port nobody listens on, below the range the system takes ports for outgoing
# connections from, so that no connection made meanwhile holds it when the server binds it.
free_port() {
  local low port
  low=$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null) || low=32768
  [ "${low:-0}" -gt 12000 ] 2>/dev/null || low=32768
  for _ in $(seq 1 200); do
    port=$((10000 + RANDOM % (low - 10000)))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
  echo "no free port found" >&2
  exit 1
}

# The folder named in the file $1, if it is one the scripts made (its name starts with $2).
owned_folder() {
  local folder
  folder=$(cat "$1" 2>/dev/null) || return 1
  case "$(basename "$folder")" in "$2".*) [ -d "$folder" ] && echo "$folder" ;; *) return 1 ;; esac
}
