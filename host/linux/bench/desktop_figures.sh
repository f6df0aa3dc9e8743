#!/usr/bin/env bash
# The desktop program's start time, CPU and memory beside a bare WebKitGTK window, measured
# in one run inside a private X display and session bus. Builds the release preset first.
#   host/linux/bench/desktop_figures.sh [--seconds N]     (N: each CPU stretch, default 120)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target zelk zelk-service zelk-bare-web-view >/dev/null
export ZELK_PROGRAM=$root/build/release/host/linux/zelk
export ZELK_SERVICE=$root/build/release/service/zelk-service
export ZELK_BARE_WEB_VIEW=$root/build/release/host/linux/zelk-bare-web-view
exec xvfb-run -a -s "-screen 0 1920x1080x24" \
  "$root/host/linux/tests/with_private_desktop.sh" --keyring unlocked -- \
  /usr/bin/python3 "$root/host/linux/bench/desktop_figures.py" "$@"
