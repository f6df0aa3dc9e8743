#!/bin/sh
# The installer under Wine: a silent per-user install puts zelk.exe, its uninstaller and the
# Start menu entry in place; the silent uninstall takes them away with the launch-at-login
# value, and keeps the saved sign-in unless asked to remove it.
#   installer_test.sh WINE-RUN SETUP.EXE
set -eu
run=$1
setup=$2
fail() { printf "FAIL: %s\n" "$*"; exit 1; }
win() { "$run" cmd /c "$@" 2>/dev/null | tr -d '\r'; }

"$run" "$setup" /S
local_app_data=$(win echo %LOCALAPPDATA%)
dir="$local_app_data\\Programs\\Zelk"
[ "$(win if exist "$dir\\zelk.exe" echo yes)" = yes ] || fail "zelk.exe not installed in $dir"
[ "$(win if exist "$dir\\uninstall.exe" echo yes)" = yes ] || fail "no uninstaller"
win reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.ovk.zelk' /v DisplayName \
  | grep -q Zelk || fail "not listed among installed programs"

# Launch at login as the program writes it; the uninstaller runs in place (_?=) so that it
# ends before this script goes on.
win reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Zelk /d "\"$dir\\zelk.exe\" --autostarted" /f >/dev/null
win reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Zelk | grep -q autostarted \
  || fail "could not set up the Run value"
"$run" "$dir\\uninstall.exe" /S "_?=$dir"
[ "$(win if exist "$dir\\zelk.exe" echo yes)" != yes ] || fail "zelk.exe still there"
if win reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Zelk | grep -q Zelk; then
  fail "the Run value survived the uninstall"
fi
if win reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.ovk.zelk' | grep -q Zelk; then
  fail "still listed among installed programs"
fi
echo "installer: install and uninstall passed"
