#!/usr/bin/env bash
# Runs every fuzz target for a fixed number of executions and prints its figures: the inputs
# run, the time, the executions per second, the peak memory and whether it ended clean.
#   fuzz/run.sh [TARGET...]     default: every target
#   FUZZ_RUNS=10000000          executions per target
#   FUZZ_PARALLEL=4             targets at once (one core each)
#   FUZZ_SECONDS=N              also stop each target after N seconds (a busy machine)
# Each target grows its corpus in build/fuzz/corpus/NAME (the committed seeds stay as they
# are) and leaves a crashing input in build/fuzz/artifacts/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${FUZZ_RUNS:-10000000}
parallel=${FUZZ_PARALLEL:-4}
build=$root/build/fuzz

(cd "$root/fuzz" && cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -- -j"$parallel")
if (($#)); then targets=("$@"); else
  mapfile -t targets < <(cd "$root/fuzz" && ls -- *_fuzzer.cpp | sed 's/_fuzzer\.cpp$//')
fi

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
run_one() {
  local name=$1
  mkdir -p "$build/corpus/$name" "$build/artifacts"
  local extra=()
  # A hand-over is a command line: inputs of a few KiB full of separators only cost time.
  [ "$name" = hand_over ] && extra=(-max_len=1024)
  [ -n "${FUZZ_SECONDS:-}" ] && extra+=(-max_total_time="$FUZZ_SECONDS")
  # One input may take a minute before it counts as a hang: a busy shared machine stalls a
  # process for seconds at times. AddressSanitizer's quarantine (256 MB by default) is cut to
  # 16 MB, so that the memory limit measures what the code keeps, not freed blocks held back:
  # a quarantine of many small blocks pins far more pages than its size.
  if ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=16 \
      "$build/${name}_fuzzer" -runs="$runs" -rss_limit_mb=512 -timeout=60 -print_final_stats=1 \
      "${extra[@]}" \
      -artifact_prefix="$build/artifacts/$name-" \
      "$build/corpus/$name" "$root/fuzz/corpus/$name" >"$logs/$name.log" 2>&1; then
    echo ok >"$logs/$name.result"
  else
    echo FAILED >"$logs/$name.result"
  fi
}
export -f run_one
export build root runs logs
printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one {}'

status=0
printf '%-18s %12s %9s %9s %8s %8s  %s\n' target executions seconds exec/s rss_mb corpus result
for name in "${targets[@]}"; do
  log=$logs/$name.log
  stat() { sed -n "s/^stat::$1: *//p" "$log" | tail -1; }
  seconds=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  corpus=$(find "$build/corpus/$name" "$root/fuzz/corpus/$name" -type f | wc -l)
  result=$(cat "$logs/$name.result")
  printf '%-18s %12s %9s %9s %8s %8s  %s\n' "$name" "$(stat number_of_executed_units)" \
    "${seconds:--}" "$(stat average_exec_per_sec)" "$(stat peak_rss_mb)" "$corpus" "$result"
  if [ "$result" != ok ]; then
    status=1
    grep -m1 -E 'ERROR|SUMMARY|deadly|out-of-memory|timeout' "$log" || true
  fi
done
exit $status
