#!/usr/bin/env bash
# Checks a built Mirovex .deb: it holds exactly the files a user needs (no
# test library, no static core, no headers) and lintian finds no error or
# warning in it that is not overridden with a reason.
#   scripts/check-package.sh PACKAGE.deb
set -euo pipefail
deb="$1"

expected="./etc/mirovex/gateway.conf
./lib/systemd/system/mirovex-gateway.service
./usr/bin/mirovex
./usr/bin/mirovex-cli
./usr/bin/mirovex-gateway
./usr/bin/mirovex-sim
./usr/lib/mirovex/librk7315d.so
./usr/share/applications/mirovex.desktop
./usr/share/doc/mirovex/changelog.gz
./usr/share/doc/mirovex/copyright
./usr/share/icons/hicolor/scalable/apps/mirovex.svg
./usr/share/lintian/overrides/mirovex
./usr/share/man/man1/mirovex-cli.1.gz
./usr/share/man/man1/mirovex-gateway.1.gz
./usr/share/man/man1/mirovex-sim.1.gz
./usr/share/man/man1/mirovex.1.gz"

# Regular files only, by path; folders follow from them.
actual="$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | LC_ALL=C sort)"
# With MinGW-w64 at build time the library hosts come along, beside the
# device library, where the hosted link looks for them. The stand-in
# libraries are test fixtures and never ship.
if grep -q 'rk7315d-host-' <<<"$actual"; then
  expected="$(printf '%s\n' "$expected" ./usr/lib/mirovex/rk7315d-host-i686.exe \
    ./usr/lib/mirovex/rk7315d-host-x86_64.exe | LC_ALL=C sort)"
fi
if [ "$actual" != "$expected" ]; then
  echo "check-package.sh: unexpected file list in $deb" >&2
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  exit 1
fi

# The programs must find their Qt libraries through the package's dependencies.
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libqt6widgets6 libqt6serialport6 libqt6charts6 libqt6httpserver6 libmodbus5; do
  if ! grep -q "$lib" <<<"$depends"; then
    echo "check-package.sh: Depends lacks $lib: $depends" >&2
    exit 1
  fi
done

# The gateway's configuration survives upgrades and local edits.
conffiles="$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles 2>/dev/null || true)"
if [ "$conffiles" != "/etc/mirovex/gateway.conf" ]; then
  echo "check-package.sh: conffiles should name /etc/mirovex/gateway.conf alone, not: $conffiles" >&2
  exit 1
fi

# The service unit as systemd reads it, against the package's own files.
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
# systemd checks that ExecStart's program exists on this machine: the copy
# checked points at the package's own program.
mkdir "$root/unit"
sed "s#^ExecStart=/usr/bin/#ExecStart=$root/usr/bin/#" "$root/lib/systemd/system/mirovex-gateway.service" \
  >"$root/unit/mirovex-gateway.service"
# A directive it cannot parse is only a message, not an exit code: any
# message fails the check.
said="$(systemd-analyze verify --man=no "$root/unit/mirovex-gateway.service" 2>&1)" || { echo "$said" >&2; exit 1; }
if [ -n "$said" ]; then
  echo "check-package.sh: systemd-analyze verify on mirovex-gateway.service says:" >&2
  echo "$said" >&2
  exit 1
fi

# Warnings fail too: each one that does not apply is overridden, with the
# reason, in dist/lintian-overrides.
lintian --fail-on error,warning --tag-display-limit 0 "$deb"
echo "check-package.sh: $(basename "$deb") passes ($(wc -l <<<"$actual") files)"
