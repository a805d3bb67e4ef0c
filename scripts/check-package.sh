#!/usr/bin/env bash
# Checks a built Mirovex .deb: it holds exactly the files a user needs (no
# test library, no static core, no headers) and lintian finds no error in it.
#   scripts/check-package.sh PACKAGE.deb
set -euo pipefail
deb="$1"

expected="./usr/bin/mirovex
./usr/bin/mirovex-cli
./usr/bin/mirovex-sim
./usr/lib/mirovex/librk7315d.so
./usr/share/applications/mirovex.desktop
./usr/share/doc/mirovex/changelog.gz
./usr/share/doc/mirovex/copyright
./usr/share/icons/hicolor/scalable/apps/mirovex.svg
./usr/share/man/man1/mirovex-cli.1.gz
./usr/share/man/man1/mirovex-sim.1.gz
./usr/share/man/man1/mirovex.1.gz"

# Regular files only, by path; folders follow from them.
actual="$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | LC_ALL=C sort)"
# With MinGW-w64 at build time the library hosts and the stand-in libraries
# come along, next to the programs, where the hosted link looks for them.
if grep -q 'rk7315d-host-' <<<"$actual"; then
  expected="$(printf '%s\n' "$expected" ./usr/bin/rk7315d-host-i686.exe ./usr/bin/rk7315d-host-x86_64.exe \
    ./usr/bin/rk7315d-standin-i686.dll ./usr/bin/rk7315d-standin-x86_64.dll | LC_ALL=C sort)"
fi
if [ "$actual" != "$expected" ]; then
  echo "check-package.sh: unexpected file list in $deb" >&2
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  exit 1
fi

# The programs must find their Qt libraries through the package's dependencies.
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libqt6widgets6 libqt6serialport6 libqt6charts6; do
  if ! grep -q "$lib" <<<"$depends"; then
    echo "check-package.sh: Depends lacks $lib: $depends" >&2
    exit 1
  fi
done

lintian --fail-on error --tag-display-limit 0 "$deb"
echo "check-package.sh: $(basename "$deb") passes ($(wc -l <<<"$actual") files)"
