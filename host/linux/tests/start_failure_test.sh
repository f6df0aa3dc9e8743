#!/bin/sh
# A start with an address the program must not use ends at once with status 1 and says why,
# on a display where the program could otherwise come up (run under xvfb-run).
set -u
program=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failed=0

expect_refusal() {  # setting=value, then the words the message must hold
  mkdir -p -m 700 "$dir/run"
  out=$(env XDG_RUNTIME_DIR="$dir/run" ZELK_DATA_DIR="$dir/data" "$1" \
        timeout 20 "$program" 2>&1)
  status=$?
  case "$status:$out" in
    "1:error while running Zelk: $2"*) ;;
    *) echo "with $1: status $status, said: $out"; failed=1 ;;
  esac
}

expect_refusal ZELK_SERVICE_URL=ftp://example.com 'the service address "ftp://example.com" cannot be used'
expect_refusal ZELK_SERVICE_URL=http://example.com 'the service address "http://example.com" cannot be used'
expect_refusal ZELK_DASHBOARD_URL=javascript:alert 'the dashboard address "javascript:alert" is no web address'
exit $failed
