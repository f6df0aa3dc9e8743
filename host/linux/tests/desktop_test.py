#!/usr/bin/python3
"""The real zelk in a private desktop: Xvfb, openbox, a private session bus with an unlocked
gnome-keyring, the test StatusNotifierWatcher and the fake notification daemon. WebKitGTK's
WebDriver drives the page inside the program's own window, against the local tracking
service, through a day; the tray is read and clicked over D-Bus, the window's hints and
place are read from the X server, and each view is saved as a screenshot of the real window
(next to the browser's, when that test has left one) under $ZELK_TEST_OUTPUT/linux/.

Run by ctest inside xvfb-run and with_private_desktop.sh; ZELK_PROGRAM and ZELK_SERVICE name
the programs under test.
"""
import datetime
import functools
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import status_notifier_watcher as tray  # noqa: E402
from webdriver import Session, button  # noqa: E402

PROGRAM = os.environ["ZELK_PROGRAM"]
SERVICE = os.environ["ZELK_SERVICE"]
OUTPUT = os.path.join(os.environ.get("ZELK_TEST_OUTPUT", tempfile.gettempdir()), "linux")
BROWSER_SHOTS = os.path.join(os.environ.get("ZELK_TEST_OUTPUT", tempfile.gettempdir()), "ui")
PASSWORD = "correct-horse-1"
EMAIL = "ann@example.com"
OTHER_EMAIL = "cara@example.com"

checks = 0


def check(condition, what):
    global checks
    checks += 1
    if not condition:
        raise AssertionError(what)
    print(f"ok {checks} - {what}", flush=True)


def wait(predicate, what, timeout=15):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out: {what}")
        time.sleep(0.1)


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, check=False).stdout


# The local service.

def zone_offset_hours():
    """Hours east of UTC of a zone in which it is about noon now, so today stays today."""
    return 12 - datetime.datetime.now(datetime.timezone.utc).hour


def zone_near_noon():
    east = zone_offset_hours()
    if east == 0:
        return "Etc/GMT"
    return f"Etc/GMT-{east}" if east > 0 else f"Etc/GMT+{-east}"


class Service:
    def __init__(self, scratch):
        self.db = os.path.join(scratch, "service.db")
        for email, name in ((EMAIL, "Ann Example"), (OTHER_EMAIL, "Cara Example")):
            subprocess.run([SERVICE, "add-user", "--db", self.db, "--email", email, "--password",
                            PASSWORD, "--name", name, "--timezone", zone_near_noon(),
                            "--hash-limits", "min"], check=True, stdout=subprocess.DEVNULL)
        self.process = subprocess.Popen([SERVICE, "serve", "--listen", "127.0.0.1:0", "--db",
                                         self.db], stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        self.url = re.search(r"listening on (http://\S+)", line).group(1)

    def api(self, method, path, body=None, token=None):
        headers = {"content-type": "application/json"}
        if token:
            headers["authorization"] = f"Bearer {token}"
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.url + path, data=data, method=method,
                                         headers=headers)
        with urllib.request.urlopen(request, timeout=10) as answer:
            text = answer.read()
            return json.loads(text) if text else None

    def stop(self):
        self.process.terminate()
        self.process.wait()

    def restart(self):
        """The same service back on the same address."""
        listen = self.url.removeprefix("http://")
        self.process = subprocess.Popen([SERVICE, "serve", "--listen", listen, "--db", self.db],
                                        stdout=subprocess.PIPE, text=True)
        self.process.stdout.readline()

    def sign_in(self, email):
        return self.api("POST", "/api/v1/auth/login",
                        {"email": email, "password": PASSWORD})["accessToken"]

    def start_on_another_device(self, email, minutes_ago):
        occurred = datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(
            minutes=minutes_ago)
        self.api("POST", "/api/v1/time/sync", {
            "events": [{"clientEventId": str(uuid.uuid4()), "type": "start",
                        "occurredAt": occurred.isoformat().replace("+00:00", "Z")}],
            "deviceNow": datetime.datetime.now(datetime.timezone.utc).isoformat()
            .replace("+00:00", "Z"),
            "deviceId": str(uuid.uuid4())}, self.sign_in(email))


def install_address_handler(scratch):
    """The desktop's default handler for web, mail and phone addresses, as a script that
    writes each address it is given to a file; the file's name."""
    opened = os.path.join(scratch, "opened")
    script = os.path.join(scratch, "open-address")
    with open(script, "w") as out:
        out.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{opened}"\n')
    os.chmod(script, 0o755)
    applications = os.path.join(os.environ["XDG_DATA_HOME"], "applications")
    os.makedirs(applications, exist_ok=True)
    schemes = ["http", "https", "mailto", "tel", "file"]
    with open(os.path.join(applications, "zelk-test-opener.desktop"), "w") as entry:
        entry.write("[Desktop Entry]\nType=Application\nName=Opener\n"
                    f"Exec={script} %u\nMimeType=" +
                    "".join(f"x-scheme-handler/{s};" for s in schemes) + "\n")
    os.makedirs(os.environ["XDG_CONFIG_HOME"], exist_ok=True)
    with open(os.path.join(os.environ["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as lists:
        lists.write("[Default Applications]\n" + "".join(
            f"x-scheme-handler/{s}=zelk-test-opener.desktop\n" for s in schemes))
    return opened


def opened_addresses(opened):
    return open(opened).read().split() if os.path.exists(opened) else []


# The program's window on the X server.

def main_window():
    """The id of the window whose role is "main" (the program's one window)."""
    for line in run("xdotool", "search", "--name", "^Zelk$").split():
        if '"main"' in run("xprop", "-id", line, "WM_WINDOW_ROLE"):
            return line
    return None


def mapped(window):
    return "IsViewable" in run("xwininfo", "-id", window)


def geometry(window):
    info = run("xwininfo", "-id", window)
    value = lambda label: int(re.search(label + r":\s+(-?\d+)", info).group(1))  # noqa: E731
    return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
            value("Height"))


@functools.cache
def screen_size():
    match = re.search(r"dimensions:\s+(\d+)x(\d+)", run("xdpyinfo"))
    return int(match.group(1)), int(match.group(2))


def in_the_corner(window):
    """The window's place and size when it stands in the bottom-right corner of the screen,
    which has no panel here: the corner the program takes when it knows of none."""
    x, y, w, h = geometry(window)
    sw, sh = screen_size()
    return (x, y) == (sw - w - 12, sh - h - 12)


def settled(page, window):
    """The window stands in the corner at the size the page lays out in. A view of another
    size moves and resizes the window; a click meanwhile aims where the button no longer is."""
    return (not mapped(window) or in_the_corner(window) and
            page.script("return [innerWidth, innerHeight]") == list(geometry(window)[2:]))


def shot(window, name):
    # Each view has its own size, smaller or larger than the last: the window takes it, still
    # in the corner, and none of it reaches past the screen's edges.
    wait(lambda: in_the_corner(window), f"the {name} view's window in the corner", timeout=5)
    time.sleep(0.3)  # the last patch painted
    path = os.path.join(OUTPUT, f"{name}.png")
    subprocess.run(["import", "-window", window, path], check=True)
    browser = os.path.join(BROWSER_SHOTS, f"{name}.png")
    if os.path.exists(browser):
        subprocess.run(["convert", path, "(", browser, "-background", "white", "-splice",
                        "10x0", ")", "+append", "+repage",
                        os.path.join(OUTPUT, f"{name}-next-to-browser.png")], check=False)


def close_by_keyboard(window):
    """Alt+F4 on the window. On a loaded machine the key can come before the window manager
    has given the window the focus; it is pressed again then."""
    for _ in range(3):
        run("xdotool", "windowactivate", "--sync", window)
        run("xdotool", "key", "--clearmodifiers", "alt+F4")
        try:
            wait(lambda: not mapped(window), "hidden", timeout=3)
            return
        except AssertionError:
            pass


def count_drawing(page):
    """From now on window.__seen counts what the host sends the page to draw."""
    page.script("window.__seen = 0; if (window.__counting) return; window.__counting = true;"
                "const original = window.__zelkReceive;"
                "window.__zelkReceive = (text) => { window.__seen++; original(text); };")


def running_seconds(page):
    """The running timer's figure ("00:01:05") in seconds."""
    text = page.script("return document.querySelector('.timer').textContent")
    hours, minutes, seconds = (int(part) for part in text.strip().split(":"))
    return hours * 3600 + minutes * 60 + seconds


def program_pid():
    """The pid of this test's running zelk (started by the driver or by the test): the one
    with this test's data folder, since other tests run the same program beside it."""
    program = os.path.realpath(PROGRAM)
    ours = f"ZELK_DATA_DIR={os.environ.get('ZELK_DATA_DIR', '')}".encode()
    for entry in os.listdir("/proc"):
        try:
            if not entry.isdigit() or os.readlink(f"/proc/{entry}/exe") != program:
                continue
            with open(f"/proc/{entry}/environ", "rb") as environ:
                if ours in environ.read().split(b"\0"):
                    return int(entry)
        except OSError:
            pass
    return None


def page_processes(pid):
    """The names of the WebKit processes under `pid` (the web and the network process)."""
    children = {}
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/stat") as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
            children.setdefault(parent, []).append(int(entry))
        except (OSError, ValueError, IndexError):
            pass
    names, todo = [], list(children.get(pid, []))
    while todo:
        child = todo.pop()
        todo.extend(children.get(child, []))
        try:  # the program's name, not the kernel's 15 letters of it
            with open(f"/proc/{child}/cmdline", "rb") as cmdline:
                name = os.path.basename(cmdline.read().split(b"\0")[0].decode())
        except (OSError, UnicodeDecodeError):
            continue
        if name.startswith("WebKit"):
            names.append(name)
    return sorted(names)


def follow_new_view(page):
    """The driver's session onto the web view made after the last one was let go."""
    handles = wait(lambda: page.call("GET", "/window/handles"), "a window for the driver")
    page.call("POST", "/window", {"handle": handles[-1]})


def tray_state():
    menu = tray.menu()
    entries = [("---" if e["type"] == "separator" else e["label"]) +
               ("" if e["enabled"] else " (disabled)") for e in menu["entries"]]
    return entries, tray.properties()["ToolTip"]


def tooltip_title():
    return tray_state()[1][2]


def main():
    os.makedirs(OUTPUT, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="zelk-desktop-")
    service = Service(scratch)
    try:
        scenario(scratch, service)
    finally:
        service.stop()
        shutil.rmtree(scratch, ignore_errors=True)
    print(f"1..{checks}")


def scenario(scratch, service):
    data = os.path.join(scratch, "data")
    status_file = os.path.join(scratch, "status")
    # The driver starts the program itself; this wrapper keeps its exit status.
    wrapper = os.path.join(scratch, "zelk-under-test")
    with open(wrapper, "w") as out:
        out.write(f'#!/bin/sh\n"{PROGRAM}" "$@" 2> "{status_file}.err"\necho $? > "{status_file}"\n')
    os.chmod(wrapper, 0o755)
    # The desktop asks for reduced motion; the web view must follow it.
    gtk = os.path.join(os.environ["XDG_CONFIG_HOME"], "gtk-3.0")
    os.makedirs(gtk, exist_ok=True)
    with open(os.path.join(gtk, "settings.ini"), "w") as ini:
        ini.write("[Settings]\ngtk-enable-animations=false\n")
    opened = install_address_handler(scratch)
    # The web view is let go after five seconds out of sight, rather than half a minute.
    env = dict(os.environ, ZELK_WEBDRIVER="1", ZELK_DATA_DIR=data, ZELK_SERVICE_URL=service.url,
               ZELK_DASHBOARD_URL="http://127.0.0.1:9/", TZ="UTC", ZELK_HIDDEN_GRACE_MS="5000")
    os.environ.update({k: env[k] for k in ("ZELK_DATA_DIR", "ZELK_SERVICE_URL",
                                           "ZELK_DASHBOARD_URL", "TZ")})

    watcher = subprocess.Popen(["/usr/bin/python3", tray.__file__, "serve"],
                               stdout=subprocess.PIPE, text=True)
    check(watcher.stdout.readline().strip() == "ready", "the test watcher is on the bus")
    openbox = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    page = Session(wrapper, env=env)
    try:
        day(page, service, status_file, opened)
        hide_and_show(env)
        watcher.terminate()
        watcher.wait()
        without_watcher(env)
    finally:
        page.close()
        watcher.terminate()
        openbox.terminate()


def hide_and_show(env):
    """Fifty times hidden past the grace time and shown again, without the driver: each
    hide lets the web and the network process go, each show has exactly one of each, and
    nothing is left behind."""
    plain = {k: v for k, v in env.items() if k != "ZELK_WEBDRIVER"}
    plain["ZELK_HIDDEN_GRACE_MS"] = "200"
    zelk = subprocess.Popen([PROGRAM], env=plain)
    try:
        window = wait(main_window, "the main window")
        wait(lambda: mapped(window), "the window shown")
        expected = ["WebKitNetworkProcess", "WebKitWebProcess"]
        seen = []
        for _ in range(50):
            wait(lambda: page_processes(zelk.pid) == expected, "the page's two processes")
            close_by_keyboard(window)
            wait(lambda: page_processes(zelk.pid) == [], "the page's processes gone")
            tray.activate()
            wait(lambda: mapped(window), "shown again")
            seen.append(page_processes(zelk.pid))
        wait(lambda: page_processes(zelk.pid) == expected, "the page's two processes")
        check(all(len(names) <= 2 for names in seen),
              "fifty times shown, never more than one web and one network process")
        close_by_keyboard(window)
        wait(lambda: page_processes(zelk.pid) == [], "the page's processes gone")
        time.sleep(1)
        check(page_processes(zelk.pid) == [], "after fifty hides and shows, none is left")
        tray.click("Quit")
        check(zelk.wait(10) == 0, "and the program quits with status 0")
    finally:
        if zelk.poll() is None:
            zelk.terminate()
            zelk.wait()


def without_watcher(env):
    """No watcher on the bus: the icon docks into an X tray (trayer, top left), its left click
    brings the window back, below the panel, and its menu quits."""
    # A panel as a desktop has one: its strut keeps the window, placed next to the icon, off it.
    trayer = subprocess.Popen(["trayer", "--edge", "top", "--align", "left", "--widthtype",
                               "pixel", "--width", "64", "--heighttype", "pixel", "--height",
                               "32", "--SetDockType", "true", "--SetPartialStrut", "true"])
    time.sleep(0.5)
    plain = {k: v for k, v in env.items() if k != "ZELK_WEBDRIVER"}
    zelk = subprocess.Popen([PROGRAM], env=plain)
    try:
        # Started by hand and signed in: the window comes up; Alt+F4 puts it away.
        window = wait(main_window, "the main window")
        wait(lambda: mapped(window), "the window shown")
        close_by_keyboard(window)
        wait(lambda: not mapped(window), "hidden")

        def click_opens():  # clicked until the icon has docked and takes the click
            run("xdotool", "mousemove", "16", "16", "click", "1")
            try:
                return wait(lambda: mapped(window), "shown", timeout=0.5)
            except AssertionError:
                return False
        check(wait(click_opens, "the icon docked"),
              "without a watcher the icon docks into an X tray, and its click opens the window")
        x, y, w, h = geometry(window)
        check(y == 32 + 12 and x in (12, screen_size()[0] - w - 12),
              "the window stands at the top, below the panel, in a corner")
        # The menu at the icon: the last entry is Quit.
        run("xdotool", "mousemove", "16", "16", "click", "3")
        time.sleep(0.5)
        run("xdotool", "key", "Up", "Return")
        check(zelk.wait(10) == 0, "its menu's Quit ends the program with status 0")
    finally:
        if zelk.poll() is None:
            zelk.terminate()
            zelk.wait()
        trayer.terminate()
        trayer.wait()


def day(page, service, status_file, opened):
    tray.wait(15)
    check(tray.properties()["Title"] == "Zelk", "the tray item registers")

    # A start by hand shows the window with the sign-in view.
    page.wait_for("//input[@name='email']")
    window = wait(main_window, "the main window")
    wait(lambda: mapped(window), "the window shown")

    def click(element):
        wait(lambda: settled(page, window), "the window at its view's size", timeout=5)
        page.click(element)
    hints = run("xprop", "-id", window)
    check("_NET_WM_STATE_ABOVE" in hints and "_NET_WM_STATE_SKIP_TASKBAR" in hints and
          "_NET_WM_STATE_SKIP_PAGER" in hints, "the window stays above, out of taskbar and pager")
    check(re.search(r"_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x3, 0x24, 0x0", hints) is not None,
          "the window has no decorations and offers only moving and closing")
    check("minimum size: 380 by 400" in hints and "maximum size: 380 by 400" in hints,
          "the window manager is offered no other size")
    x, y, w, h = geometry(window)
    sw, sh = screen_size()
    check((w, h) == (380, 400), "the sign-in view's size")
    check((x, y) == (sw - w - 12, sh - h - 12), "placed in the bottom-right corner")
    shot(window, "sign-in")

    page.type(page.find("//input[@name='email']")[0], EMAIL)
    page.type(page.find("//input[@name='password']")[0], "wrong-password")
    click(page.find(button("Sign in"))[0])
    page.wait_for("//*[@role='alert' and contains(., 'Email or password is incorrect.')]")
    shot(window, "sign-in-refused")
    page.type(page.find("//input[@name='password']")[0], PASSWORD)
    click(page.find(button("Sign in"))[0])
    page.wait_for("//*[contains(., 'Ready to start your work?')]")
    shot(window, "not-started")
    check(page.script("return matchMedia('(prefers-reduced-motion: reduce)').matches"),
          "the page follows the desktop's reduced motion")
    entries, tip = wait(lambda: tray_state() if tray_state()[1][2] == "Not started" else None,
                        "the tray follows the sign-in")
    check(entries == ["Open Work Tracker", "Not started (disabled)", "---", "Start Work", "---",
                      "Open Web Dashboard", "---", "Quit"], f"the not-started menu: {entries}")

    # The tokens live in the keyring, not in the program's files.
    stored = json.loads(run("secret-tool", "lookup", "service", "com.ovk.zelk", "user", "session"))
    check(stored["refreshToken"] and stored["accessToken"], "the keyring holds the sign-in")
    data = os.environ["ZELK_DATA_DIR"]
    in_files = [name for folder, _, names in os.walk(data) for name in names
                if stored["refreshToken"].encode() in open(os.path.join(folder, name), "rb").read()]
    check(in_files == [], f"and no file of the program's does: {in_files}")

    click(page.wait_for(button("Start Work")))
    page.wait_for(button("Take Break"))
    page.wait_for("//*[contains(., 'Synced just now')]")
    shot(window, "working")
    wait(lambda: tooltip_title().startswith("Working"), "the tooltip says working")
    check(tray_state()[0][3:5] == ["Take Break", "End Work"], "the working menu")

    # Addresses go to the desktop's default handler: the interface's own (the dashboard), and
    # links meant for a new window; the view itself never leaves the page.
    click(page.find(button("Open web dashboard"))[0])
    wait(lambda: "http://127.0.0.1:9/" in opened_addresses(opened), "the dashboard opened")
    page.script("for (const [id, href, target] of arguments[0]) {"
                " const a = document.createElement('a'); a.id = id; a.href = href;"
                " if (target) a.target = target; a.textContent = id;"
                " a.style = 'position:fixed;top:0;left:0;z-index:9'; document.body.append(a); }",
                [["blank", "https://example.com/new", "_blank"],
                 ["plain", "https://example.com/here", ""],
                 ["file", "file:///etc/hostname", "_blank"]])
    for link in ("plain", "file", "blank"):
        page.script("for (const a of document.querySelectorAll('a[id]')) a.style.zIndex ="
                    " a.id === arguments[0] ? 10 : 9", link)
        click(page.find(f"//a[@id='{link}']")[0])
    wait(lambda: "https://example.com/new" in opened_addresses(opened), "the link opened")
    time.sleep(0.5)
    check(opened_addresses(opened) == ["http://127.0.0.1:9/", "https://example.com/new"],
          f"the dashboard and a _blank link open outside, nothing else: {opened_addresses(opened)}")
    check(page.script("return location.href") == "zelk://app/index.html", "the view stays")
    page.script("for (const a of document.querySelectorAll('a[id]')) a.remove()")

    # Launch at login, from the settings: the XDG autostart entry.
    click(page.find(button("Settings"))[0])
    switch = page.wait_for("//*[@role='switch']")
    page.wait_until("return !document.querySelector('[role=switch]').disabled")
    click(switch)
    entry = os.path.join(os.environ["XDG_CONFIG_HOME"], "autostart", "com.ovk.zelk.desktop")
    wait(lambda: os.path.exists(entry), "the autostart entry written")
    check(f'Exec={PROGRAM} --autostarted' in open(entry).read() or
          f'Exec="{PROGRAM}" --autostarted' in open(entry).read(),
          "launch at login starts this executable with --autostarted")
    shot(window, "settings")
    click(page.find(button("Back"))[0])

    click(page.wait_for(button("Take Break")))
    page.wait_for(button("Resume Work"))
    shot(window, "on-break")
    wait(lambda: tooltip_title() == "On break", "the tooltip says on break")
    check(tray_state()[0][3:5] == ["Resume Work", "End Work"], "the on-break menu")

    click(page.find(button("Resume Work"))[0])
    page.wait_for(button("Take Break"))
    wait(lambda: tooltip_title().startswith("Working"), "the tooltip says working again")
    check(tray_state()[0][3:5] == ["Take Break", "End Work"], "the menu after resuming")
    click(page.wait_for(button("End Work")))
    page.wait_for("//*[contains(., 'End work for today?')]")
    shot(window, "confirm-end")
    click(page.find(button("End Work"))[-1])
    page.wait_for("//*[contains(., 'Day done. Nice work.')]")
    shot(window, "finished")
    wait(lambda: tooltip_title() == "Done for today", "the tooltip says done")
    entries = tray_state()[0]
    check(len(entries) == 6 and entries[1].startswith("Finished") and
          entries[3:] == ["Open Web Dashboard", "---", "Quit"],
          f"the finished menu has no punches: {entries}")

    click(page.find(button("My hours"))[0])
    page.wait_for("//*[contains(., 'This week')]")
    shot(window, "hours")
    click(page.find(button("Back"))[0])
    page.wait_for("//*[contains(., 'Day done. Nice work.')]")

    # Alt+F4 hides the window and the host tells the engine so: nothing is sent to the page.
    # After the grace time the web view goes with its web process; a punch from the tray
    # meanwhile is recorded, and the tray's open brings the window back with the view and the
    # timer of the moment.
    click(page.find(button("Start another session"))[0])
    page.wait_for(button("Take Break"))
    count_drawing(page)
    close_by_keyboard(window)
    check(wait(lambda: not mapped(window), "hidden"), "Alt+F4 hides the window")
    page.script("window.__seen = 0")
    time.sleep(2.5)  # the running timer would change twice
    check(page.script("return window.__seen") == 0, "a hidden window is sent nothing")
    zelk = program_pid()
    wait(lambda: "WebKitWebProcess" not in page_processes(zelk), "the web process gone",
         timeout=20)
    check(True, "after the grace time out of sight the web process is gone")
    tray.click("Take Break")
    wait(lambda: tooltip_title() == "On break", "the tray's break recorded")
    break_at = time.monotonic()
    check("WebKitWebProcess" not in page_processes(zelk),
          "a punch from the tray is recorded without the web view")
    time.sleep(3)
    tray.activate()
    check(wait(lambda: mapped(window), "shown"), "the tray's open shows the window again")
    follow_new_view(page)
    page.wait_for(button("Resume Work"))
    expected = time.monotonic() - break_at
    shown = running_seconds(page)
    check(abs(shown - expected) <= 1.5,
          f"the new view shows the break from the tray, {shown} s of it, not {expected:.1f}")
    click(page.find(button("Resume Work"))[0])
    page.wait_for(button("Take Break"))

    # Another account, whose start clashes with another device's session; the service's
    # session is kept.
    click(page.find(button("Settings"))[0])
    click(page.wait_for(button("Sign out")))
    email = page.wait_for("//input[@name='email']")
    # Signed out, the tray offers no punch, and typing goes straight into the Email field.
    wait(lambda: tray_state()[0][:2] == ["Open Work Tracker", "Signed out (disabled)"],
         "the signed-out menu")
    entries = tray_state()[0]
    check(not any(e.startswith(("Start", "Take", "Resume", "End")) for e in entries),
          f"the signed-out menu has no punch: {entries}")
    wait(lambda: page.script("return document.activeElement && document.activeElement.name")
         == "email", "the focus on Email")
    page.type(email, OTHER_EMAIL)
    page.type(page.find("//input[@name='password']")[0], PASSWORD)
    click(page.find(button("Sign in"))[0])
    page.wait_for("//*[contains(., 'Ready to start your work?')]")
    service.start_on_another_device(OTHER_EMAIL, 10)
    click(page.find(button("Start Work"))[0])
    page.wait_for("//*[contains(., 'for today')]")
    shot(window, "conflict")
    click(page.wait_for(button("Resolve")))
    page.wait_for(button("Take Break"))

    # The service goes away mid-day: the punch is kept on this PC, and sent once it is back.
    service.stop()
    click(page.find(button("Take Break"))[0])
    page.wait_for(button("Resume Work"))
    click(page.find(button("Resume Work"))[0])
    page.wait_for("//*[contains(., 'Saved on this PC')]")
    shot(window, "offline")
    service.restart()
    page.wait_for("//*[contains(., 'Synced just now')]", timeout=40)
    check(True, "the saved punches go out once the service is back")

    # A second start hands over to this one and ends with status 0.
    click(page.find(button("Minimize to tray"))[0])
    wait(lambda: not mapped(window), "minimized to the tray")
    count_drawing(page)
    time.sleep(2.5)  # the running timer would change twice
    check(page.script("return window.__seen") == 0, "a window the interface hid is sent nothing")
    # Its arguments are handed over too; one that is not UTF-8 ends nothing. The second copy
    # ends with 0 whether or not the first one answered, so the window coming up is the proof.
    second = subprocess.run([PROGRAM.encode(), b"--autostarted", b"\xff\xfe-not-utf-8"],
                            capture_output=True, timeout=15)
    check(second.returncode == 0, f"a second start ends with status 0 ({second.stderr!r})")
    wait(lambda: mapped(window), "the first copy shows its window")

    tray.click("Quit")
    tray.wait(10, want_items=False)
    check(True, "quitting from the menu takes the item away")
    wait(lambda: os.path.exists(status_file) and open(status_file).read().strip(), "zelk ended")
    check(open(status_file).read().strip() == "0", "and the program ends with status 0")
    said = open(status_file + ".err", errors="replace").read()
    check("Sanitizer" not in said, f"a day that ends with Quit leaves no sanitizer report: {said}")

    # Without a display the start fails, and says so.
    alone = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        alone.pop(name, None)
    failed = subprocess.run([PROGRAM], env=alone, capture_output=True, text=True, timeout=15)
    check(failed.returncode != 0 and
          failed.stderr.startswith("error while running Zelk: cannot open the display"),
          f"a start that fails says why and ends with a failure status ({failed.stderr!r})")


if __name__ == "__main__":
    main()
