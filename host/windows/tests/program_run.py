"""What the tests that run the real zelk.exe under Wine share: the page's events for the
stand-in's script, reading files that may not be there yet, the local service's API, and a
failure that shows the program's output and the stand-in's log."""
import json
import os
import sys
import urllib.request


def event(handler, **extra):
    return "send " + json.dumps({"type": "event", "handler": handler, **extra})


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as lines:
            return lines.read()
    except OSError:
        return ""


def api(url, method, path, body=None, token=None):
    headers = {"content-type": "application/json"}
    if token:
        headers["authorization"] = f"Bearer {token}"
    data = json.dumps(body).encode() if body is not None else None
    request = urllib.request.Request(url + path, data=data, method=method, headers=headers)
    with urllib.request.urlopen(request, timeout=10) as answer:
        return json.loads(answer.read() or b"null")


def fail(message, log, output, program):
    print("FAIL:", message)
    if program.poll() is None:
        program.kill()
        program.wait()
        print("zelk.exe was still running")
    else:
        print(f"zelk.exe had ended with status {program.returncode}")
    for title, path in (("the stand-in's log", log), ("zelk.exe's output and Wine's", output)):
        if os.path.exists(path):
            print(f"--- {title}:\n{read(path)[-3000:]}")
    sys.exit(1)
