#!/usr/bin/env bash
# The service's figures against a fresh service on 127.0.0.1 (release build):
#   - delivery: 10 000 pending punches of each shape sent as the program sends them, and the
#     longest wait of another account's GET /me meanwhile;
#   - load: sync batches of 1 and of 500 events, 64 connections, 10 seconds each.
# Prints the figures; `run.sh delivery` prints only the first.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target zelk-service zelk-service-load zelk-service-delivery >/dev/null
build/release/service/zelk-service-delivery --punches "${PUNCHES:-10000}"
[ "${1:-}" = delivery ] && exit 0
for batch in 1 500; do
  build/release/service/zelk-service-load --connections 64 --batch "$batch" --seconds "${SECONDS_PER_RUN:-10}"
done
