#!/usr/bin/python3
"""The tray against a real bus: the StatusNotifierItem as the test watcher sees it, and the
XEmbed icon docked into trayer when there is no watcher.

Run inside with_private_desktop.sh, under xvfb-run -a for the XEmbed case:
    tray_test.py PROBE sni|xembed
"""
import json
import os
import queue
import subprocess
import sys
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import status_notifier_watcher as sni  # noqa: E402

PROBE = None

NOT_STARTED = [
    {"id": "open", "label": "Open Zelk"},
    {"id": "status", "label": "Not started", "enabled": False},
    {"id": "sep", "label": ""},
    {"id": "start", "label": "Start Work"},
    {"id": "sep", "label": "ignored"},
    {"id": "dashboard", "label": "Open_Dashboard"},
    {"id": "sep", "label": ""},
    {"id": "quit", "label": "Quit"},
]


class Process:
    """A helper process that takes commands on stdin; its output lines are read by a thread so
    that a wait for one can give up."""

    def __init__(self, *argv):
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def line(self, timeout=10):
        try:
            line = self.lines.get(timeout=timeout)
        except queue.Empty:
            raise TimeoutError(f"{self.proc.args} said nothing for {timeout} s") from None
        if line is None:
            raise EOFError("the process ended")
        return line

    def send(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        return self.line()

    def reports(self):
        """Every line printed before an answer to ping."""
        self.proc.stdin.write("ping\n")
        self.proc.stdin.flush()
        lines = []
        while (line := self.line()) != "pong":
            lines.append(line)
        return lines

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
        self.proc.wait(10)


def state(items, tooltip):
    return "state " + json.dumps({"items": items, "tooltip": tooltip})


class StatusNotifierTray(unittest.TestCase):
    def setUp(self):
        self.watcher = Process(sys.executable, os.path.join(HERE, "status_notifier_watcher.py"),
                               "serve", "--signals")
        self.assertEqual(self.watcher.line(), "ready")
        self.probe = Process(PROBE)
        self.addCleanup(self.probe.stop)
        self.addCleanup(lambda: self.watcher.stop())
        self.assertEqual(self.probe.line(), "created statusNotifier")
        sni.wait()

    def test_item_shows_the_program_and_reports_open_on_activate(self):
        props = sni.properties()
        self.assertEqual(props["Id"], "com.ovk.zelk")
        self.assertEqual(props["Title"], "Zelk")
        self.assertEqual(props["Status"], "Active")
        self.assertIs(props["ItemIsMenu"], False)
        self.assertEqual(props["IconName"], "com.ovk.zelk")
        self.assertIn([22, 22, 22 * 22 * 4], props["IconPixmap"])
        self.assertIn([32, 32, 32 * 32 * 4], props["IconPixmap"])
        self.assertEqual(props["ToolTip"][2], "Zelk")
        # ARGB, alpha first: a transparent corner, and the crimson body between the eyes.
        icon = sni.pixmap(32)
        at = lambda x, y: tuple(icon[(y * 32 + x) * 4:(y * 32 + x) * 4 + 4])
        self.assertEqual(at(0, 31)[0], 0)
        alpha, red, green, blue = at(16, 16)
        self.assertEqual(alpha, 255)
        self.assertGreater(red, 150)
        self.assertLess(green, 100)
        self.assertEqual(sni.menu()["entries"], [])  # no menu before the first update
        sni.activate()
        self.assertEqual(self.probe.reports(), ["action open"])

    def heard(self, *wanted):
        """Reads the watcher's output until each wanted line has come."""
        missing = set(wanted)
        while missing:
            missing.discard(self.watcher.line())

    def test_menu_is_rebuilt_on_every_update_and_disabled_entries_report_nothing(self):
        before = sni.menu()["revision"]
        self.assertEqual(self.probe.send(state(NOT_STARTED, "Not started")), "ok")
        menu = sni.menu()
        self.assertGreater(menu["revision"], before)
        self.heard(f"signal LayoutUpdated {menu['revision']}", "signal NewToolTip")
        shape = [(e["type"], e["label"], e["enabled"]) for e in menu["entries"]]
        self.assertEqual(shape, [
            ("standard", "Open Zelk", True), ("standard", "Not started", False),
            ("separator", "", True), ("standard", "Start Work", True), ("separator", "", True),
            ("standard", "Open__Dashboard", True),  # "_" kept literal, not a mnemonic
            ("separator", "", True), ("standard", "Quit", True)])
        self.assertEqual(sni.properties()["ToolTip"][2], "Not started")

        for entry in menu["entries"]:
            sni.click_id(entry["id"])
        self.assertEqual(self.probe.reports(),
                         ["action open", "action start", "action dashboard", "action quit"])

        # The same list again: a new revision and new ids; the old ids match nothing.
        self.assertEqual(self.probe.send(state(NOT_STARTED, "Not started")), "ok")
        again = sni.menu()
        self.assertGreater(again["revision"], menu["revision"])
        self.heard(f"signal LayoutUpdated {again['revision']}", "signal NewToolTip")
        sni.click_id(menu["entries"][3]["id"])
        sni.click("Start Work")
        self.assertEqual(self.probe.reports(), ["action start"])

        self.assertEqual(self.probe.send(state([], "Empty")), "ok")
        self.assertEqual(sni.menu()["entries"], [])

    def test_tooltip_is_cut_to_128_utf16_units(self):
        long = "Working · " + "\U0001D11E" * 100
        self.assertEqual(self.probe.send(state([], long)), "ok")
        tip = sni.properties()["ToolTip"][2]
        self.assertEqual(len(tip.encode("utf-16-le")) // 2, 128)
        self.assertTrue(long.startswith(tip))

    def test_item_registers_again_with_a_restarted_watcher_and_leaves_on_remove(self):
        self.assertEqual(self.probe.send(state(NOT_STARTED, "On break")), "ok")
        self.watcher.stop()
        self.watcher = Process(sys.executable, os.path.join(HERE, "status_notifier_watcher.py"), "serve")
        self.assertEqual(self.watcher.line(), "ready")
        self.assertTrue(self.watcher.line().startswith("registered "))
        self.assertEqual(sni.properties()["ToolTip"][2], "On break")
        self.assertEqual(len(sni.menu()["entries"]), 8)
        self.assertEqual(self.probe.send("remove"), "removed")
        sni.wait(want_items=False)
        self.assertTrue(self.probe.send(state([], "x")).startswith("rejected: tray not ready"))


class XembedTray(unittest.TestCase):
    """No watcher: the icon docks into trayer, a left click reports "open", the right-click
    menu opens at the cursor and skips the disabled entry; a watcher that appears takes over."""

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], check=True)

    def test_icon_docks_into_an_x_tray_and_hands_over_to_a_watcher(self):
        tray = subprocess.Popen(["trayer", "--edge", "top", "--align", "left", "--widthtype",
                                 "pixel", "--width", "64", "--heighttype", "pixel",
                                 "--height", "32", "--SetDockType", "false"])
        self.addCleanup(lambda: (tray.terminate(), tray.wait(10)))
        time.sleep(0.5)
        probe = Process(PROBE)
        self.addCleanup(probe.stop)
        self.assertEqual(probe.line(), "created xembed")
        self.assertEqual(probe.send(state(NOT_STARTED, "Not started")), "ok")

        reports = []
        for _ in range(100):  # until the icon has docked and takes the click
            self.xdotool("mousemove", "16", "16", "click", "1")
            time.sleep(0.1)
            if reports := probe.reports():
                break
        self.assertEqual(reports[:1], ["action open"])

        self.xdotool("mousemove", "16", "16", "click", "3")
        time.sleep(0.5)
        # Down goes to "Open Zelk", the next Down skips the greyed status line and the
        # separator to reach "Start Work".
        self.xdotool("key", "Down", "Down", "Return")
        for _ in range(50):
            time.sleep(0.1)
            if reports := probe.reports():
                break
        self.assertEqual(reports, ["action start"])

        watcher = Process(sys.executable, os.path.join(HERE, "status_notifier_watcher.py"), "serve")
        self.addCleanup(watcher.stop)
        self.assertEqual(watcher.line(), "ready")
        sni.wait()
        self.assertEqual(probe.send("kind"), "kind statusNotifier")
        self.assertEqual(len(sni.menu()["entries"]), 8)
        self.assertEqual(sni.properties()["ToolTip"][2], "Not started")


if __name__ == "__main__":
    PROBE, case = sys.argv[1], sys.argv[2]
    suite = {"sni": StatusNotifierTray, "xembed": XembedTray}[case]
    result = unittest.TextTestRunner(verbosity=2).run(unittest.defaultTestLoader.loadTestsFromTestCase(suite))
    sys.exit(0 if result.wasSuccessful() else 1)
