#!/usr/bin/python3
"""The window beside the tray on a desktop with panels: openbox keeps the work area free of a
panel at the top or at the bottom, and the window goes to the corner of that area nearest the
tray icon; where no tray shows the icon, a close minimizes the window into the taskbar instead
of hiding it. The panels are trayer (an X tray, with its strut) and the real Xfce panel (its
status tray, a StatusNotifierItem host that gives the click's place, and its task list).
Screenshots of the Xfce cases go to $ZELK_TEST_OUTPUT/linux/.

Run inside xvfb-run (1280 x 800) and with_private_desktop.sh:
    placement_test.py WINDOW_PROBE
"""
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import status_notifier_watcher as sni  # noqa: E402
from tray_test import Process  # noqa: E402

PROBE = None
OUTPUT = os.path.join(os.environ.get("ZELK_TEST_OUTPUT", tempfile.gettempdir()), "linux")
SCREEN = (1280, 800)
PANEL = 32      # trayer's height, kept free by its strut
INSET = 12      # the gap between the window and the work area's edges
SIZE = (380, 400)


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, check=False).stdout


def wait(predicate, what, timeout=10):
    deadline = time.monotonic() + timeout
    while not (value := predicate()):
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out: {what}")
        time.sleep(0.1)
    return value


def main_window():
    for window in run("xdotool", "search", "--name", "^Zelk$").split():
        if '"main"' in run("xprop", "-id", window, "WM_WINDOW_ROLE"):
            return window
    return None


def geometry(window):
    info = run("xwininfo", "-id", window)
    value = lambda label: int(re.search(label + r":\s+(-?\d+)", info).group(1))  # noqa: E731
    return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
            value("Height"))


def viewable(window):
    return "IsViewable" in run("xwininfo", "-id", window)


def corner(where, panel, thickness=PANEL):
    """The window's place and size in the given corner of the work area left by a panel at
    the top, at the bottom, or none."""
    w, h = SIZE
    top = thickness if panel == "top" else 0
    bottom = SCREEN[1] - (thickness if panel == "bottom" else 0)
    x = INSET if where.endswith("left") else SCREEN[0] - w - INSET
    y = top + INSET if where.startswith("top") else bottom - h - INSET
    return (x, y, w, h)


class Desktop(unittest.TestCase):
    """openbox on the display, and what every case does there."""

    def setUp(self):
        self.openbox = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (self.openbox.terminate(), self.openbox.wait(10)))
        time.sleep(0.5)

    def panel(self, edge, align):
        """trayer along `edge`, 64 px wide at `align`, its strut telling the window manager."""
        tray = subprocess.Popen(["trayer", "--edge", edge, "--align", align, "--widthtype",
                                 "pixel", "--width", "64", "--heighttype", "pixel", "--height",
                                 str(PANEL), "--SetDockType", "true", "--SetPartialStrut", "true"])
        self.addCleanup(lambda: (tray.terminate(), tray.wait(10)))
        # openbox has taken the strut into the work area.
        wait(lambda: f"_NET_WORKAREA(CARDINAL) = 0, {PANEL if edge == 'top' else 0}, 1280, "
             f"{SCREEN[1] - PANEL}" in run("xprop", "-root", "_NET_WORKAREA"),
             "the work area without the panel")

    def probe(self, kind):
        probe = Process(PROBE)
        self.addCleanup(probe.stop)
        self.assertEqual(probe.line(), f"created {kind}")
        return probe

    def docked(self, probe):
        wait(lambda: probe.send("tray") == "tray shown", "the icon docked")

    def click_icon(self, probe, x, y):
        for _ in range(50):  # the icon takes clicks a moment after it has docked
            run("xdotool", "mousemove", str(x), str(y), "click", "1")
            time.sleep(0.1)
            if "action open" in probe.reports():
                return
        self.fail("the icon's click never came")

    def placed(self, where, panel, thickness=PANEL):
        window = wait(main_window, "the window")
        wanted = corner(where, panel, thickness)
        try:
            wait(lambda: viewable(window) and geometry(window) == wanted,
                 f"the window in the {where} corner", timeout=5)
        except AssertionError as error:
            raise AssertionError(f"{error}: {wanted} wanted, {geometry(window)} found") from None
        return window

    def close(self, window):
        for _ in range(3):  # the key may come before the window manager gave the focus
            run("xdotool", "windowactivate", "--sync", window)
            run("xdotool", "key", "--clearmodifiers", "alt+F4")
            try:
                return wait(lambda: not viewable(window), "the window gone", timeout=3)
            except AssertionError:
                pass
        self.fail("the close request did nothing")


class TrayerPanel(Desktop):
    """trayer, an X tray with its strut, at each corner; the test watcher; no tray at all."""

    def test_the_window_goes_to_the_work_areas_corner_next_to_the_docked_icon(self):
        for edge, align, x, y, where in (("top", "right", 1260, 16, "top right"),
                                         ("top", "left", 20, 16, "top left"),
                                         ("bottom", "left", 20, 784, "bottom left"),
                                         ("bottom", "right", 1260, 784, "bottom right")):
            with self.subTest(f"panel at the {edge} {align}"):
                try:
                    self.panel(edge, align)
                    probe = self.probe("xembed")
                    self.docked(probe)
                    self.assertEqual(probe.send(f"show {SIZE[0]} {SIZE[1]}"), "shown")
                    self.placed(where, edge)
                    self.click_icon(probe, x, y)
                    self.placed(where, edge)
                finally:  # each panel on a desktop of its own
                    self.doCleanups()
                    self.setUp()

    def test_a_status_notifier_click_places_the_window_and_without_one_the_panel_decides(self):
        self.panel("top", "right")
        watcher = Process(sys.executable, sni.__file__, "serve")
        self.addCleanup(watcher.stop)
        self.assertEqual(watcher.line(), "ready")
        probe = self.probe("statusNotifier")
        sni.wait()
        wait(lambda: probe.send("tray") == "tray shown", "the item taken by a tray")
        # Nothing clicked yet: the panel at the top holds the tray.
        self.assertEqual(probe.send("icon"), "icon unknown")
        self.assertEqual(probe.send(f"show {SIZE[0]} {SIZE[1]}"), "shown")
        self.placed("top right", "top")
        name, path = sni.item()
        item = sni._bus().get_object(name, path)
        # A host that clicks at the bottom left: the window follows the click.
        item.Activate(30, 790, dbus_interface=sni.ITEM)
        self.assertEqual(probe.reports(), ["action open"])
        self.placed("bottom left", "top")
        # One that gives no place (0, 0) keeps the last place it gave.
        item.Activate(0, 0, dbus_interface=sni.ITEM)
        self.assertEqual(probe.reports(), ["action open"])
        self.assertEqual(probe.send("icon"), "icon 30 790")

    def test_with_no_tray_a_close_minimizes_into_the_taskbar_and_with_one_it_hides(self):
        probe = self.probe("xembed")  # no watcher, no X tray: nothing shows the icon
        self.assertEqual(probe.send("tray"), "tray not shown")
        self.assertEqual(probe.send(f"show {SIZE[0]} {SIZE[1]}"), "shown")
        window = self.placed("bottom right", None)
        self.assertNotIn("_NET_WM_STATE_SKIP_TASKBAR", run("xprop", "-id", window,
                                                           "_NET_WM_STATE"))
        self.close(window)
        state = run("xprop", "-id", window, "WM_STATE", "_NET_WM_STATE")
        self.assertIn("Iconic", state)
        self.assertIn("_NET_WM_STATE_HIDDEN", state)
        self.assertNotIn("_NET_WM_STATE_SKIP_TASKBAR", state)
        # Shown again from the taskbar, or by the program: back at its place.
        self.assertEqual(probe.send(f"show {SIZE[0]} {SIZE[1]}"), "shown")
        self.placed("bottom right", None)

        # A tray turns up and docks the icon: the window leaves the taskbar, and a close hides.
        self.panel("bottom", "right")
        self.docked(probe)
        self.assertEqual(probe.send(f"show {SIZE[0]} {SIZE[1]}"), "shown")
        self.placed("bottom right", "bottom")
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", run("xprop", "-id", window,
                                                        "_NET_WM_STATE"))
        self.close(window)
        # Withdrawn: the window manager drops its state along with the window.
        self.assertNotIn("Iconic", run("xprop", "-id", window, "WM_STATE"))


XFCE_PANEL = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p={position};x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">{ids}</property>
    </property>
  </property>
  <property name="plugins" type="empty">{plugins}</property>
</channel>
"""


class XfcePanel(Desktop):
    """The real Xfce panel, one across the top or the bottom: a task list, a space, and its
    status tray at the right end, or no tray at all."""

    THICKNESS = 31  # the panel's 30 px and its border, as its strut gives them

    def xfce(self, edge, tray=True):
        plugins = ["tasklist", "separator"] + (["systray"] if tray else [])
        config = os.path.join(os.environ["XDG_CONFIG_HOME"], "xfce4", "xfconf",
                              "xfce-perchannel-xml")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "xfce4-panel.xml"), "w") as out:
            out.write(XFCE_PANEL.format(
                position={"top": 6, "bottom": 8}[edge],
                ids="".join(f'<value type="int" value="{i}"/>' for i in range(1, 4)),
                plugins="".join(
                    f'<property name="plugin-{i}" type="string" value="{name}">' +
                    ('<property name="expand" type="bool" value="true"/>'
                     if name == "separator" else "") + "</property>"
                    for i, name in enumerate(plugins, 1))))
        daemons = [subprocess.Popen(["/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"],
                                    stderr=subprocess.DEVNULL)]
        run("gdbus", "wait", "--session", "--timeout", "10", "org.xfce.Xfconf")
        daemons.append(subprocess.Popen(["xfce4-panel", "--disable-wm-check"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        self.addCleanup(lambda: [(d.terminate(), d.wait(10)) for d in reversed(daemons)])
        top = self.THICKNESS if edge == "top" else 0
        wait(lambda: f"_NET_WORKAREA(CARDINAL) = 0, {top}, 1280, {SCREEN[1] - self.THICKNESS}"
             in run("xprop", "-root", "_NET_WORKAREA"), "the work area without the panel")
        if tray:
            wait(lambda: run("gdbus", "call", "--session", "--dest", sni.WATCHER,
                             "--object-path", "/StatusNotifierWatcher", "--method",
                             "org.freedesktop.DBus.Properties.Get", sni.WATCHER,
                             "IsStatusNotifierHostRegistered").startswith("(<true>,)"),
                 "the panel's status tray")

    def screenshot(self, name):
        os.makedirs(OUTPUT, exist_ok=True)
        run("import", "-window", "root", os.path.join(OUTPUT, f"placement-{name}.png"))

    def test_a_click_on_the_icon_in_the_status_tray_opens_the_window_in_the_nearest_corner(self):
        for edge in ("top", "bottom"):
            with self.subTest(f"panel at the {edge}"):
                try:
                    self.xfce(edge)
                    probe = self.probe("statusNotifier")
                    wait(lambda: probe.send("tray") == "tray shown", "the item in the tray")
                    self.assertEqual(probe.send("icon"), "icon unknown")
                    self.assertEqual(probe.send(f"show {SIZE[0]} {SIZE[1]}"), "shown")
                    # Before any click, the panel's edge alone.
                    self.placed(f"{edge} right", edge, self.THICKNESS)
                    # The icon is the last thing at the panel's right end.
                    y = 15 if edge == "top" else SCREEN[1] - 15
                    self.click_icon(probe, SCREEN[0] - 11, y)
                    x, at = map(int, probe.send("icon").split()[1:])
                    self.assertGreater(x, SCREEN[0] - 40, "the click's place, from the panel")
                    self.assertLess(abs(at - y), 16, "the click's place, from the panel")
                    self.placed(f"{edge} right", edge, self.THICKNESS)
                    self.screenshot(f"xfce-{edge}")
                finally:
                    self.doCleanups()
                    self.setUp()

    def test_without_a_tray_the_closed_window_waits_in_the_task_list(self):
        self.xfce("top", tray=False)
        probe = self.probe("xembed")
        self.assertEqual(probe.send("tray"), "tray not shown")
        self.assertEqual(probe.send(f"show {SIZE[0]} {SIZE[1]}"), "shown")
        window = self.placed("top right", "top", self.THICKNESS)
        self.close(window)
        self.assertIn("Iconic", run("xprop", "-id", window, "WM_STATE"))
        self.screenshot("xfce-no-tray-minimized")
        # Its button in the task list, at the panel's left end, brings it back.
        for _ in range(20):
            run("xdotool", "mousemove", "60", "15", "click", "1")
            try:
                wait(lambda: viewable(window), "back from the task list", timeout=1)
                break
            except AssertionError:
                pass
        self.placed("top right", "top", self.THICKNESS)


if __name__ == "__main__":
    PROBE = sys.argv.pop(1)
    unittest.main(verbosity=2)
