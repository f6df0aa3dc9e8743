#!/usr/bin/env python3
"""A whole day in the real zelk.exe under Wine against the Linux zelk-service: the stand-in
runtime plays the page (sign in, start, break, resume, end and confirm), reads the program's
tray (tooltip and menu) after each step, then quits through the tray menu; the service must
hold the day's punches, and the program must have given back every object of the runtime's,
none of them once too often.

    day_test.py WINE-RUN ZELK.EXE STAND-IN-FOLDER ZELK-SERVICE
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from program_run import api, event, fail, read

EMAIL, PASSWORD = "ann@example.com", "correct horse battery"


def main():
    run, exe, standin, service = sys.argv[1:5]
    scratch = tempfile.mkdtemp()
    db = os.path.join(scratch, "service.db")
    subprocess.run([service, "add-user", "--db", db, "--email", EMAIL, "--password", PASSWORD,
                    "--name", "Ann Example", "--timezone", "Etc/UTC", "--hash-limits", "min"],
                   check=True, stdout=subprocess.DEVNULL)
    server = subprocess.Popen([service, "serve", "--listen", "127.0.0.1:0", "--db", db],
                              stdout=subprocess.PIPE, text=True)
    try:
        url = re.search(r"listening on (http://\S+)", server.stdout.readline()).group(1)
        day(run, exe, standin, url, scratch)
    finally:
        server.terminate()
        server.wait()
    shutil.rmtree(scratch)
    print("day: signed in, started, took a break, resumed, ended, put the window away and brought "
          "it back, and quit; the tray followed each step, the view slept while put away and the "
          "service has the day")


def day(run, exe, standin, url, scratch):
    log = os.path.join(scratch, "standin.log")
    steps = [
        "send " + json.dumps({"type": "hello", "query": "", "notificationPermission": "granted",
                              "reducedMotion": False, "hidden": False}),
        'wait "onSubmit"',
        event("onSubmit", fields={"email": EMAIL, "password": PASSWORD}),
        'wait "onStart"', "tray Start Work", event("onStart"),
        # Closed by the window manager while working: the page is sent nothing for a minute,
        # and the icon's click brings the window back with the day drawn whole.
        'wait "onBreak"', "close", "quiet 60", "open", "shown", 'wait "onBreak"',
        "tray Take Break", event("onBreak"),
        'wait "onResume"', "tray Resume Work", event("onResume"),
        'wait "onEnd"', "tray Take Break", event("onEnd"),
        'wait "onConfirm"', event("onConfirm"),
        'wait "onAnother"', "tray Done for today",
        # Put away: the view stops drawing, and sleeps after the grace time; a second start
        # brings the window back, the view woken first.
        event("onMinimize"), "shown",
        "file Z:" + os.path.join(scratch, "synced"),
        "tray-last",
    ]
    with open(os.path.join(scratch, "page.txt"), "w") as script:
        script.write("\n".join(steps) + "\n")
    subprocess.run([run, "reg", "add",
                    r"HKCU\Software\Microsoft\EdgeUpdate\ClientState"
                    r"\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
                    "/v", "EBWebView", "/d", "Z:" + standin, "/f", "/reg:32"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    environment = dict(os.environ, ZELK_SERVICE_URL=url, ZELK_DATA_DIR="Z:" + scratch + "/data",
                       ZELK_STANDIN_LOG="Z:" + log, ZELK_HIDDEN_GRACE_MS="300",
                       ZELK_STANDIN_SCRIPT="Z:" + os.path.join(scratch, "page.txt"))
    # The program's output and Wine's (a crash's line among it) go to a file, which a pipe
    # nobody reads could not fill up, and are shown when the test fails.
    output = os.path.join(scratch, "zelk.out")
    with open(output, "w") as sink:
        program = subprocess.Popen([run, exe], env=environment, stdout=sink,
                                   stderr=subprocess.STDOUT)
    logs = (log, output, program)
    # The punches reach the service, not only the outbox, before the tray's Quit. A punch made
    # while a flush is out waits for the next one, which on a busy machine can be the periodic
    # flush a minute later.
    token = api(url, "POST", "/api/v1/auth/login", {"email": EMAIL, "password": PASSWORD})
    deadline = time.time() + 220
    today = None
    while time.time() < deadline and program.poll() is None:
        today = api(url, "GET", "/api/v1/time/today", token=token["accessToken"])
        session = (today or {}).get("session") or {}
        breaks = session.get("breaks") or []
        if session.get("endedAt") and len(breaks) == 1 and breaks[0].get("endedAt"):
            break
        time.sleep(0.5)
    else:
        fail(f"the service never had the whole day: {json.dumps(today)[:400]}", *logs)
    deadline = time.time() + 60
    while time.time() < deadline and SLEPT not in read(log):
        time.sleep(0.2)
    if SLEPT not in read(log):
        fail("the view put away never slept", *logs)
    second = subprocess.run([run, exe], env=environment, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, timeout=60)
    if second.returncode != 0:
        fail(f"a second start ended with {second.returncode}", *logs)
    open(os.path.join(scratch, "synced"), "w").close()
    try:
        program.wait(timeout=60)
    except subprocess.TimeoutExpired:
        fail("Quit in the tray did not end the program", *logs)
    if program.returncode != 0:
        fail(f"zelk.exe ended with {program.returncode}", *logs)
    with open(log, encoding="utf-8") as lines:
        text = lines.read()
    if not re.search(r"^Page\.Quiet 60 sent=0$", text, re.MULTILINE):
        fail("a window closed by the window manager was sent: "
             + " ".join(re.findall(r"^Page\.Quiet.*$", text, re.MULTILINE)), *logs)
    if "Page.TrayLast" not in text:
        fail("the program ended before the tray's Quit", *logs)
    if not re.search(r"^StandIn\.Check clean", text, re.MULTILINE):
        fail("the runtime's objects were not given back right: "
             + " ".join(re.findall(r"^StandIn\..*$", text, re.MULTILINE)), *logs)
    # Put away and brought back: the view stopped drawing, slept, and woke the other way round.
    put_away = text.rfind("Page.Tray tooltip=Done for today")
    after = text[put_away:text.find("Page.Shown", put_away)]
    calls = re.findall(r"^(Controller\.put_IsVisible=\d|WebView3\.\w+|WebView19\.\S+)", after,
                       re.MULTILINE)
    if calls != SLEEP_AND_WAKE:
        fail("hidden and shown again, the view was told:\n  " + "\n  ".join(calls), *logs)
    readings = re.findall(r"^Page\.Tray (tooltip=.*)$", text, re.MULTILINE)
    if len(readings) != len(TRAY) or not all(map(re.fullmatch, TRAY, readings)):
        fail("the tray showed:\n  " + "\n  ".join(readings), *logs)
    print("the tray after sign-in and each punch:\n  " + "\n  ".join(readings))


# What the tray shows after sign-in and after each punch: the tooltip, then the menu's
# entries ("---" a separator, "(greyed)" a disabled entry); TIME is a running time, CLOCK a
# time of day.
WORKING = ("tooltip=Working · TIME menu=Open Work Tracker|Working  TIME · since CLOCK (greyed)|---"
           "|Take Break|End Work|---|Open Web Dashboard|---|Quit")
TRAY = [re.escape(shown).replace("TIME", r"\d\d:\d\d:\d\d").replace("CLOCK", r"\d{1,2}:\d\d [AP]M")
        for shown in [
            "tooltip=Not started menu=Open Work Tracker|Not started (greyed)|---|Start Work|---"
            "|Open Web Dashboard|---|Quit",
            WORKING,
            "tooltip=On break menu=Open Work Tracker|On break  TIME (greyed)|---|Resume Work"
            "|End Work|---|Open Web Dashboard|---|Quit",
            WORKING,
            "tooltip=Done for today menu=Open Work Tracker|Finished  TIME (greyed)|---"
            "|Open Web Dashboard|---|Quit",
        ]]


SLEPT = "WebView19.put_MemoryUsageTargetLevel=1"
SLEEP_AND_WAKE = ["Controller.put_IsVisible=0", "WebView3.TrySuspend",
                  "WebView19.put_MemoryUsageTargetLevel=1", "WebView19.put_MemoryUsageTargetLevel=0",
                  "WebView3.Resume", "Controller.put_IsVisible=1"]


main()
