#!/usr/bin/python3
"""A stand-in for logind on a private bus that the program takes for the system bus
(DBUS_SYSTEM_BUS_ADDRESS): the manager's Inhibit (a pipe's end as the delay lock),
GetSessionByPID and its PrepareForSleep and PrepareForShutdown, and one session that signals
Lock and Unlock. A test plays the system with `emit(address, what)` (the stand-in's test
method com.ovk.zelk.TestLogind.Emit): "lock", "unlock", "sleep", "wake", "shutdown".

    fake_logind.py ADDRESS      prints "ready" once it owns org.freedesktop.login1
"""
import os
import signal
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.login1"
MANAGER = "org.freedesktop.login1.Manager"
SESSION = "org.freedesktop.login1.Session"
SESSION_PATH = "/org/freedesktop/login1/session/_1"
TEST_INTERFACE = "com.ovk.zelk.TestLogind"


class Session(dbus.service.Object):
    @dbus.service.signal(SESSION)
    def Lock(self):
        pass

    @dbus.service.signal(SESSION)
    def Unlock(self):
        pass


class Manager(dbus.service.Object):
    def __init__(self, bus, session):
        super().__init__(bus, "/org/freedesktop/login1")
        self.session = session
        self.inhibitors = 0

    @dbus.service.method(MANAGER, in_signature="ssss", out_signature="h")
    def Inhibit(self, _what, _who, _why, _mode):
        # The lock is the write end of a pipe; the read end is dropped, nothing waits on it.
        read, write = os.pipe()
        os.close(read)
        self.inhibitors += 1
        held = dbus.types.UnixFd(write)
        os.close(write)
        return held

    @dbus.service.method(MANAGER, in_signature="u", out_signature="o")
    def GetSessionByPID(self, _pid):
        return dbus.ObjectPath(SESSION_PATH)

    @dbus.service.signal(MANAGER, signature="b")
    def PrepareForSleep(self, before):
        pass

    @dbus.service.signal(MANAGER, signature="b")
    def PrepareForShutdown(self, before):
        pass

    @dbus.service.method(TEST_INTERFACE, in_signature="s")
    def Emit(self, what):
        {"lock": self.session.Lock, "unlock": self.session.Unlock,
         "sleep": lambda: self.PrepareForSleep(True),
         "wake": lambda: self.PrepareForSleep(False),
         "shutdown": lambda: self.PrepareForShutdown(True)}[what]()

    @dbus.service.method(TEST_INTERFACE, out_signature="u")
    def Inhibitors(self):
        return self.inhibitors


def emit(address, what):
    bus = dbus.bus.BusConnection(address)
    bus.get_object(NAME, "/org/freedesktop/login1").Emit(what, dbus_interface=TEST_INTERFACE)
    bus.close()


def inhibitors(address):
    bus = dbus.bus.BusConnection(address)
    count = bus.get_object(NAME, "/org/freedesktop/login1").Inhibitors(
        dbus_interface=TEST_INTERFACE)
    bus.close()
    return int(count)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(sys.argv[1])
    loop = GLib.MainLoop()
    bus.call_on_disconnection(lambda _conn: loop.quit())
    session = Session(bus, SESSION_PATH)
    manager = Manager(bus, session)
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    print("ready", flush=True)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()
    del name, manager


if __name__ == "__main__":
    main()
