#!/usr/bin/python3
"""A stand-in for the desktop's notification daemon, for tests on a private session bus.

It owns org.freedesktop.Notifications, shows actions (GetCapabilities lists "actions"), and
writes every Notify call as one JSON line ({"id", "app_name", "replaces_id", "app_icon",
"summary", "body", "actions", "hints", "expire_timeout"}) to the file named by its one
argument, or to standard output. An "image-data" hint is written as its size ("64x64").

A test plays the user's click with `invoke(id, key)` below (the daemon's test method
com.ovk.zelk.TestNotifications.Invoke): the daemon signals ActionInvoked and then closes the
notification, as desktops do.

    dbus-run-session -- sh -c '
      /usr/bin/python3 fake_notification_daemon.py notes.jsonl & 
      gdbus wait --session --timeout 10 org.freedesktop.Notifications
      ./program-under-test'

It ends when the bus goes away (dbus-run-session ends it) or on SIGTERM.
"""
import json
import signal
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
TEST_INTERFACE = "com.ovk.zelk.TestNotifications"


def hint_text(key, value):
    if key == "image-data":
        return f"{int(value[0])}x{int(value[1])}"
    return str(value)


def invoke(note_id, key):
    """Takes the action `key` of notification `note_id`, from another process on the bus."""
    bus = dbus.SessionBus()
    daemon = bus.get_object(NAME, PATH)
    daemon.Invoke(dbus.UInt32(note_id), key, dbus_interface=TEST_INTERFACE)


class Daemon(dbus.service.Object):
    def __init__(self, bus, out):
        super().__init__(bus, PATH)
        self.out = out
        self.last_id = 0

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout):
        self.last_id += 1
        note = {
            "id": self.last_id,
            "app_name": str(app_name),
            "replaces_id": int(replaces_id),
            "app_icon": str(app_icon),
            "summary": str(summary),
            "body": str(body),
            "actions": [str(a) for a in actions],
            "hints": {str(k): hint_text(str(k), v) for k, v in hints.items()},
            "expire_timeout": int(timeout),
        }
        self.out.write(json.dumps(note) + "\n")
        self.out.flush()
        return self.last_id

    @dbus.service.method(NAME, in_signature="u")
    def CloseNotification(self, note_id):
        self.NotificationClosed(note_id, 3)

    @dbus.service.method(NAME, out_signature="as")
    def GetCapabilities(self):
        return ["body", "actions"]

    @dbus.service.signal(NAME, signature="us")
    def ActionInvoked(self, note_id, key):
        pass

    @dbus.service.signal(NAME, signature="uu")
    def NotificationClosed(self, note_id, reason):
        pass

    @dbus.service.method(TEST_INTERFACE, in_signature="us")
    def Invoke(self, note_id, key):
        self.ActionInvoked(note_id, key)
        self.NotificationClosed(note_id, 2)  # dismissed by the user

    @dbus.service.method(NAME, out_signature="ssss")
    def GetServerInformation(self):
        return ("fake-notifications", "zelk-tests", "1.0", "1.2")


def main():
    out = open(sys.argv[1], "a", encoding="utf-8") if len(sys.argv) > 1 else sys.stdout
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    bus.call_on_disconnection(lambda _conn: loop.quit())
    daemon = Daemon(bus, out)
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()
    del name, daemon


if __name__ == "__main__":
    main()
