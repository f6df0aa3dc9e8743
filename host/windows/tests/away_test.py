#!/usr/bin/env python3
"""Time away from this PC in the real zelk.exe under Wine against the Linux zelk-service: the
stand-in runtime plays the page and posts to the program's away window
("com.ovk.zelk-away") the messages Windows sends (a suspend and a resume, a lock and an
unlock); the program must ask with the right instants, and each answer must leave the right
session and break at the service.

The away watch reads its instants through ZELK_TEST_AWAY_SHIFT, a file whose milliseconds
are added to its clocks: this test sets it before each message, so that a lock began an hour
ago. The session is started at the service with the program's own device id three hours
ago; the program learns of it after the resume, as after any sleep.

  1. A lunch lock, the window open: "Record as a break".
  2. A lock while the window is hidden (closed): the balloon's click opens the window at
     the question, "Keep as work".

    away_test.py WINE-RUN ZELK.EXE STAND-IN-FOLDER ZELK-SERVICE
"""
import datetime
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import uuid
from contextlib import closing

from program_run import api, event, fail, read

EMAIL, PASSWORD = "ann@example.com", "correct horse battery"
UTC = datetime.timezone.utc
# The user's zone is one where it is about noon now, so that the morning's stretches stay on
# today's date whatever the hour this runs.
EAST = 12 - datetime.datetime.now(UTC).hour
ZONE = datetime.timezone(datetime.timedelta(hours=EAST))
ZONE_NAME = "Etc/GMT" if EAST == 0 else f"Etc/GMT{-EAST:+d}"
AWAY = "com.ovk.zelk-away"
WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, WTS_SESSION_UNLOCK = 0x02B1, 7, 8
WM_POWERBROADCAST, PBT_APMSUSPEND, PBT_APMRESUMEAUTOMATIC = 0x0218, 4, 0x12
TRAY_CALLBACK, NIN_BALLOONUSERCLICK, TRAY_ICON_ID = 0x8001, 0x0405, 1


def now():
    return datetime.datetime.now(UTC)


def wire(instant):
    return instant.isoformat(timespec="milliseconds").replace("+00:00", "Z")


def parse(text):
    return datetime.datetime.fromisoformat(text.replace("Z", "+00:00")) if text else None


def clock(instant):
    """"9:05 AM" in the user's zone."""
    local = instant.astimezone(ZONE)
    return f"{local.hour % 12 or 12}:{local.minute:02d} {'AM' if local.hour < 12 else 'PM'}"


def main():
    run, exe, standin, service = sys.argv[1:5]
    scratch = tempfile.mkdtemp()
    db = os.path.join(scratch, "service.db")
    subprocess.run([service, "add-user", "--db", db, "--email", EMAIL, "--password", PASSWORD,
                    "--name", "Ann Example", "--timezone", ZONE_NAME, "--hash-limits", "min"],
                   check=True, stdout=subprocess.DEVNULL)
    server = subprocess.Popen([service, "serve", "--listen", "127.0.0.1:0", "--db", db],
                              stdout=subprocess.PIPE, text=True)
    try:
        url = re.search(r"listening on (http://\S+)", server.stdout.readline()).group(1)
        away(run, exe, standin, url, scratch)
    finally:
        server.terminate()
        server.wait()
    shutil.rmtree(scratch)
    print("away: a lunch lock recorded as a break, a lock while hidden kept as work after the "
          "balloon's click; the service has the session as answered")


def post(window_class, message, wparam, lparam=0):
    return f"post {window_class} {message:#x} {wparam:#x} {lparam:#x}"


def minute(instant):
    """The middle of its minute: the minute shown does not depend on how long a message takes."""
    return instant.replace(second=30, microsecond=0)


def away(run, exe, standin, url, scratch):
    log = os.path.join(scratch, "standin.log")
    shift = os.path.join(scratch, "away-shift")
    began = minute(now() - datetime.timedelta(hours=3))
    lunch = (began + datetime.timedelta(minutes=30), began + datetime.timedelta(minutes=65))
    hidden = (began + datetime.timedelta(minutes=80), began + datetime.timedelta(minutes=100))
    ready = lambda name: "file Z:" + os.path.join(scratch, name)  # noqa: E731
    steps = [
        "send " + json.dumps({"type": "hello", "query": "", "notificationPermission": "granted",
                              "reducedMotion": False, "hidden": False}),
        'wait "onSubmit"',
        event("onSubmit", fields={"email": EMAIL, "password": PASSWORD}),
        'wait "onStart"',
        ready("started"),
        post(AWAY, WM_POWERBROADCAST, PBT_APMSUSPEND),
        post(AWAY, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC),
        'wait "onBreak"',
        ready("lunch-from"), post(AWAY, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK),
        ready("lunch-to"), post(AWAY, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK),
        f'wait "You were away {clock(lunch[0])} \u2013 {clock(lunch[1])}"',
        'wait "onAwayBreak"', event("onAwayBreak", value="{value}"),
        'wait "onBreak"',
        "close",
        ready("hidden-from"), post(AWAY, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK),
        ready("hidden-to"), post(AWAY, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK),
        ready("asked"),
        post("com.ovk.zelk-tray", TRAY_CALLBACK, 0, (TRAY_ICON_ID << 16) | NIN_BALLOONUSERCLICK),
        "shown",
        f'wait "You were away {clock(hidden[0])} \u2013 {clock(hidden[1])}"',
        'wait "onAwayKeep"', event("onAwayKeep", value="{value}"),
        'wait "onBreak"',
        ready("synced"),
        "tray-last",
    ]
    with open(os.path.join(scratch, "page.txt"), "w", encoding="utf-8") as script:
        script.write("\n".join(steps) + "\n")
    subprocess.run([run, "reg", "add",
                    r"HKCU\Software\Microsoft\EdgeUpdate\ClientState"
                    r"\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
                    "/v", "EBWebView", "/d", "Z:" + standin, "/f", "/reg:32"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    set_shift(shift, 0)
    environment = dict(os.environ, ZELK_SERVICE_URL=url, ZELK_DATA_DIR="Z:" + scratch + "/data",
                       ZELK_STANDIN_LOG="Z:" + log, ZELK_TEST_AWAY_SHIFT="Z:" + shift,
                       ZELK_STANDIN_SCRIPT="Z:" + os.path.join(scratch, "page.txt"))
    output = os.path.join(scratch, "zelk.out")
    with open(output, "w") as sink:
        program = subprocess.Popen([run, exe], env=environment, stdout=sink,
                                   stderr=subprocess.STDOUT)
    logs = (log, output, program)
    store = os.path.join(scratch, "data", "local.db")
    token = api(url, "POST", "/api/v1/auth/login",
                {"email": EMAIL, "password": PASSWORD})["accessToken"]

    def until(predicate, what, timeout=90):
        deadline = time.time() + timeout
        while time.time() < deadline and program.poll() is None:
            value = predicate()
            if value:
                return value
            time.sleep(0.2)
        fail(f"timed out: {what}", *logs)

    def logged(text):
        return text in read(log)

    def step_done(name):
        open(os.path.join(scratch, name), "w").close()

    def taken(kind, at):
        """The program has kept `at` as the last sign of the user, as `kind`."""
        def kept():
            sign = json.loads(stored(store, "zelk.lastSign.v1") or "null")
            return (sign and sign["kind"] == kind and
                    abs((parse(sign["at"]) - at).total_seconds()) < 2)
        until(kept, f"the {kind} at {at} taken")

    def stretch(name, span):
        set_shift(shift, (span[0] - now()).total_seconds() * 1000)
        step_done(name + "-from")
        taken("lock", span[0])
        set_shift(shift, (span[1] - now()).total_seconds() * 1000)
        step_done(name + "-to")
        taken("input", span[1])

    until(lambda: logged('Page.Saw "onStart"'), "the not-started view")
    device = until(lambda: stored(store, "zelk.deviceId"), "the program's device id")
    api(url, "POST", "/api/v1/time/sync", {
        "events": [{"clientEventId": str(uuid.uuid4()), "type": "start",
                    "occurredAt": wire(began)}],
        "deviceNow": wire(now()), "deviceId": device}, token)
    set_shift(shift, (began - datetime.timedelta(minutes=2) - now()).total_seconds() * 1000)
    step_done("started")
    until(lambda: logged('Page.Saw "onBreak"'), "the session seen after the resume")
    stretch("lunch", lunch)
    until(lambda: logged("Page.Closed"), "the window closed")
    stretch("hidden", hidden)
    step_done("asked")

    until(lambda: re.search(r'"onAwayKeep", "value": "[0-9a-f-]{36}"', read(log)),
          "the second answer sent with its question's id")

    def at_service():
        session = api(url, "GET", "/api/v1/time/today", token=token)["session"] or {}
        breaks = session.get("breaks") or []
        return session if len(breaks) == 1 and breaks[0]["endedAt"] else None
    until(at_service, "the lunch's break at the service")
    step_done("synced")
    try:
        program.wait(timeout=60)
    except subprocess.TimeoutExpired:
        fail("Quit in the tray did not end the program", *logs)
    if program.returncode != 0:
        fail(f"zelk.exe ended with {program.returncode}", *logs)
    if not re.search(r"^StandIn\.Check clean", read(log), re.MULTILINE):
        fail("the runtime's objects were not given back right: "
             + " ".join(re.findall(r"^StandIn\..*$", read(log), re.MULTILINE)), *logs)
    final = api(url, "GET", "/api/v1/time/today", token=token)["session"]
    breaks = [(parse(b["startedAt"]), parse(b["endedAt"])) for b in final["breaks"]]
    close = lambda a, b: abs((a - b).total_seconds()) < 2  # noqa: E731
    if not (close(parse(final["startedAt"]), began) and final["endedAt"] is None and
            len(breaks) == 1 and close(breaks[0][0], lunch[0]) and close(breaks[0][1], lunch[1])):
        fail(f"the service holds {json.dumps(final)}, not the lunch as a break and the rest as "
             "work", *logs)
    print("the page's steps:\n  " + "\n  ".join(
        line for line in read(log).splitlines() if line.startswith("Page.")))


def set_shift(path, milliseconds):
    with open(path + ".new", "w") as out:
        out.write(str(int(milliseconds)))
    os.replace(path + ".new", path)


def stored(path, key):
    if not os.path.exists(path):
        return None
    try:
        with closing(sqlite3.connect(path, timeout=10)) as db:
            found = db.execute("SELECT value FROM local_values WHERE key = ?", (key,)).fetchone()
    except sqlite3.DatabaseError:
        return None  # being written this moment
    return found[0] if found else None


main()
