#!/usr/bin/python3
"""Time away from this PC, end to end: the real zelk in a private desktop (as
desktop_test.py sets it up) with a fake logind on a private bus taken for the system bus,
against the local tracking service.

The away watch reads its instants through ZELK_TEST_AWAY_SHIFT, a file whose milliseconds are
added to its clocks, so that a lock can begin hours ago: each signal is sent with the file set
to the instant it should carry. The sessions are started at the service with the program's
own device id at such instants too; the program learns of them at its start, or after a sleep,
as it would of a session started elsewhere. ZELK_TEST_AWAY_IDLE_MS makes 3 s without input
count as away, and xdotool's input keeps the user at work in between.

  1. A laptop closed at 5:45 PM yesterday, with the session of yesterday still open; the
     program is killed while the PC "sleeps". The next start asks "You were last here at
     5:45 PM yesterday." and "End it then" ends that session at 5:45 PM.
  2. Today, a session since three hours ago: a lunch lock answered "Record as a break", no
     input for a while (xdotool's mouse stopped, then moved) recorded as a break too, a
     sleep answered "Keep as work" from the hidden window's notification (its click opens the
     window at the question), and a lock past the end of the work hours ended with "End work
     at ..." from the notification's button. The service holds exactly those sessions and
     breaks.

Run by ctest inside xvfb-run and with_private_desktop.sh --keyring unlocked --notifications.
"""
import datetime
import json
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import uuid
from contextlib import closing

sys.dont_write_bytecode = True  # the source folder stays as checked out
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_test as desktop  # noqa: E402
import fake_logind  # noqa: E402
import fake_notification_daemon as daemon  # noqa: E402
import status_notifier_watcher as tray  # noqa: E402
from desktop_test import check, wait  # noqa: E402
from webdriver import Session, button  # noqa: E402

NOTES = os.environ["ZELK_TEST_NOTES"]
UTC = datetime.timezone.utc
EAST = desktop.zone_offset_hours()  # the user's zone: about noon now
ZONE = datetime.timezone(datetime.timedelta(hours=EAST))


def now():
    return datetime.datetime.now(UTC)


def minute(instant):
    """The instant in the middle of its minute, so that the shown minute is the same however
    long a signal takes to arrive."""
    return instant.replace(second=30, microsecond=0)


# Today's session since three hours ago, and the stretches away in it.
BEGAN = minute(now() - datetime.timedelta(hours=3))
def after_began(start, end):
    return (BEGAN + datetime.timedelta(minutes=start), BEGAN + datetime.timedelta(minutes=end))


TODAY = (BEGAN, after_began(30, 65), after_began(70, 90), after_began(100, 120),
         after_began(130, 175))
# The work hours end while the user is away the last time.
END_OF_HOURS = (BEGAN + datetime.timedelta(minutes=150)).astimezone(ZONE).strftime("%H:%M")


def wire(instant):
    return instant.astimezone(UTC).isoformat(timespec="milliseconds").replace("+00:00", "Z")


def parse(text):
    return datetime.datetime.fromisoformat(text.replace("Z", "+00:00")) if text else None


def clock(instant):
    """"5:45 PM" in the user's zone."""
    local = instant.astimezone(ZONE)
    return f"{local.hour % 12 or 12}:{local.minute:02d} {'AM' if local.hour < 12 else 'PM'}"


class Desk:
    """The private system bus with the fake logind, the shift file and the program's store."""

    def __init__(self, scratch):
        self.data = os.path.join(scratch, "data")
        self.shift_file = os.path.join(scratch, "away-shift")
        self.set_shift(0)
        # A bus of the session kind, which lets everything through, stands in for the system's.
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                     f"--address=unix:dir={scratch}"], stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL, text=True)
        self.logind = None
        self.address = self.bus.stdout.readline().strip()
        self.logind = subprocess.Popen(["/usr/bin/python3", fake_logind.__file__, self.address],
                                       stdout=subprocess.PIPE, text=True)
        if self.logind.stdout.readline().strip() != "ready":
            self.stop()
            raise AssertionError("the fake logind is not on its bus")
        self.hand = None
        self.move_mouse()

    def move_mouse(self):
        """X input every half second, as a user at work gives, so that no stretch of
        idleness begins by itself (the watch counts 3 s without input as away here)."""
        self.hand = subprocess.Popen(
            ["sh", "-c", "while :; do xdotool mousemove_relative -- 1 0; sleep 0.5; "
                         "xdotool mousemove_relative -- -1 0; sleep 0.5; done"])

    def stop_mouse(self):
        self.hand.terminate()
        self.hand.wait()

    def idle(self, span):
        """No input from span[0] until span[1], when the mouse moves again."""
        self.stop_mouse()
        self.set_shift((span[0] - now()).total_seconds() * 1000)
        wait(lambda: (sign := self.last_sign()) and sign["kind"] == "idle" and
             abs((parse(sign["at"]) - span[0]).total_seconds()) < 3, "the idleness noticed")
        self.set_shift((span[1] - now()).total_seconds() * 1000)
        desktop.run("xdotool", "mousemove_relative", "--", "5", "5")
        wait(lambda: (sign := self.last_sign()) and sign["kind"] == "input" and
             abs((parse(sign["at"]) - span[1]).total_seconds()) < 3, "the input after it")
        self.move_mouse()

    def stop(self):
        if getattr(self, "hand", None) is not None:
            self.stop_mouse()
        for process in (self.logind, self.bus):
            if process is not None:
                process.terminate()
                process.wait()

    def set_shift(self, milliseconds):
        with open(self.shift_file + ".new", "w") as out:
            out.write(str(int(milliseconds)))
        os.replace(self.shift_file + ".new", self.shift_file)

    def send(self, what, at):
        """logind's signal `what`, which the watch is to take as happening at `at`. The watch
        reads the shift when the signal reaches it, so the shift stays until the program has
        kept the instant as the last sign of the user (a return is kept as "input")."""
        self.set_shift((at - now()).total_seconds() * 1000)
        fake_logind.emit(self.address, what)
        kind = {"lock": "lock", "sleep": "sleep"}.get(what, "input")
        wait(lambda: (sign := self.last_sign()) and sign["kind"] == kind and
             abs((parse(sign["at"]) - at).total_seconds()) < 2, f"the {what} taken")

    def stored(self, key):
        path = os.path.join(self.data, "local.db")
        if not os.path.exists(path):
            return None
        with closing(sqlite3.connect(path, timeout=10)) as db:
            found = db.execute("SELECT value FROM local_values WHERE key = ?", (key,)).fetchone()
        return found[0] if found else None

    def last_sign(self):
        text = self.stored("zelk.lastSign.v1")
        return json.loads(text) if text else None


def notifications():
    return [json.loads(line) for line in open(NOTES).read().splitlines()]


def sessions(service, token):
    found = service.api("GET", "/api/v1/time/sessions?limit=100", token=token)["sessions"]
    return [(parse(s["startedAt"]), parse(s["endedAt"]),
             [(parse(b["startedAt"]), parse(b["endedAt"])) for b in s["breaks"]])
            for s in found]


def same_second(a, b):
    return a is not None and b is not None and abs((a - b).total_seconds()) < 2


def start_at_service(service, token, device, at):
    service.api("POST", "/api/v1/time/sync", {
        "events": [{"clientEventId": str(uuid.uuid4()), "type": "start", "occurredAt": wire(at)}],
        "deviceNow": wire(now()), "deviceId": device}, token)


def shows(page, *texts):
    """Waits until the window shows each text; what it shows instead, when it does not."""
    for text in texts:
        try:
            page.wait_for(f"//*[normalize-space()='{text}']")
        except Exception:
            print("# the window shows: " + page.script("return document.body.innerText"),
                  flush=True)
            raise
    return True


def program_pid(page):
    children = desktop.run("ps", "-o", "pid=", "--ppid", str(page.driver.pid)).split()
    return int(children[0]) if children else None


def main():
    scratch = tempfile.mkdtemp(prefix="zelk-away-")
    service = desktop.Service(scratch)
    token = service.sign_in(desktop.EMAIL)
    service.api("PATCH", "/api/v1/me/settings",
                {"workdayStart": "00:00", "workdayEnd": END_OF_HOURS,
                 "workDays": [1, 2, 3, 4, 5, 6, 7]}, token)
    try:
        desk = Desk(scratch)
    except BaseException:
        service.stop()
        raise
    env = dict(os.environ, ZELK_WEBDRIVER="1", ZELK_DATA_DIR=desk.data,
               ZELK_SERVICE_URL=service.url, ZELK_DASHBOARD_URL="http://127.0.0.1:9/", TZ="UTC",
               DBUS_SYSTEM_BUS_ADDRESS=desk.address, ZELK_TEST_AWAY_SHIFT=desk.shift_file,
               ZELK_TEST_AWAY_IDLE_MS="3000", ZELK_TEST_AWAY_POLL_MS="200")
    watcher = subprocess.Popen(["/usr/bin/python3", tray.__file__, "serve"],
                               stdout=subprocess.PIPE, text=True)
    openbox = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    page = None
    try:
        check(watcher.stdout.readline().strip() == "ready", "the test watcher is on the bus")
        page = forgotten_end(service, token, desk, env)
        today(service, token, desk, page)
        tray.click("Quit")
        tray.wait(10, want_items=False)
    finally:
        if page is not None:
            page.close()
        openbox.terminate()
        watcher.terminate()
        desk.stop()
        service.stop()
        shutil.rmtree(scratch, ignore_errors=True)
    print(f"1..{desktop.checks}")


def forgotten_end(service, token, desk, env):
    local_now = now().astimezone(ZONE)
    yesterday = local_now.date() - datetime.timedelta(days=1)
    morning = datetime.datetime.combine(yesterday, datetime.time(9, 0), ZONE)
    closed = datetime.datetime.combine(yesterday, datetime.time(17, 45, 30), ZONE)

    # The first run signs in; its device id is the one the sessions are started with.
    page = Session(desktop.PROGRAM, env=env)
    page.type(page.wait_for("//input[@name='email']"), desktop.EMAIL)
    page.type(page.find("//input[@name='password']")[0], desktop.PASSWORD)
    page.click(page.find(button("Sign in"))[0])
    page.wait_for(button("Start Work"))
    device = wait(lambda: desk.stored("zelk.deviceId"), "the program's device id")
    wait(lambda: fake_logind.inhibitors(desk.address) >= 1, "the watch holds a delay lock")
    page.close()

    # Yesterday's session, still open; the program is up again and sees it.
    start_at_service(service, token, device, morning)
    page = Session(desktop.PROGRAM, env=env)
    page.wait_for(button("Take Break"))
    # The lid is closed at 5:45 PM yesterday, and the power goes while the PC sleeps.
    desk.send("sleep", closed)
    check(desk.last_sign()["kind"] == "sleep", "the sleep's instant is kept at once")
    os.kill(program_pid(page), signal.SIGKILL)
    page.close()
    desk.set_shift(0)

    page = Session(desktop.PROGRAM, env=env)
    check(shows(page, "You were last here at 5:45 PM yesterday.", "End that session at 5:45 PM?"),
          "the next start asks about the session left running since yesterday")
    page.click(page.find(button("End it then"))[0])
    page.wait_for(button("Start Work"))
    found = wait(lambda: [s for s in sessions(service, token) if s[1]], "the session ended")
    check(len(found) == 1 and same_second(found[0][0], morning) and
          same_second(found[0][1], closed) and found[0][2] == [],
          f"yesterday's session ends at 5:45 PM at the service: {found}")
    return page


def today(service, token, desk, page):
    began, lunch, quiet, nap, evening = TODAY
    device = desk.stored("zelk.deviceId")
    start_at_service(service, token, device, began)
    # The program learns of the session as after any sleep: the day is asked for at once.
    desk.send("sleep", began - datetime.timedelta(minutes=2))
    desk.send("wake", began - datetime.timedelta(minutes=1))
    page.wait_for(button("Take Break"))

    # Lunch, with the window open: the question is in it.
    desk.send("lock", lunch[0])
    desk.send("unlock", lunch[1])
    check(shows(page, f"You were away {clock(lunch[0])} \u2013 {clock(lunch[1])}"),
          "back from lunch, the window asks about it")
    check(not page.find(button(f"End work at {clock(lunch[0])}")),
          "a lunch inside the work hours does not offer the end")
    page.click(page.find(button("Record as a break"))[0])
    page.wait_for(button("Take Break"))

    # No input for a while, then the mouse moves (xdotool): the same question, from the idle
    # time the X server tells.
    desk.idle(quiet)
    check(shows(page, f"You were away {clock(quiet[0])} \u2013 {clock(quiet[1])}"),
          "back after no input, the window asks about the quiet stretch")
    page.click(page.find(button("Record as a break"))[0])
    page.wait_for(button("Take Break"))

    # A sleep while the window is hidden: the notification tells, its click opens the window
    # at the question.
    window = wait(desktop.main_window, "the program's window")
    desktop.close_by_keyboard(window)
    wait(lambda: not desktop.mapped(window), "the window hidden")
    before = len(notifications())
    desk.send("sleep", nap[0])
    desk.send("wake", nap[1])
    note = wait(lambda: notifications()[before:], "the away notification")[0]
    check(note["summary"] == f"You were away {clock(nap[0])} \u2013 {clock(nap[1])}" and
          note["actions"][:6] == ["default", "Open Zelk", note["actions"][2], "Record as a break",
                                  note["actions"][4], "Keep as work"] and
          note["hints"].get("image-data") == "64x64",
          f"the notification carries the question, its answers and the icon: {note}")
    daemon.invoke(note["id"], "default")
    wait(lambda: desktop.mapped(window), "the window shown")
    check(shows(page, f"You were away {clock(nap[0])} \u2013 {clock(nap[1])}"),
          "a click on the notification opens the window at the question")
    page.click(page.find(button("Keep as work"))[0])
    page.wait_for(button("Take Break"))

    # Away past the end of the work hours, the window hidden: answered from the notification.
    desktop.close_by_keyboard(window)
    wait(lambda: not desktop.mapped(window), "the window hidden")
    before = len(notifications())
    desk.send("lock", evening[0])
    desk.send("unlock", evening[1])
    note = wait(lambda: notifications()[before:], "the away notification")[0]
    actions = dict(zip(note["actions"][1::2], note["actions"][0::2]))
    label = f"End work at {clock(evening[0])}"
    check(label in actions, f"the notification offers {label!r}: {note['actions']}")
    daemon.invoke(note["id"], actions[label])
    desk.set_shift(0)

    def ended_today():
        found = [s for s in sessions(service, token) if same_second(s[0], began)]
        return found if found and found[0][1] else None
    found = wait(ended_today, "today's session ended")[0]
    near = lambda a, b: abs((a - b).total_seconds()) < 3  # noqa: E731 (idleness: to the second)
    check(same_second(found[1], evening[0]) and len(found[2]) == 2 and
          same_second(found[2][0][0], lunch[0]) and same_second(found[2][0][1], lunch[1]) and
          near(found[2][1][0], quiet[0]) and near(found[2][1][1], quiet[1]),
          f"today's session: lunch and the quiet stretch as breaks, the sleep kept as work, "
          f"ended when the user left: {found}")
    check(not desktop.mapped(window), "an answer from the notification leaves the window hidden")
    check(len(sessions(service, token)) == 2, "and no other session")


if __name__ == "__main__":
    main()
