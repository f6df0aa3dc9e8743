#!/usr/bin/python3
"""A test StatusNotifierWatcher, and a small client that drives the items registered with it.

Run it on a private session bus (dbus-run-session, or with_private_desktop.sh beside this
file). Serving:

    status_notifier_watcher.py serve &     # owns org.kde.StatusNotifierWatcher; prints
                                           # "ready", then "registered SERVICE PATH" and
                                           # "unregistered SERVICE PATH" lines
    status_notifier_watcher.py serve --signals &   # also prints, as a panel would hear them,
                                           # "signal NewToolTip" and "signal LayoutUpdated
                                           # REVISION" from the items (read them all: a full
                                           # pipe would stop the watcher)

Driving the first registered item (each command prints JSON or fails with status 1):

    status_notifier_watcher.py wait [--timeout S]   # until an item is registered; its "service path"
    status_notifier_watcher.py gone [--timeout S]   # until no item is registered
    status_notifier_watcher.py props                # the item's properties (pixmaps as [w, h, bytes])
    status_notifier_watcher.py activate             # Activate(0, 0), as a left click
    status_notifier_watcher.py menu                 # {"revision", "entries": [{id, label, enabled, type}]}
    status_notifier_watcher.py click LABEL          # Event(id, "clicked") on the entry with that label
    status_notifier_watcher.py click-id ID          # the same by dbusmenu id (any id, for stale ones)

The same functions can be imported (item(), properties(), menu(), click()...) by a Python test.
"""
import json
import signal
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"


class Watcher(dbus.service.Object):
    def __init__(self, bus, signals):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus = bus
        self.signals = signals
        self.items = []  # "service/path"
        self.watches = {}

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # Items pass their bus name, or an object path that lives under the sender's name.
        name, path = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
        key = f"{name}{path}"
        if key not in self.items:
            self.items.append(key)
            self.watches[key] = [
                self.bus.watch_name_owner(name, lambda owner, k=key: self._owner(k, owner))]
            if self.signals:
                self.watches[key] += [
                    self.bus.add_signal_receiver(self._signal, bus_name=name,
                                                 member_keyword="member", dbus_interface=ITEM),
                    self.bus.add_signal_receiver(self._signal, bus_name=name,
                                                 member_keyword="member", dbus_interface=MENU,
                                                 signal_name="LayoutUpdated")]
            print(f"registered {name} {path}", flush=True)
            self.StatusNotifierItemRegistered(key)

    def _signal(self, *args, member=None):
        print(" ".join(["signal", member, *(str(int(a)) for a in args[:1])]), flush=True)

    def _owner(self, key, owner):
        if owner == "" and key in self.items:
            self.items.remove(key)
            for match in self.watches.pop(key):
                match.remove() if hasattr(match, "remove") else match.cancel()
            name, _, path = key.partition("/")
            print(f"unregistered {name} /{path}", flush=True)
            self.StatusNotifierItemUnregistered(key)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, _service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, _key):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemUnregistered(self, _key):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, _interface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": True,
            "ProtocolVersion": dbus.Int32(0),
        }


def serve(signals=False):
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    loop = GLib.MainLoop()
    bus.call_on_disconnection(lambda _conn: loop.quit())
    watcher = Watcher(bus, signals)
    name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    print("ready", flush=True)
    loop.run()
    del name, watcher


# The client side.

def _bus():
    return dbus.SessionBus()


def registered():
    watcher = _bus().get_object(WATCHER, "/StatusNotifierWatcher")
    return [str(i) for i in watcher.Get(WATCHER, "RegisteredStatusNotifierItems",
                                        dbus_interface=dbus.PROPERTIES_IFACE)]


def wait(timeout=10.0, want_items=True):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            items = registered()
        except dbus.DBusException:
            items = []
        if bool(items) == want_items:
            return items
        time.sleep(0.05)
    raise TimeoutError("an item registered" if want_items else "no item registered")


def item():
    """(bus name, object path) of the first registered item."""
    items = registered()
    if not items:
        raise LookupError("no item is registered")
    name, _, path = items[0].partition("/")
    return name, "/" + path


def _plain(value):
    if isinstance(value, dbus.Struct) and len(value) == 3 and isinstance(value[2], dbus.Array) \
            and value[2].signature == "y":
        return [int(value[0]), int(value[1]), len(value[2])]
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [_plain(v) for v in value]
    if isinstance(value, dbus.Dictionary):
        return {str(k): _plain(v) for k, v in value.items()}
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Int32, dbus.UInt32, dbus.Int64, dbus.Byte)):
        return int(value)
    return str(value)


def properties():
    name, path = item()
    obj = _bus().get_object(name, path)
    return _plain(obj.GetAll(ITEM, dbus_interface=dbus.PROPERTIES_IFACE))


def pixmap(size):
    """The item's IconPixmap of that size as bytes (ARGB32, network byte order)."""
    name, path = item()
    obj = _bus().get_object(name, path)
    for width, height, data in obj.Get(ITEM, "IconPixmap", dbus_interface=dbus.PROPERTIES_IFACE):
        if width == size and height == size:
            return bytes(data)
    raise LookupError(f"no {size} x {size} pixmap")


def activate():
    name, path = item()
    _bus().get_object(name, path).Activate(0, 0, dbus_interface=ITEM)


def _menu_object():
    name, path = item()
    obj = _bus().get_object(name, path)
    menu_path = obj.Get(ITEM, "Menu", dbus_interface=dbus.PROPERTIES_IFACE)
    return _bus().get_object(name, menu_path)


def menu():
    revision, (root, _props, children) = _menu_object().GetLayout(0, -1, [], dbus_interface=MENU)
    entries = []
    for child in children:
        entry_id, props, _ = child
        entries.append({
            "id": int(entry_id),
            "label": str(props.get("label", "")),
            "enabled": bool(props.get("enabled", True)),
            "type": str(props.get("type", "standard")),
        })
    return {"revision": int(revision), "root": int(root), "entries": entries}


def click_id(entry_id):
    _menu_object().Event(dbus.Int32(entry_id), "clicked", dbus.Int32(0, variant_level=1),
                         dbus.UInt32(0), dbus_interface=MENU)


def click(label):
    for entry in menu()["entries"]:
        if entry["label"] == label:
            return click_id(entry["id"])
    raise LookupError(f"no menu entry {label!r}")


def main(argv):
    command, args = argv[1] if len(argv) > 1 else "", argv[2:]
    timeout = float(args[args.index("--timeout") + 1]) if "--timeout" in args else 10.0
    try:
        if command == "serve":
            return serve(signals="--signals" in args)
        if command == "wait":
            result = wait(timeout)
        elif command == "gone":
            result = wait(timeout, want_items=False)
        elif command == "props":
            result = properties()
        elif command == "activate":
            result = activate()
        elif command == "menu":
            result = menu()
        elif command == "click":
            result = click(args[0])
        elif command == "click-id":
            result = click_id(int(args[0]))
        else:
            print(__doc__, file=sys.stderr)
            return 2
    except (dbus.DBusException, LookupError, TimeoutError) as error:
        print(f"status_notifier_watcher.py {command}: {error}", file=sys.stderr)
        return 1
    print(json.dumps(result, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
