# Sourced by the test-server scripts: running as the servers' user, free loopback ports, and the
# folders they keep under the temporary directory.

# PostgreSQL refuses to run as root, so as root the servers run as the system user "postgres".
as_server() {
  if [ "$(id -u)" -eq 0 ]; then (cd / && runuser -u postgres -- "$@"); else "$@"; fi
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

# The folder named in the file $1, if it is one the scripts made (its name starts with $2).
owned_folder() {
  local folder
  folder=$(cat "$1" 2>/dev/null) || return 1
  case "$(basename "$folder")" in "$2".*) [ -d "$folder" ] && echo "$folder" ;; *) return 1 ;; esac
}
