#!/bin/sh
# The installer under Wine: a silent per-user install puts zelk.exe, its uninstaller and the
# Start menu entry in place; the silent uninstall takes them away with the launch-at-login
# value, and keeps the saved sign-in unless asked to remove it.
#   installer_test.sh WINE-RUN SETUP.EXE HOST-TESTS.EXE
# (the host's test program writes and finds the saved sign-in in Wine's credential store)
set -eu
run=$1
setup=$2
host_tests=$3
fail() { printf "FAIL: %s\n" "$*"; exit 1; }
win() { "$run" cmd /c "$@" 2>/dev/null | tr -d '\r'; }

"$run" "$setup" /S
local_app_data=$(win echo %LOCALAPPDATA%)
dir="$local_app_data\\Programs\\Zelk"
[ "$(win if exist "$dir\\zelk.exe" echo yes)" = yes ] || fail "zelk.exe not installed in $dir"
[ "$(win if exist "$dir\\uninstall.exe" echo yes)" = yes ] || fail "no uninstaller"
start_menu="$(win echo %APPDATA%)\\Microsoft\\Windows\\Start Menu\\Programs\\Zelk.lnk"
[ "$(win if exist "$start_menu" echo yes)" = yes ] || fail "no Start menu entry at $start_menu"
win reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.ovk.zelk' /v DisplayName \
  | grep -q Zelk || fail "not listed among installed programs"

# Launch at login as the program writes it; the uninstaller runs in place (_?=) so that it
# ends before this script goes on.
win reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Zelk /d "\"$dir\\zelk.exe\" --autostarted" /f >/dev/null
win reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Zelk | grep -q autostarted \
  || fail "could not set up the Run value"
"$run" "$host_tests" --store-sign-in || fail "could not save a sign-in"
"$run" "$dir\\uninstall.exe" /S "_?=$dir"
[ "$(win if exist "$dir\\zelk.exe" echo yes)" != yes ] || fail "zelk.exe still there"
[ "$(win if exist "$start_menu" echo yes)" != yes ] || fail "the Start menu entry is still there"
"$run" "$host_tests" --has-sign-in || fail "a silent uninstall removed the saved sign-in"
if win reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Zelk | grep -q Zelk; then
  fail "the Run value survived the uninstall"
fi
if win reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.ovk.zelk' | grep -q Zelk; then
  fail "still listed among installed programs"
fi

# Asked to, the uninstaller removes the saved sign-in too.
"$run" "$setup" /S
"$run" "$dir\\uninstall.exe" /S /REMOVESIGNIN "_?=$dir"
if "$run" "$host_tests" --has-sign-in; then fail "the saved sign-in survived /REMOVESIGNIN"; fi
echo "installer: install and uninstall passed"
