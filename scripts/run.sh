#!/usr/bin/env bash
# Installs what is missing, builds the release preset and starts the local tracking service
# on http://127.0.0.1:4000 with a demo account. Stop it with Ctrl+C.
#   ZELK_DATA_DIR        where the service's database lives (default: $XDG_DATA_HOME/zelk)
#   ZELK_DEMO_EMAIL      demo account (default: demo@zelk.local)
#   ZELK_DEMO_PASSWORD   its password (default: demo-pass-123)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target zelk-service

data_dir=${ZELK_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/zelk}
mkdir -p "$data_dir"
db="$data_dir/service.db"
email=${ZELK_DEMO_EMAIL:-demo@zelk.local}
password=${ZELK_DEMO_PASSWORD:-demo-pass-123}
service="$root/build/release/service/zelk-service"

status=0
"$service" add-user --db "$db" --email "$email" --password "$password" --name "Demo User" \
  --role manager >/dev/null 2>&1 || status=$?
case $status in
  0) echo "run: added the demo account to $db" ;;
  3) ;;  # already there
  *) echo "run: could not add the demo account (status $status)" >&2; exit 1 ;;
esac

echo "run: sign in as $email with the password $password"
echo "run: dashboard on http://127.0.0.1:3000 (same account)"
exec "$service" serve --listen 127.0.0.1:4000 --db "$db" --dashboard 127.0.0.1:3000
