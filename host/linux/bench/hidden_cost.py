#!/usr/bin/python3
"""Prints what zelk costs while it waits in the tray, beside its floors, measured side by side
in one run inside a private desktop (run it through hidden_cost.sh beside this file):

- PSS of the whole tree (zelk and every WebKit process) and CPU over a stretch, hidden,
  signed in and working, once the web view has been let go; beside a bare GTK process with a
  tray icon and an idle loop, and the same with WebKitGTK loaded that has shown one page on a
  context of its own and let both go, all three running at the same time;
- from a tray click to the window on the screen with its final picture, within the grace
  time (the view kept) and after it (the view made again), 20 clicks each, with the frames
  seen in between (a blank or stale frame counts);
- PSS hidden after 1 and after 50 hide/show cycles;
- CPU of the tree with the working view shown and reduced motion.

ZELK_PROGRAM, ZELK_SERVICE, ZELK_BARE_TRAY, ZELK_BARE_TRAY_WEB and ZELK_FIRST_FRAME name the
programs; --seconds N sets the CPU stretches (300 by default), --cycles N the hide/show cycles.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
import status_notifier_watcher as tray  # noqa: E402
from desktop_figures import (cpu_seconds, pss_mb, sign_in_working, tree,  # noqa: E402
                             zone_near_noon)



def dirty_mb(root):
    """Private dirty memory of the tree (heap and other anonymous pages): what a leak grows,
    unlike PSS, whose share of the libraries' pages moves with whatever else maps them."""
    total = 0
    for pid in tree(root):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                found = re.search(r"^Private_Dirty:\s+(\d+) kB", rollup.read(), re.M)
            total += int(found.group(1))
        except (OSError, AttributeError):
            pass
    return total / 1024


def task_clock(roots, seconds):
    """CPU seconds each tree spends over the next `seconds`, from perf's task clock where perf
    may count (nanoseconds), else from /proc's utime and stime: those are counted in ticks
    of 10 ms, too coarse for the few tens of milliseconds a hidden program spends in 300 s."""
    if subprocess.run(["perf", "stat", "-e", "task-clock", "--", "true"],
                      capture_output=True, check=False).returncode != 0:
        before = {name: cpu_seconds(pid) for name, pid in roots.items()}
        time.sleep(seconds)
        return {name: cpu_seconds(pid) - before[name] for name, pid in roots.items()}, "ticks"
    counting = {name: subprocess.Popen(
        ["perf", "stat", "-x", ",", "-e", "task-clock", "-p", ",".join(map(str, tree(pid))),
         "--", "sleep", str(seconds)], stderr=subprocess.PIPE, text=True)
        for name, pid in roots.items()}
    spent = {}
    for name, perf in counting.items():
        _, out = perf.communicate()
        value = out.strip().splitlines()[-1].split(",")[0]
        spent[name] = float(value) / 1000 if value.replace(".", "").isdigit() else 0.0
    return spent, "task clock"


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, check=False).stdout


def wait(predicate, what, timeout=20):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise RuntimeError(f"timed out: {what}")
        time.sleep(0.05)


def main_window():
    for line in run("xdotool", "search", "--name", "^Zelk$").split():
        if '"main"' in run("xprop", "-id", line, "WM_WINDOW_ROLE"):
            return line
    return None


def mapped(window):
    return "IsViewable" in run("xwininfo", "-id", window)


def web_processes(root):
    names = []
    for pid in tree(root):
        try:
            with open(f"/proc/{pid}/comm") as comm:
                name = comm.read().strip()
        except OSError:
            continue
        if name.startswith("WebKit"):
            names.append(name)
    return names


def hide(window):
    for _ in range(3):
        run("xdotool", "windowactivate", "--sync", window)
        run("xdotool", "key", "--clearmodifiers", "alt+F4")
        try:
            wait(lambda: not mapped(window), "hidden", timeout=3)
            return
        except RuntimeError:
            pass
    raise RuntimeError("the window does not hide")


def click_to_picture(window, first_frame):
    """A tray click; the times until the window's place changed and showed its final
    picture, and the pictures in between."""
    clock = subprocess.Popen([first_frame, window, "1.5"], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, text=True)
    time.sleep(0.2)  # it has read the screen as it was
    clock.stdin.write("go\n")
    clock.stdin.flush()
    tray.activate()
    out, _ = clock.communicate(timeout=10)
    fields = out.split()
    value = lambda name: fields[fields.index(name) + 1]  # noqa: E731
    final = value("final")
    return (None if final == "never" else float(final)), int(value("between"))


def summary(samples):
    times = [t for t, _ in samples if t is not None]
    missing = len(samples) - len(times)
    between = sum(b for _, b in samples)
    if not times:
        return "never on the screen"
    return (f"median {statistics.median(times):6.1f} ms, worst {max(times):6.1f} ms of "
            f"{len(samples)}; {between} frames in between, {missing} never shown")


def start_zelk(program, env, grace_ms):
    zelk = subprocess.Popen([program, "--autostarted"],
                            env=dict(env, ZELK_HIDDEN_GRACE_MS=str(grace_ms)))
    tray.wait(30)
    return zelk


def quit_zelk(zelk):
    tray.click("Quit")
    zelk.wait(20)
    tray.wait(10, want_items=False)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=300)
    parser.add_argument("--cycles", type=int, default=50)
    parser.add_argument("--clicks", type=int, default=20)
    args = parser.parse_args()
    program, service, bare, bare_web, first_frame = (os.environ[k] for k in (
        "ZELK_PROGRAM", "ZELK_SERVICE", "ZELK_BARE_TRAY", "ZELK_BARE_TRAY_WEB",
        "ZELK_FIRST_FRAME"))
    scratch = tempfile.mkdtemp(prefix="zelk-hidden-")
    db = os.path.join(scratch, "service.db")
    email, password = "ann@example.com", "correct-horse-1"
    subprocess.run([service, "add-user", "--db", db, "--email", email, "--password", password,
                    "--timezone", zone_near_noon(), "--hash-limits", "min"], check=True,
                   stdout=subprocess.DEVNULL)
    served = subprocess.Popen([service, "serve", "--listen", "127.0.0.1:0", "--db", db],
                              stdout=subprocess.PIPE, text=True)
    url = re.search(r"listening on (http://\S+)", served.stdout.readline()).group(1)
    watcher = subprocess.Popen(["/usr/bin/python3", tray.__file__, "serve"],
                               stdout=subprocess.PIPE, text=True)
    watcher.stdout.readline()
    openbox = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # Reduced motion, as the visible figure asks.
    gtk = os.path.join(os.environ["XDG_CONFIG_HOME"], "gtk-3.0")
    os.makedirs(gtk, exist_ok=True)
    with open(os.path.join(gtk, "settings.ini"), "w") as ini:
        ini.write("[Settings]\ngtk-enable-animations=false\n")
    sign_in_working(url, email, password)
    env = dict(os.environ, ZELK_SERVICE_URL=url, ZELK_DATA_DIR=os.path.join(scratch, "data"))
    lines = []

    # 1. Hidden with the standard grace time, beside both floors, all at once.
    zelk = start_zelk(program, env, 30_000)
    floor = subprocess.Popen([bare])
    floor_web = subprocess.Popen([bare_web])
    wait(lambda: not web_processes(zelk.pid), "zelk's web view let go", timeout=60)
    time.sleep(5)  # memory given back, the floors settled
    roots = {"zelk": zelk.pid, "bare GTK tray": floor.pid, "bare GTK tray + WebKit once":
             floor_web.pid}
    spent, clock = task_clock(roots, args.seconds)
    cpu = {name: 100 * spent[name] / args.seconds for name in roots}
    pss = {name: pss_mb(pid) for name, pid in roots.items()}
    for name in roots:
        lines.append(f"hidden, {name:28s} PSS {pss[name]:6.1f} MB   CPU over {args.seconds:.0f} s"
                     f" ({clock}) {cpu[name]:.3f} % of a core")
    lines.append(f"hidden zelk / bare GTK tray + WebKit once: "
                 f"{pss['zelk'] / pss['bare GTK tray + WebKit once']:.2f} x")
    for process in (floor, floor_web):
        process.terminate()
        process.wait()

    # 2. Tray clicks within the grace time: hidden for two seconds, the view kept.
    tray.activate()
    window = wait(main_window, "the main window")
    wait(lambda: mapped(window), "shown")
    time.sleep(3)
    before = cpu_seconds(zelk.pid)
    time.sleep(min(args.seconds, 120))
    shown_cpu = 100 * (cpu_seconds(zelk.pid) - before) / min(args.seconds, 120)
    lines.append(f"shown, working view, reduced motion: CPU {shown_cpu:.2f} % of a core, "
                 f"PSS {pss_mb(zelk.pid):.1f} MB")
    kept = []
    for _ in range(args.clicks):
        hide(window)
        time.sleep(2)
        kept.append(click_to_picture(window, first_frame))
    lines.append(f"tray click to the final picture, view kept:    {summary(kept)}")
    hide(window)
    quit_zelk(zelk)

    # 3. After the view was let go (a short grace time), and the cycles' memory, beside the
    # floor that has shown a page too.
    floor_web = subprocess.Popen([bare_web])
    zelk = start_zelk(program, env, 500)
    wait(lambda: not web_processes(zelk.pid), "the view let go", timeout=60)
    tray.activate()
    window = wait(main_window, "the main window")
    wait(lambda: mapped(window), "shown")
    time.sleep(2)
    remade = []
    for _ in range(args.clicks):
        hide(window)
        wait(lambda: not web_processes(zelk.pid), "the view let go")
        time.sleep(1.5)
        remade.append(click_to_picture(window, first_frame))
    lines.append(f"tray click to the final picture, view remade:  {summary(remade)}")
    hide(window)
    wait(lambda: not web_processes(zelk.pid), "the view let go")
    time.sleep(3)
    reading = lambda: (pss_mb(zelk.pid), dirty_mb(zelk.pid), pss_mb(floor_web.pid),  # noqa: E731
                       dirty_mb(floor_web.pid))
    # Read after the first cycle, halfway and at the end: a leak grows on, noise does not.
    # Beside it, WebKit alone goes through as many cycles: what it keeps of each view and
    # context is no leak of zelk's.
    cycling = subprocess.Popen([bare_web, "--cycles", str(args.cycles)], stdout=subprocess.PIPE,
                               text=True)
    readings = [(1, reading())]
    for cycle in range(2, args.cycles + 1):
        tray.activate()
        wait(lambda: mapped(window), "shown")
        wait(lambda: len(web_processes(zelk.pid)) >= 2, "the page's processes")
        time.sleep(0.3)
        hide(window)
        wait(lambda: not web_processes(zelk.pid), "the view let go")
        if cycle in (args.cycles // 2, args.cycles):
            time.sleep(3)
            readings.append((cycle, reading()))
    for when, (pss, dirty, floor_pss, floor_dirty) in readings:
        lines.append(f"hidden after {when:2d} cycles: zelk PSS {pss:6.1f} MB (private dirty "
                     f"{dirty:5.1f} MB); bare GTK tray + WebKit once PSS {floor_pss:6.1f} MB "
                     f"(private dirty {floor_dirty:5.1f} MB); ratio {pss / floor_pss:.2f} x")
    webkit_alone = [re.search(r"cycle (\d+) private dirty (\d+) kB", line).groups()
                    for line in cycling.communicate(timeout=args.cycles * 10)[0].splitlines()]
    lines.append("bare GTK tray + WebKit, its own cycles, private dirty: " + ", ".join(
        f"after {cycle} {int(kb) / 1024:.1f} MB" for cycle, kb in webkit_alone))
    lines.append(f"processes left after {args.cycles} cycles: {web_processes(zelk.pid) or 'none'}")
    quit_zelk(zelk)
    floor_web.terminate()
    floor_web.wait()

    for process in (served, watcher, openbox):
        process.terminate()
    print("\n".join(lines))


if __name__ == "__main__":
    main()
