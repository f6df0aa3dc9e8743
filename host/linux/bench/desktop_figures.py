#!/usr/bin/python3
"""Prints the desktop program's figures, measured side by side in one run inside a private
desktop (run it through desktop_figures.sh beside this file):

- from exec to the tray item registered with the watcher;
- CPU of the whole process tree (host, web and network processes) over a stretch, signed in
  and working with the window hidden, then with the working view shown;
- memory (PSS of the tree) in both states, against a bare WebKitGTK window with default
  settings showing a static page.

ZELK_PROGRAM, ZELK_SERVICE and ZELK_BARE_WEB_VIEW name the programs; --seconds N sets the
CPU stretches (120 by default).
"""
import argparse
import datetime
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import urllib.request
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
import status_notifier_watcher as tray  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def tree(root):
    """The pid and every descendant of it."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    parent = int(stat.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(parent, []).append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def cpu_seconds(root):
    total = 0
    for pid in tree(root):
        try:
            with open(f"/proc/{pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except (OSError, IndexError):
            pass
    return total / TICKS


def pss_mb(root):
    total = 0
    for pid in tree(root):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                total += int(re.search(r"^Pss:\s+(\d+) kB", rollup.read(), re.M).group(1))
        except (OSError, AttributeError):
            pass
    return total / 1024


def cpu_over(root, seconds):
    before = cpu_seconds(root)
    time.sleep(seconds)
    used = cpu_seconds(root) - before
    return used, 100 * used / seconds


def zone_near_noon():
    east = 12 - datetime.datetime.utcnow().hour
    if east == 0:
        return "Etc/GMT"
    return f"Etc/GMT-{east}" if east > 0 else f"Etc/GMT+{-east}"


def api(url, method, path, body=None, token=None):
    headers = {"content-type": "application/json"}
    if token:
        headers["authorization"] = f"Bearer {token}"
    request = urllib.request.Request(url + path, data=json.dumps(body).encode() if body else None,
                                     method=method, headers=headers)
    with urllib.request.urlopen(request, timeout=10) as answer:
        text = answer.read()
        return json.loads(text) if text else None


def sign_in_working(url, email, password):
    """Signs in (the tokens in the keyring, as the program keeps them) and starts work a
    minute ago."""
    pair = api(url, "POST", "/api/v1/auth/login", {"email": email, "password": password})
    started = (datetime.datetime.utcnow() - datetime.timedelta(minutes=1)).isoformat() + "Z"
    api(url, "POST", "/api/v1/time/sync", {
        "events": [{"clientEventId": str(uuid.uuid4()), "type": "start", "occurredAt": started}],
        "deviceNow": datetime.datetime.utcnow().isoformat() + "Z", "deviceId": str(uuid.uuid4())},
        pair["accessToken"])
    tokens = json.dumps({k: pair[k] for k in ("accessToken", "refreshToken", "tokenType",
                                              "expiresIn")}, separators=(",", ":"))
    subprocess.run(["secret-tool", "store", "--label=Zelk", "xdg:schema", "com.ovk.zelk",
                    "service", "com.ovk.zelk", "user", "session"], input=tokens, text=True,
                   check=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=120)
    seconds = parser.parse_args().seconds
    program, service, bare = (os.environ[k] for k in
                              ("ZELK_PROGRAM", "ZELK_SERVICE", "ZELK_BARE_WEB_VIEW"))
    scratch = tempfile.mkdtemp(prefix="zelk-figures-")
    db = os.path.join(scratch, "service.db")
    email, password = "ann@example.com", "correct-horse-1"
    subprocess.run([service, "add-user", "--db", db, "--email", email, "--password", password,
                    "--timezone", zone_near_noon(), "--hash-limits", "min"], check=True)
    served = subprocess.Popen([service, "serve", "--listen", "127.0.0.1:0", "--db", db],
                              stdout=subprocess.PIPE, text=True)
    url = re.search(r"listening on (http://\S+)", served.stdout.readline()).group(1)
    watcher = subprocess.Popen(["/usr/bin/python3", tray.__file__, "serve"],
                               stdout=subprocess.PIPE, text=True)
    watcher.stdout.readline()
    openbox = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    # Signed in and working since a minute ago, so a launch at login keeps the window hidden.
    sign_in_working(url, email, password)

    env = dict(os.environ, ZELK_SERVICE_URL=url, ZELK_DATA_DIR=os.path.join(scratch, "data"))
    begun = time.monotonic()
    zelk = subprocess.Popen([program, "--autostarted"], env=env)
    tray.wait(30)
    to_tray = time.monotonic() - begun
    time.sleep(10)  # the page loaded and the first exchanges done
    hidden_cpu = cpu_over(zelk.pid, seconds)
    hidden_pss = pss_mb(zelk.pid)

    tray.activate()
    time.sleep(5)
    shown_cpu = cpu_over(zelk.pid, seconds)
    shown_pss = pss_mb(zelk.pid)
    tray.click("Quit")
    zelk.wait(20)

    floor = subprocess.Popen([bare])
    time.sleep(10)
    floor_pss = pss_mb(floor.pid)
    floor.terminate()
    floor.wait()

    for process in (served, watcher, openbox):
        process.terminate()
    print(f"exec to tray item registered      {to_tray * 1000:8.0f} ms")
    print(f"CPU, hidden, signed in, working   {hidden_cpu[0]:8.2f} s in {seconds:.0f} s"
          f" ({hidden_cpu[1]:.2f} % of one core)")
    print(f"CPU, shown, working view          {shown_cpu[0]:8.2f} s in {seconds:.0f} s"
          f" ({shown_cpu[1]:.2f} % of one core)")
    print(f"PSS of the tree, hidden           {hidden_pss:8.1f} MB")
    print(f"PSS of the tree, shown            {shown_pss:8.1f} MB")
    print(f"PSS, bare WebKitGTK window        {floor_pss:8.1f} MB")
    print(f"zelk exit status after Quit       {zelk.returncode:8d}")


if __name__ == "__main__":
    main()
