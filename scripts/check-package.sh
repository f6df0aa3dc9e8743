#!/usr/bin/env bash
# Builds the Linux program from the release preset (stripped and hardened, as it ships), makes
# its Debian package, and checks it: lintian at the pedantic level must report nothing at
# warning level or above, nor any pedantic tag, and appstreamcli must accept the metadata as
# installed, with its desktop entry and icon. Prints the package's path.
#   scripts/check-package.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# Configured each time, so a release folder made before the preset's hardening flags gets them.
cmake --preset release >/dev/null
cmake --build --preset release --target zelk
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd build/release && cpack -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log" >&2; exit 1; }
deb=$(ls "$out"/zelk_*.deb)
# Every tag is shown, the informational ones too (README: the package); only those at
# pedantic level or above fail. Root is told that lintian prefers not to run as root, which
# is no finding.
status=0
lintian --pedantic --display-info --fail-on error,warning,pedantic "$deb" >"$out/lintian.log" 2>&1 || status=$?
grep -v 'running with root privileges is not recommended' "$out/lintian.log" || true
[ "$status" -eq 0 ] || { echo "check-package: lintian failed the package" >&2; exit 1; }
mkdir "$out/tree"
dpkg-deb -x "$deb" "$out/tree"
appstreamcli validate-tree --pedantic --no-net "$out/tree"
mkdir -p build/release/packages
cp "$deb" build/release/packages/
echo "check-package: build/release/packages/$(basename "$deb") is clean"
