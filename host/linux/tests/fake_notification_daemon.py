#!/usr/bin/python3
"""A stand-in for the desktop's notification daemon, for tests on a private session bus.

It owns org.freedesktop.Notifications and writes every Notify call as one JSON line
({"app_name", "replaces_id", "app_icon", "summary", "body", "actions", "hints",
"expire_timeout"}) to the file named by its one argument, or to standard output.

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


class Daemon(dbus.service.Object):
    def __init__(self, bus, out):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.out = out
        self.last_id = 0

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout):
        self.last_id += 1
        note = {
            "app_name": str(app_name),
            "replaces_id": int(replaces_id),
            "app_icon": str(app_icon),
            "summary": str(summary),
            "body": str(body),
            "actions": [str(a) for a in actions],
            "hints": {str(k): str(v) for k, v in hints.items()},
            "expire_timeout": int(timeout),
        }
        self.out.write(json.dumps(note) + "\n")
        self.out.flush()
        return self.last_id

    @dbus.service.method(NAME, in_signature="u")
    def CloseNotification(self, _id):
        pass

    @dbus.service.method(NAME, out_signature="as")
    def GetCapabilities(self):
        return ["body"]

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
