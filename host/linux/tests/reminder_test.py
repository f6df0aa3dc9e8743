#!/usr/bin/python3
"""The start reminder from the real zelk in a private desktop (as desktop_test.py sets it
up): a signed-in user answers the not-started view with "Not now", the dismissal is moved
back past the first reminder's wait in the program's own store, and the fake notification
daemon must receive the reminder at the next check, which comes 30 s after the sign-in.
It waits that long on purpose, so it is a test of its own that ctest runs beside the others.

Run by ctest inside xvfb-run and with_private_desktop.sh --notifications FILE.
"""
import datetime
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
from contextlib import closing

sys.dont_write_bytecode = True  # the source folder stays as checked out
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_test as desktop  # noqa: E402
import status_notifier_watcher as tray  # noqa: E402
from desktop_test import check, wait  # noqa: E402
from webdriver import Session, button  # noqa: E402

NOTES = os.environ["ZELK_TEST_NOTES"]
REMINDER_KEY = "zelk.reminders.v1"


def reminder_record(data):
    with closing(sqlite3.connect(os.path.join(data, "local.db"), timeout=10)) as db:
        found = db.execute("SELECT value FROM local_values WHERE key = ?",
                           (REMINDER_KEY,)).fetchone()
    return json.loads(found[0]) if found else None


def put_reminder_record(data, record):
    with closing(sqlite3.connect(os.path.join(data, "local.db"), timeout=10)) as db, db:
        db.execute("UPDATE local_values SET value = ? WHERE key = ?",
                   (json.dumps(record), REMINDER_KEY))


def notifications():
    return [json.loads(line) for line in open(NOTES).read().splitlines()]


def main():
    scratch = tempfile.mkdtemp(prefix="zelk-reminder-")
    # The users' zone is where it is about noon now; that date is the record's.
    east = desktop.zone_offset_hours()
    users_today = (datetime.datetime.now(datetime.timezone.utc) +
                   datetime.timedelta(hours=east)).date().isoformat()
    service = desktop.Service(scratch)
    # Every day a work day, so that the reminder comes whatever day this runs.
    service.api("PATCH", "/api/v1/me/settings", {"workDays": [1, 2, 3, 4, 5, 6, 7]},
                service.sign_in(desktop.EMAIL))
    data = os.path.join(scratch, "data")
    env = dict(os.environ, ZELK_WEBDRIVER="1", ZELK_DATA_DIR=data,
               ZELK_SERVICE_URL=service.url, ZELK_DASHBOARD_URL="http://127.0.0.1:9/", TZ="UTC")
    watcher = subprocess.Popen(["/usr/bin/python3", tray.__file__, "serve"],
                               stdout=subprocess.PIPE, text=True)
    page = None
    try:
        check(watcher.stdout.readline().strip() == "ready", "the test watcher is on the bus")
        page = Session(desktop.PROGRAM, env=env)
        page.type(page.wait_for("//input[@name='email']"), desktop.EMAIL)
        page.type(page.find("//input[@name='password']")[0], desktop.PASSWORD)
        page.click(page.find(button("Sign in"))[0])
        page.click(page.wait_for(button("Not now")))

        record = wait(lambda: reminder_record(data), "the dismissal recorded")
        check(record["date"] == users_today and record["sent"] == 0,
              f"the dismissal is recorded for the user's date: {record}")
        record["dismissedAt"] -= 46 * 60_000
        put_reminder_record(data, record)

        notes = wait(notifications, "the start reminder", timeout=45)
        check([(n["app_name"], n["summary"], n["body"], n["hints"]) for n in notes] ==
              [("Zelk", "Ready to start work?",
                "Click the Zelk icon in the tray to start your timer.",
                {"desktop-entry": "com.ovk.zelk", "image-data": "64x64"})],
              f"the reminder's texts: {notes}")
        check(notes[0]["actions"] == ["default", "Open Zelk"],
              f"a click on it is offered: {notes[0]['actions']}")
        check(reminder_record(data)["sent"] == 1, "and it is counted")
        tray.click("Quit")
        tray.wait(10, want_items=False)
    finally:
        if page is not None:
            page.close()
        watcher.terminate()
        service.stop()
        shutil.rmtree(scratch, ignore_errors=True)
    print(f"1..{desktop.checks}")


if __name__ == "__main__":
    main()
