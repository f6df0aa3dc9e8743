#!/usr/bin/env bash
# Installs what is missing for the Linux build (scripts/setup.sh --run: no Windows sources),
# builds the programs it starts from the release preset (configured once; later runs rebuild
# only what changed), starts the local tracking service on
# http://127.0.0.1:4000 with a demo account, and runs Zelk against it: the desktop program
# (in the tray, its window next to it) when a display is there, else, or with --browser, the
# browser face (zelk-web prints the address to open, and opens it when it can). Stop with
# Ctrl+C, or Quit in Zelk's tray menu.
#   scripts/run.sh [--browser]
#   ZELK_DATA_DIR        where the service's database and Zelk's local data live
#                        (default: $XDG_DATA_HOME/zelk)
#   ZELK_DEMO_EMAIL      demo account (default: demo@zelk.local)
#   ZELK_DEMO_PASSWORD   its password (default: demo-pass-123)
#   ZELK_WEB_LISTEN      zelk-web's address (default: 127.0.0.1:4100)
#   ZELK_NO_OPEN=1       only print Zelk's address, do not start a browser
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
face=desktop
case "${1:-}" in
  --browser) face=browser ;;
  "") [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || face=browser ;;
  *) echo "usage: scripts/run.sh [--browser]" >&2; exit 2 ;;
esac
bash scripts/setup.sh --run
# Configured once: from then on the build itself configures again when a CMakeLists changes.
[ -f build/release/build.ninja ] || cmake --preset release >/dev/null
if [ "$face" = desktop ]; then
  cmake --build --preset release --target zelk-service zelk
else
  cmake --build --preset release --target zelk-service zelk-web
fi

# Both databases hold sign-in secrets (the service's password hashes and tokens, Zelk's
# tokens): whatever they create from here on is for this user alone.
umask 077
data_dir=${ZELK_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/zelk}
mkdir -p -m 700 "$data_dir"
db="$data_dir/service.db"
email=${ZELK_DEMO_EMAIL:-demo@zelk.local}
password=${ZELK_DEMO_PASSWORD:-demo-pass-123}
service="$root/build/release/service/zelk-service"
web="$root/build/release/host/browser/zelk-web"
desktop="$root/build/release/host/linux/zelk"

status=0
# The password goes in on standard input: a command line is there for every user to read.
printf '%s\n' "$password" | "$service" add-user --db "$db" --email "$email" --name "Demo User" \
  --role manager >/dev/null 2>&1 || status=$?
case $status in
  0) echo "run: added the demo account to $db" ;;
  3) ;;  # already there
  *) echo "run: could not add the demo account (status $status)" >&2; exit 1 ;;
esac

pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap stop EXIT
trap 'exit 130' INT TERM

"$service" serve --listen 127.0.0.1:4000 --db "$db" --dashboard 127.0.0.1:3000 &
pids+=($!)

export ZELK_SERVICE_URL=http://127.0.0.1:4000 ZELK_DASHBOARD_URL=http://127.0.0.1:3000
export ZELK_DATA_DIR="$data_dir"
if [ "$face" = desktop ]; then
  "$desktop" &
  pids+=($!)
  sleep 1
  echo "run: Zelk's window is next to its tray icon; sign in as $email with the password $password"
else
  open_flag=()
  [ "${ZELK_NO_OPEN:-}" = 1 ] && open_flag=(--no-open)
  "$web" --listen "${ZELK_WEB_LISTEN:-127.0.0.1:4100}" "${open_flag[@]}" &
  pids+=($!)
  sleep 1
  echo "run: Zelk is at the 'open http://...' address above (it opens one page; the 'or file://...'"
  echo "run: page opens Zelk again and again); sign in as $email with the password $password"
fi
echo "run: dashboard on http://127.0.0.1:3000 (same account)"
wait -n "${pids[@]}"
