#!/usr/bin/env bash
# Measures sync throughput and latency against a fresh service on 127.0.0.1 (release build):
# batches of 1 and of 500 events, 64 connections, 10 seconds each. Prints the figures.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target zelk-service zelk-service-load >/dev/null
for batch in 1 500; do
  build/release/service/zelk-service-load --connections 64 --batch "$batch" --seconds "${SECONDS_PER_RUN:-10}"
done
