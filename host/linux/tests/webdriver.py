"""A small client of the W3C WebDriver protocol, for WebKitGTK's driver (WebKitWebDriver).

The driver starts the program under test itself (the binary named in the session's
capabilities) and drives the page inside the program's own web view.
"""
import json
import os
import socket
import subprocess
import time
import urllib.error
import urllib.request

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"


class WebDriverError(Exception):
    pass


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Session:
    def __init__(self, binary, args=(), env=None, driver="WebKitWebDriver"):
        self.port = _free_port()
        self.driver = subprocess.Popen([driver, f"--port={self.port}"], env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 15
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise WebDriverError("the driver did not start")
                time.sleep(0.05)
        caps = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": binary, "args": list(args)}}}}
        self.id = self._call("POST", "/session", caps)["sessionId"]

    def _call(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data,
                                         method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=60) as answer:
                return json.load(answer)["value"]
        except urllib.error.HTTPError as error:
            value = json.load(error).get("value", {})
            raise WebDriverError(f"{method} {path}: {value.get('error')} {value.get('message')}")

    def call(self, method, path, body=None):
        return self._call(method, f"/session/{self.id}{path}", body)

    def script(self, source, *args):
        return self.call("POST", "/execute/sync", {"script": source, "args": list(args)})

    def find(self, xpath):
        found = self.call("POST", "/elements", {"using": "xpath", "value": xpath})
        return [f[ELEMENT] for f in found]

    def wait_for(self, xpath, timeout=15):
        deadline = time.monotonic() + timeout
        while True:
            found = self.find(xpath)
            if found:
                return found[0]
            if time.monotonic() > deadline:
                raise WebDriverError(f"nothing matches {xpath} after {timeout} s")
            time.sleep(0.1)

    def wait_until(self, source, timeout=15):
        deadline = time.monotonic() + timeout
        while not self.script(source):
            if time.monotonic() > deadline:
                raise WebDriverError(f"not true after {timeout} s: {source}")
            time.sleep(0.1)

    def click(self, element):
        self.call("POST", f"/element/{element}/click", {})

    def type(self, element, text):
        self.call("POST", f"/element/{element}/clear", {})
        self.call("POST", f"/element/{element}/value", {"text": text})

    def close(self):
        try:
            self.call("DELETE", "")
        except (WebDriverError, OSError):
            pass
        self.driver.terminate()
        self.driver.wait()


def button(name):
    """The XPath of a button by its text or its accessible name."""
    return f"//button[normalize-space()='{name}' or @aria-label='{name}']"
