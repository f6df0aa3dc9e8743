#!/usr/bin/env bash
# The long fault campaign: SCENARIOS seeded scenarios (default 1000) of kills, service
# restarts, lost answers, time-outs, 5xx and 401 answers against the real zelk-service, in
# JOBS parallel runs (default 4) of the development build (sanitizers on). Prints each run's
# figures and their sum; fails when a punch was lost or doubled or a day disagrees.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scenarios=${SCENARIOS:-1000}
jobs=${JOBS:-4}
seed=${SEED:-$(date +%s)}
cmake --preset dev >/dev/null
cmake --build --preset dev --target zelk_fault_campaign zelk-service >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
per=$(( (scenarios + jobs - 1) / jobs ))
pids=()
for ((j = 0; j < jobs; j++)); do
  build/dev/tracker/tests/zelk_fault_campaign --scenarios "$per" --seed $((seed + j)) >"$out/$j" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
cat "$out"/*
# Sum the figures lines: "figures: scenarios N, kills N, ... (N s)".
grep -h '^figures:' "$out"/* | sed 's/^figures: //; s/ ([0-9]* s)$//' | awk -F', ' '
  { for (i = 1; i <= NF; i++) { n = split($i, w, " "); v = w[n]; k = $i; sub(/ [0-9]+$/, "", k);
      sum[k] += v; if (!(k in order)) { order[k] = ++count; names[count] = k } } }
  END { line = "total:"; for (i = 1; i <= count; i++) line = line sprintf(" %s %d%s", names[i],
        sum[names[i]], i < count ? "," : ""); print line }'
echo "seed $seed, $jobs runs"
exit $status
