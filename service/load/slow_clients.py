#!/usr/bin/env python3
"""The slow-client figure: how long the owner waits while others hold connections open.

Starts zelk-service (with its dashboard) and zelk-web on free loopback ports, then keeps
300 connections open on each of the three listeners, each sending its request head one byte
a second and opening again whenever the server closes it, as a persistent attacker would.
Meanwhile the owner, in a process of its own so that the crowd's loop cannot slow it, sends
one ordinary request a second to each listener on a new connection. Prints, per listener, the
median and the longest wait for the answer's status line, and how many crowd connections the
server closed.

  service/load/slow_clients.py [--build build/release] [--crowd 300] [--seconds 15]
"""
import argparse
import asyncio
import multiprocessing
import os
import re
import resource
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HEAD = b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "


async def crowd_member(port, stop, counts):
    while not stop.is_set():
        try:
            reader, writer = await asyncio.open_connection("127.0.0.1", port)
        except OSError:
            await asyncio.sleep(0.1)
            continue
        at = 0
        try:
            while not stop.is_set():
                writer.write(HEAD[at % len(HEAD):at % len(HEAD) + 1])
                await writer.drain()
                at += 1
                try:
                    if await asyncio.wait_for(reader.read(4096), 1.0) == b"":
                        counts["closed"] += 1
                        break
                except asyncio.TimeoutError:
                    pass
        except OSError:
            counts["closed"] += 1
        finally:
            writer.close()


def owner_wait(port, path):
    started = time.monotonic()
    with socket.create_connection(("127.0.0.1", port), timeout=15) as owner:
        owner.sendall(f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                      "Connection: close\r\n\r\n".encode())
        line = owner.makefile("rb").readline()
    if not line.startswith(b"HTTP/1.1 "):
        raise RuntimeError(f"no answer on {port}: {line!r}")
    return time.monotonic() - started


async def hold_crowd(listeners, crowd, stop_after, closed):
    stop = asyncio.Event()
    counts = {port: {"closed": 0} for _, port, _ in listeners}
    members = [asyncio.create_task(crowd_member(port, stop, counts[port]))
               for _, port, _ in listeners for _ in range(crowd)]
    await asyncio.sleep(stop_after)
    stop.set()
    await asyncio.gather(*members, return_exceptions=True)
    for port, count in counts.items():
        closed[port] = count["closed"]


def crowd_process(listeners, crowd, stop_after, closed):
    asyncio.run(hold_crowd(listeners, crowd, stop_after, closed))


def probe(listeners, crowd, seconds):
    with multiprocessing.Manager() as manager:
        closed = manager.dict()
        crowd_runner = multiprocessing.Process(
            target=crowd_process, args=(listeners, crowd, seconds + 1.5, closed))
        crowd_runner.start()
        time.sleep(1.5)  # the crowd is in and trickling
        waits = {name: [] for name, _, _ in listeners}
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            for name, port, path in listeners:
                try:
                    waits[name].append(owner_wait(port, path))
                except (OSError, RuntimeError) as error:
                    print(f"{name}: the owner got no answer ({error})")
                    waits[name].append(15.0)
            time.sleep(1)
        crowd_runner.join()
        return waits, {name: closed.get(port, 0) for name, port, _ in listeners}


def start(command, env, pattern):
    child = subprocess.Popen(command, stdout=subprocess.PIPE, text=True, env=env)
    seen = ""
    while True:
        line = child.stdout.readline()
        if not line:
            sys.exit(f"{command[0]} ended early: {seen}")
        seen += line
        if re.search(pattern, seen):
            return child, seen


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(root, "build", "release"))
    parser.add_argument("--crowd", type=int, default=300)
    parser.add_argument("--seconds", type=int, default=15)
    args = parser.parse_args()
    # The crowd alone holds three times --crowd descriptors; the servers are left the same limit.
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    wanted = 4 * args.crowd + 64
    if soft < wanted and (hard == resource.RLIM_INFINITY or hard >= wanted):
        resource.setrlimit(resource.RLIMIT_NOFILE, (wanted, hard))
    service = os.path.join(args.build, "service", "zelk-service")
    web = os.path.join(args.build, "host", "browser", "zelk-web")

    scratch = tempfile.mkdtemp(prefix="zelk-slow-")
    os.chmod(scratch, 0o700)
    env = dict(os.environ, XDG_RUNTIME_DIR=scratch, ZELK_DATA_DIR=os.path.join(scratch, "app"))
    children = []
    try:
        svc, seen = start([service, "serve", "--listen", "127.0.0.1:0", "--db",
                           os.path.join(scratch, "service.db"), "--dashboard", "127.0.0.1:0"],
                          env, r"listening on http://127\.0\.0\.1:(\d+)")
        children.append(svc)
        api = int(re.search(r"listening on http://127\.0\.0\.1:(\d+)", seen).group(1))
        dashboard = int(re.search(r"dashboard on http://127\.0\.0\.1:(\d+)", seen).group(1))
        env["ZELK_SERVICE_URL"] = f"http://127.0.0.1:{api}"
        face, seen = start([web, "--no-open", "--listen", "127.0.0.1:0"], env,
                           r"open http://127\.0\.0\.1:(\d+)/")
        children.append(face)
        page = int(re.search(r"open http://127\.0\.0\.1:(\d+)/", seen).group(1))

        listeners = [("service API", api, "/api/v1/me"), ("dashboard", dashboard, "/"),
                     ("zelk-web", page, "/")]
        waits, closed = probe(listeners, args.crowd, args.seconds)
        print(f"{args.crowd} trickling connections on each listener, the owner's request once a "
              f"second for {args.seconds} s ({args.build}):")
        for name, _, _ in listeners:
            w = waits[name]
            print(f"  {name:12} median {statistics.median(w) * 1000:7.1f} ms, longest "
                  f"{max(w) * 1000:7.1f} ms over {len(w)} requests; crowd connections closed "
                  f"{closed[name]}")
    finally:
        for child in children:
            child.terminate()
            child.wait()
        subprocess.run(["rm", "-rf", scratch])


if __name__ == "__main__":
    main()
