#!/bin/sh
# The real zelk.exe under Wine with the stand-in runtime registered the way the real one is:
# the program starts, serves its built-in entry page with the policy, hears the page's hello
# and draws it; a second start hands over and ends with 0; "Quit" chosen in the tray menu the
# interface sent ends the first copy with 0, holding nothing of the runtime's any more. The
# window opens in the screen's corner. A start that cannot be put together, and one without
# the runtime or with one that refuses, say so in a message box and end with 1. The web view
# self-test passes against the stand-in and fails, with its reason in its report, against a
# runtime that refuses.
#   program_test.sh WINE-RUN ZELK.EXE STAND-IN-FOLDER HOST-TESTS.EXE
# (the host's test program reads and closes the message about the missing runtime)
set -eu
run=$1
exe=$2
standin=$3
host_tests=$4
fail() { printf 'FAIL: %s\n' "$*"; [ -f "$work/standin.log" ] && cat "$work/standin.log"; exit 1; }
work=$(mktemp -d)
first=
trap '[ -n "$first" ] && kill "$first" 2>/dev/null; true' EXIT

export ZELK_DATA_DIR="Z:$work/data" ZELK_STANDIN_LOG="Z:$work/standin.log" \
  ZELK_STANDIN_SCRIPT="Z:$work/page.txt"
cat > "$work/page.txt" <<SCRIPT
send {"type":"hello","query":"","notificationPermission":"granted","reducedMotion":false,"hidden":false}
wait "type":"render"
shown
file Z:$work/second-done
tray-last
SCRIPT
runtime_key='HKCU\Software\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
"$run" reg add "$runtime_key" /v EBWebView /d "Z:$standin" /f /reg:32 >/dev/null 2>&1

"$run" "$exe" > "$work/first.out" 2>&1 &
first=$!
waited=0
until grep -q 'Page.Saw' "$work/standin.log" 2>/dev/null; do
  kill -0 "$first" 2>/dev/null || fail "zelk.exe ended early: $(cat "$work/first.out")"
  [ $waited -lt 600 ] || fail "the page was never drawn"
  sleep 0.1
  waited=$((waited + 1))
done
grep -q 'Page.Served 200 bytes=[1-9][0-9]* policy' "$work/standin.log" || fail "entry page not served"
# The version resource (its description is the name Task Manager shows) and the manifest's
# per-monitor DPI awareness, as the process has them.
grep -q 'Page.Program version=0.1.0 dpi-awareness=per-monitor description=Zelk$' "$work/standin.log" ||
  fail "the program's resources did not take: $(grep Page.Program "$work/standin.log")"
# Started by hand, the window opens in the corner of Wine's 1280 x 800 screen (96 dpi): 12 px
# from the right edge, 12 + 56 from the bottom.
waited=0
until grep -q 'Page.Shown' "$work/standin.log"; do
  [ $waited -lt 300 ] || fail "the window was never shown"
  sleep 0.1
  waited=$((waited + 1))
done
set -- $(sed -n 's/^Page.Shown //p' "$work/standin.log" | tr -d '\r')
[ $(($1 + $3)) -eq 1268 ] && [ $(($2 + $4)) -eq 732 ] ||
  fail "the window stood at $1,$2 with size $3 x $4, not in the corner"

"$run" "$exe" --autostarted || fail "the second copy did not end with 0"
touch "$work/second-done"
# Not forever: a quit that hangs is a failure.
waited=0
while kill -0 "$first" 2>/dev/null; do
  [ $waited -lt 300 ] || fail "quit did not end the program"
  sleep 0.1
  waited=$((waited + 1))
done
status=0
wait "$first" || status=$?
first=
[ "$status" -eq 0 ] || fail "quit ended with $status: $(cat "$work/first.out")"
grep -q '^StandIn.Check clean' "$work/standin.log" ||
  fail "the runtime's objects were not given back right: $(grep '^StandIn\.' "$work/standin.log")"

# The self-test a person runs: the verdict in a message box naming the report file.
selftest() {
  rm -f "$work/selftest.txt"
  status=0
  "$run" "$exe" --webview-selftest "Z:$work/selftest.txt" > "$work/selftest.out" 2>&1 &
  first=$!
  "$run" "$host_tests" --answer-message-box > "$work/selftest-box.txt" ||
    fail "the self-test showed no message: $(cat "$work/selftest.out")"
  wait "$first" || status=$?
  first=
  grep -q "selftest.txt" "$work/selftest-box.txt" || fail "the message does not name the report"
}
selftest
[ "$status" -eq 0 ] || fail "the self-test failed: $(cat "$work/selftest.txt")"
grep -q 'self-test passed' "$work/selftest-box.txt" || fail "the message does not say it passed"
grep -q '^self-test passed' "$work/selftest.txt" || fail "the report does not say it passed"
ZELK_STANDIN_MODE=refuse selftest
[ "$status" -eq 1 ] || fail "the self-test against a refusing runtime ended with $status"
grep -q 'FAILED' "$work/selftest-box.txt" || fail "the message does not say it failed"
grep -q '^FAIL environment created: .*(0x80070005)' "$work/selftest.txt" ||
  fail "the report does not say why: $(cat "$work/selftest.txt")"

ZELK_SERVICE_URL=ftp://example.com "$run" "$exe" > "$work/failed.out" 2>&1 &
first=$!
"$run" "$host_tests" --answer-message-box > "$work/failed.txt" ||
  fail "no message about the failed start: $(cat "$work/failed.out")"
grep -q 'the service address "ftp://example.com" cannot be used' "$work/failed.txt" ||
  fail "the message does not say why: $(tr -d '\r' < "$work/failed.txt")"
status=0
wait "$first" || status=$?
first=
[ "$status" -eq 1 ] || fail "a start with a bad service address ended with $status"
grep -q '^error while running Zelk: ' "$work/failed.out" ||
  fail "a failed start did not say why: $(cat "$work/failed.out")"

# A runtime that is there but refuses, late, the environment or the controller: asked three
# times, then told in a message box as refusing (not as missing), and the program ends with 1.
for mode in refuse controller-refuse; do
  rm -f "$work/standin.log"
  ZELK_STANDIN_MODE=$mode "$run" "$exe" > "$work/refused.out" 2>&1 &
  first=$!
  "$run" "$host_tests" --answer-message-box > "$work/refused.txt" ||
    fail "no message about the refusing runtime ($mode): $(cat "$work/refused.out")"
  status=0
  wait "$first" || status=$?
  first=
  [ "$status" -eq 1 ] || fail "a start with a refusing runtime ($mode) ended with $status"
  said=$(tr -d '\r' < "$work/refused.txt" | tr '\n' ' ')
  case $mode in
    refuse) step="would not start" ;;
    *) step="would not open Zelk's window" ;;
  esac
  case $said in
    *"WebView2 Runtime is installed, but it $step: "*"(0x80070005)"*"It was asked 3 times."*) ;;
    *) fail "the message about the refusing runtime ($mode) says: $said" ;;
  esac
  [ "$(grep -c '^CreateWebViewEnvironmentWithOptionsInternal' "$work/standin.log")" -eq 3 ] ||
    fail "the environment was not asked for three times ($mode)"
done

"$run" reg delete "$runtime_key" /v EBWebView /f /reg:32 >/dev/null 2>&1
"$run" "$exe" > "$work/missing.out" 2>&1 &
first=$!
"$run" "$host_tests" --answer-message-box > "$work/message.txt" ||
  fail "no message about the missing runtime: $(cat "$work/missing.out")"
grep -q 'Install the .*WebView2 Runtime' "$work/message.txt" ||
  fail "the message does not say what to install: $(tr -d '\r' < "$work/message.txt")"
status=0
wait "$first" || status=$?
first=
[ "$status" -eq 1 ] || fail "a start without the runtime ended with $status"
rm -rf "$work"
echo "program: started, drew the page, opened in the corner, handed over and quit with 0; a" \
  "failed start, a refusing runtime (three times asked) and a missing one said so and ended" \
  "with 1; the self-test passed, and failed against a refusing runtime"
