#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian 12 machine, the Windows
# build's sources included; with --run, only what building and running the Linux program, the
# browser face and the local service need (scripts/run.sh). Idempotent: a machine that has it
# all is left alone in a second or two.
#   scripts/setup.sh [--run]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
only_run=false
case "${1:-}" in
  --run) only_run=true ;;
  "") ;;
  *) echo "usage: scripts/setup.sh [--run]" >&2; exit 2 ;;
esac

# sudo drops the environment, so the frontend goes through env; without it a package that
# asks a question (tzdata) would wait for an answer.
apt_install() {
  local sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@"
}

# The package list without comments and blank lines; [run] and [test] begin its two groups.
list() {
  grep -Ev '^\s*(#|$)' "$root/scripts/apt-packages.txt" |
    if $only_run; then sed -n '/^\[run\]$/,/^\[test\]$/p'; else cat; fi |
    grep -v '^\['
}
mapfile -t wanted < <(list)
missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  apt_install "${missing[@]}"
fi

# The Windows build compiles SQLite and Brotli from Debian's source packages.
$only_run || bash "$root/scripts/windows-sources.sh"

# The page and the browser tests come from npm; Node itself ships with the machine,
# Debian's nodejs is the fallback when it does not.
if [ -f "$root/web/package.json" ]; then
  command -v npm >/dev/null || apt_install nodejs npm
  (cd "$root/web" && { [ -d node_modules ] && [ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund; })
fi
