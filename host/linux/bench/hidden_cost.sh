#!/usr/bin/env bash
# What zelk costs while it waits in the tray, beside its floors, measured in one run inside a
# private X display and session bus. Builds the release preset first.
#   host/linux/bench/hidden_cost.sh [--seconds N] [--cycles N] [--clicks N]
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
cd "$root"
release=$root/build/release
cmake --preset release >/dev/null
cmake --build --preset release --target zelk zelk-service zelk-bare-tray zelk-bare-tray-web \
  zelk-first-frame >/dev/null
export ZELK_PROGRAM=$release/host/linux/zelk ZELK_SERVICE=$release/service/zelk-service
export ZELK_BARE_TRAY=$release/host/linux/zelk-bare-tray
export ZELK_BARE_TRAY_WEB=$release/host/linux/zelk-bare-tray-web
export ZELK_FIRST_FRAME=$release/host/linux/zelk-first-frame
exec xvfb-run -a -s "-screen 0 1920x1080x24" \
  "$root/host/linux/tests/with_private_desktop.sh" --keyring unlocked -- \
  /usr/bin/python3 "$root/host/linux/bench/hidden_cost.py" "$@"
