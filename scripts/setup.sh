#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Caixolo need.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql qt6-translations-l10n
  libsqlite3-dev sqlite3
  postgresql libpq-dev openssl libssl-dev
  fonts-liberation fonts-dejavu-core
  mdbtools-dev mdbtools
  poppler-utils time
  libreoffice-calc-nogui
  xvfb xauth
  librsvg2-bin lintian appstream
  patroni etcd-server etcd-client
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Caixolo needs these Debian packages; install them first with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
