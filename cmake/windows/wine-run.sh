#!/bin/sh
# Runs a Windows program under Wine in the build's own prefix (made on first use), with no
# crash debugger and no offer to download Mono or Gecko. WINEPREFIX may name another prefix.
set -eu
prefix=${WINEPREFIX:-${ZELK_BUILD_DIR:?ZELK_BUILD_DIR or WINEPREFIX must be set}/wine-prefix}
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# One test makes the prefix; the others wait for it instead of making it at the same time.
# In it a crash ends the program at once, its status the exception's code, after Wine's line
# naming the fault and its address: the debugger Wine starts by default can hang, and when it
# ends the program itself the status is sometimes 0, so a crashed suite would pass.
ready="$prefix/.zelk-ready-2"
if [ ! -f "$ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  flock "$prefix.lock" sh -c '
    [ -f "$1" ] && exit 0
    wineboot --init >/dev/null 2>&1
    wine reg add "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug" \
      /v Debugger /d "" /f >/dev/null 2>&1
    wine reg add "HKCU\\Software\\Wine\\WineDbg" /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    touch "$1"' sh "$ready"
fi
# A test program of the local service runs inside zelk-service-broker, which starts the Linux
# service for it.
if [ -n "${ZELK_SERVICE_BROKER_BINARY:-}" ] && [ -z "${ZELK_SERVICE_BROKER:-}" ]; then
  exec "$ZELK_SERVICE_BROKER_BINARY" wine "$@"
fi
exec wine "$@"
