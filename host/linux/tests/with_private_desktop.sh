#!/usr/bin/env bash
# Runs a command inside a private session bus with its own home and runtime folders, so a
# test never meets the real user's keyring, notifications or tray, nor another test's. The
# bus activates nothing by itself: only the daemons asked for below are there.
#
#   with_private_desktop.sh [--keyring unlocked|absent] [--notifications FILE] -- command...
#
# --keyring unlocked   gnome-keyring with an unlocked login keyring (password "test")
# --keyring absent     gnome-keyring running, but with no keyring to store into
# (no --keyring)       no Secret Service on the bus at all
# --notifications FILE the fake notification daemon, writing each notification to FILE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
keyring="" notes=""
while [ $# -gt 0 ]; do
  case "$1" in
    --keyring) keyring=$2; shift 2 ;;
    --notifications) notes=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "with_private_desktop.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/home" "$scratch/runtime"
export HOME=$scratch/home XDG_RUNTIME_DIR=$scratch/runtime NO_AT_BRIDGE=1
export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache
unset DBUS_SESSION_BUS_ADDRESS
cat > "$scratch/bus.conf" <<CONF
<busconfig>
  <type>session</type>
  <listen>unix:dir=$scratch/runtime</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

[ -z "$notes" ] || : > "$notes"
export ZELK_TEST_KEYRING=$keyring ZELK_TEST_NOTES=$notes ZELK_TEST_HERE=$here
dbus-run-session --config-file="$scratch/bus.conf" -- bash -c '
  set -e
  case "$ZELK_TEST_KEYRING" in
    unlocked) eval "$(printf test | gnome-keyring-daemon --unlock --components=secrets)" ;;
    absent) eval "$(gnome-keyring-daemon --start --components=secrets)" ;;
  esac
  if [ -n "$ZELK_TEST_NOTES" ]; then
    /usr/bin/python3 "$ZELK_TEST_HERE/fake_notification_daemon.py" "$ZELK_TEST_NOTES" &
    gdbus wait --session --timeout 10 org.freedesktop.Notifications
  fi
  exec "$@"' bash "$@"
