#!/bin/sh
# The installer under Wine: a silent per-user install puts zelk.exe, its uninstaller, the
# Start menu entry, the uninstall entry with its size and the service address it was given in
# place; installing again over a running Zelk closes it first and keeps its sign-in, its local
# store and the address; the silent uninstall takes program and launch-at-login value away and
# keeps the sign-in and the store unless asked to remove them, which it does over a running
# copy too.
#   installer_test.sh WINE-RUN SETUP.EXE HOST-TESTS.EXE STAND-IN-FOLDER
# (the host's test program writes and finds the saved sign-in in Wine's credential store and
# waits for the program to be up)
set -eu
run=$1
setup=$2
host_tests=$3
standin=$4
fail() { printf "FAIL: %s\n" "$*"; exit 1; }
win() { "$run" cmd /c "$@" 2>/dev/null | tr -d '\r'; }
exists() { [ "$(win if exist "$1" echo yes)" = yes ]; }
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.ovk.zelk'
settings_key='HKCU\Software\OVK\Zelk'
zelk=
work_said=$(mktemp)
trap '[ -n "$zelk" ] && kill "$zelk" 2>/dev/null; rm -f "$work_said"; true' EXIT

# The program runs with the stand-in runtime and its own data in the default place.
unset ZELK_DATA_DIR ZELK_SERVICE_URL
"$run" reg add 'HKCU\Software\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}' \
  /v EBWebView /d "Z:$standin" /f /reg:32 >/dev/null 2>&1
start_zelk() {
  "$run" "$dir\\zelk.exe" >/dev/null 2>&1 &
  zelk=$!
  "$run" "$host_tests" --wait-for-program || fail "the installed Zelk did not start"
}
# The Zelk that start_zelk began has ended, within 15 s, with status $1.
ended_with() {
  waited=0
  while kill -0 "$zelk" 2>/dev/null; do
    [ $waited -lt 150 ] || fail "the running Zelk was not closed"
    sleep 0.1
    waited=$((waited + 1))
  done
  status=0
  wait "$zelk" || status=$?
  zelk=
  [ "$status" -eq "$1" ] || fail "the running Zelk ended with $status"
}

"$run" "$setup" /S /SERVICEURL=https://time.example.org
local_app_data=$(win echo %LOCALAPPDATA%)
dir="$local_app_data\\Programs\\Zelk"
data="$local_app_data\\com.ovk.zelk"
exists "$dir\\zelk.exe" || fail "zelk.exe not installed in $dir"
exists "$dir\\uninstall.exe" || fail "no uninstaller"
start_menu="$(win echo %APPDATA%)\\Microsoft\\Windows\\Start Menu\\Programs\\Zelk.lnk"
exists "$start_menu" || fail "no Start menu entry at $start_menu"
win reg query "$uninstall_key" /v DisplayName | grep -q Zelk || fail "not listed among installed programs"
size=$(win reg query "$uninstall_key" /v EstimatedSize | sed -n 's/.*REG_DWORD *0x\([0-9a-fA-F]*\).*/\1/p')
[ -n "$size" ] && [ $((0x$size)) -gt 100 ] || fail "the uninstall entry carries no size: '$size'"
win reg query "$settings_key" /v ServiceUrl | grep -q 'https://time.example.org' ||
  fail "the service address was not written"

# An upgrade over a running Zelk: it is asked to quit (status 0), and what it kept stays.
start_zelk
exists "$data\\local.db" || fail "the program made no local store"
"$run" "$host_tests" --store-sign-in || fail "could not save a sign-in"
"$run" "$setup" /S
ended_with 0
exists "$dir\\zelk.exe" || fail "zelk.exe missing after the upgrade"
"$run" "$host_tests" --has-sign-in || fail "the upgrade lost the saved sign-in"
exists "$data\\local.db" || fail "the upgrade lost the local store"
win reg query "$settings_key" /v ServiceUrl | grep -q 'https://time.example.org' ||
  fail "the upgrade lost the service address"

# Launch at login as the program writes it; the uninstaller runs in place (_?=) so that it
# ends before this script goes on.
win reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Zelk /d "\"$dir\\zelk.exe\" --autostarted" /f >/dev/null
win reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Zelk | grep -q autostarted \
  || fail "could not set up the Run value"
"$run" "$dir\\uninstall.exe" /S "_?=$dir"
exists "$dir\\zelk.exe" && fail "zelk.exe still there"
exists "$start_menu" && fail "the Start menu entry is still there"
"$run" "$host_tests" --has-sign-in || fail "a silent uninstall removed the saved sign-in"
exists "$data\\local.db" || fail "a silent uninstall removed the local store"
if win reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Zelk | grep -q Zelk; then
  fail "the Run value survived the uninstall"
fi
if win reg query "$uninstall_key" | grep -q Zelk; then fail "still listed among installed programs"; fi
if win reg query "$settings_key" | grep -q ServiceUrl; then fail "the service address survived"; fi

# Asked to, the uninstaller removes the saved sign-in and the local data too, closing the
# running copy first.
"$run" "$setup" /S
start_zelk
"$run" "$dir\\uninstall.exe" /S /REMOVESIGNIN "_?=$dir"
ended_with 0
if "$run" "$host_tests" --has-sign-in; then fail "the saved sign-in survived /REMOVESIGNIN"; fi
exists "$data" && fail "the local data survived /REMOVESIGNIN"
exists "$dir\\zelk.exe" && fail "zelk.exe survived the uninstall over a running copy"

# Without a usable runtime the installer, clicked through by hand, says what to install before
# it finishes.
"$run" reg delete 'HKCU\Software\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}' \
  /v EBWebView /f /reg:32 >/dev/null 2>&1
"$run" "$setup" >/dev/null 2>&1 &
zelk=$!
"$run" "$host_tests" --drive-setup > "$work_said" || fail "the installer said nothing of the runtime"
ended_with 0
said=$(tr -d '\r' < "$work_said" | tr '\n' ' ')
case $said in
  *"Microsoft Edge WebView2 Runtime, which is not on this computer"*"https://developer.microsoft.com/"*) ;;
  *) fail "the installer's message about the runtime says: $said" ;;
esac
exists "$dir\\zelk.exe" || fail "the installer clicked through installed nothing"
"$run" "$dir\\uninstall.exe" /S "_?=$dir"
echo "installer: installed with its size and the service address; upgraded over a running" \
  "Zelk keeping sign-in, store and address; uninstalled keeping them, and removing them on" \
  "request; without the runtime, said what to install"
