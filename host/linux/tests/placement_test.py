#!/usr/bin/python3
"""The window beside the tray on a desktop with panels: openbox keeps the work area free of a
panel (trayer, with its strut) at the top or at the bottom, and the window goes to the corner
of that area nearest the tray icon; where no tray shows the icon, a close minimizes the window
into the taskbar instead of hiding it.

Run inside xvfb-run (1280 x 800) and with_private_desktop.sh:
    placement_test.py WINDOW_PROBE
"""
import os
import re
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import status_notifier_watcher as sni  # noqa: E402
from tray_test import Process  # noqa: E402

PROBE = None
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


def corner(where, panel):
    """The window's place and size in the given corner of the work area left by a panel at
    the top, at the bottom, or none."""
    w, h = SIZE
    top = PANEL if panel == "top" else 0
    bottom = SCREEN[1] - (PANEL if panel == "bottom" else 0)
    x = INSET if where.endswith("left") else SCREEN[0] - w - INSET
    y = top + INSET if where.startswith("top") else bottom - h - INSET
    return (x, y, w, h)


class Desktop(unittest.TestCase):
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

    def placed(self, where, panel):
        window = wait(main_window, "the window")
        try:
            wait(lambda: viewable(window) and geometry(window) == corner(where, panel),
                 f"the window in the {where} corner", timeout=5)
        except AssertionError as error:
            raise AssertionError(f"{error}: {corner(where, panel)} wanted, "
                                 f"{geometry(window)} found") from None
        return window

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

    def close(self, window):
        for _ in range(3):  # the key may come before the window manager gave the focus
            run("xdotool", "windowactivate", "--sync", window)
            run("xdotool", "key", "--clearmodifiers", "alt+F4")
            try:
                return wait(lambda: not viewable(window), "the window gone", timeout=3)
            except AssertionError:
                pass
        self.fail("the close request did nothing")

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


if __name__ == "__main__":
    PROBE = sys.argv.pop(1)
    unittest.main(verbosity=2)
