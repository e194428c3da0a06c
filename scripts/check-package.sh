#!/usr/bin/env bash
# Builds the Debian package from a built tree (cpack -G DEB) into a scratch folder and checks it:
# the files it installs, the run-time packages it depends on, its AppStream metainfo, and lintian
# without errors.
# Usage: scripts/check-package.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:?usage: check-package.sh BUILD_DIR}")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" ||
  { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/caixolo_*.deb)
echo "package: $(basename "$deb")"

expected="./usr/bin/caixolo
./usr/share/applications/org.example.caixolo.desktop
./usr/share/doc/caixolo/changelog.gz
./usr/share/doc/caixolo/copyright
./usr/share/icons/hicolor/128x128/apps/caixolo.png
./usr/share/icons/hicolor/16x16/apps/caixolo.png
./usr/share/icons/hicolor/24x24/apps/caixolo.png
./usr/share/icons/hicolor/256x256/apps/caixolo.png
./usr/share/icons/hicolor/32x32/apps/caixolo.png
./usr/share/icons/hicolor/48x48/apps/caixolo.png
./usr/share/icons/hicolor/64x64/apps/caixolo.png
./usr/share/icons/hicolor/scalable/apps/caixolo.svg
./usr/share/man/man1/caixolo.1.gz
./usr/share/metainfo/org.example.caixolo.metainfo.xml"
files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | LC_ALL=C sort)
if [ "$files" != "$expected" ]; then
  echo "The package's files differ from the expected list:" >&2
  diff <(echo "$expected") <(echo "$files") >&2 || true
  exit 1
fi

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for p in libqt6widgets6 libqt6sql6 libqt6printsupport6 libsqlite3-0 libmdb3 libqt6sql6-sqlite \
  libqt6sql6-psql qt6-translations-l10n fonts-liberation fonts-dejavu-core; do
  grep -Eq "(^|, )$p( |,|$)" <<<"$depends" || { echo "Depends lacks $p" >&2; exit 1; }
done

# The AppStream metainfo as installed, warnings included.
dpkg-deb -x "$deb" "$out/root"
appstreamcli validate --no-net --pedantic "$out/root/usr/share/metainfo/org.example.caixolo.metainfo.xml"

# Errors fail; warnings and the rest are shown.
lintian --fail-on error --display-info "$deb"
echo "package checked: files, dependencies, AppStream, lintian"
