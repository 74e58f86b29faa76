"""A small client of the Chrome DevTools protocol over a pipe.

Starts the system's chromium headless with --remote-debugging-pipe (requests on
its descriptor 3, answers and events on 4, each message JSON ended by a NUL
byte), so no browser is downloaded and no port is opened.
"""

import fcntl
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time


class CdpError(Exception):
    pass


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class Browser:
    def __init__(self, executable=None, extra_args=()):
        self.executable = executable or find_chromium()
        if not self.executable:
            raise CdpError("no chromium")
        self.profile = tempfile.mkdtemp(prefix="optigrad-chromium-")
        to_child_r, self._to_child = os.pipe()
        self._from_child, from_child_w = os.pipe()
        # The child's ends, first moved above 4 so that placing them cannot clobber.
        high_r, high_w = fcntl.fcntl(to_child_r, fcntl.F_DUPFD, 10), fcntl.fcntl(
            from_child_w, fcntl.F_DUPFD, 10
        )
        os.close(to_child_r)
        os.close(from_child_w)

        def child_pipes():
            os.dup2(high_r, 3)
            os.dup2(high_w, 4)

        args = [
            self.executable,
            "--headless=new",
            "--remote-debugging-pipe",
            "--no-sandbox",
            "--disable-gpu",
            "--no-first-run",
            "--no-default-browser-check",
            "--disable-extensions",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--mute-audio",
            "--user-data-dir=" + self.profile,
            *extra_args,
            "about:blank",
        ]
        self.process = subprocess.Popen(
            args,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            pass_fds=(3, 4),
            preexec_fn=child_pipes,
        )
        os.close(high_r)
        os.close(high_w)
        self._next_id = 0
        self._lock = threading.Condition()
        self._answers = {}
        self._events = []
        self._closed = False
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        buf = b""
        while True:
            try:
                chunk = os.read(self._from_child, 1 << 16)
            except OSError:
                chunk = b""
            if not chunk:
                break
            buf += chunk
            while b"\0" in buf:
                raw, buf = buf.split(b"\0", 1)
                msg = json.loads(raw)
                with self._lock:
                    if "id" in msg:
                        self._answers[msg["id"]] = msg
                    else:
                        self._events.append(msg)
                    self._lock.notify_all()
        with self._lock:
            self._closed = True
            self._lock.notify_all()

    def send(self, method, params=None, session=None, timeout=30):
        with self._lock:
            self._next_id += 1
            mid = self._next_id
        msg = {"id": mid, "method": method, "params": params or {}}
        if session:
            msg["sessionId"] = session
        os.write(self._to_child, json.dumps(msg).encode() + b"\0")
        deadline = time.monotonic() + timeout
        with self._lock:
            while mid not in self._answers:
                left = deadline - time.monotonic()
                if left <= 0 or self._closed:
                    raise CdpError("no answer to " + method)
                self._lock.wait(left)
            answer = self._answers.pop(mid)
        if "error" in answer:
            raise CdpError("%s: %s" % (method, answer["error"].get("message")))
        return answer.get("result", {})

    def wait_event(self, method, predicate=lambda params: True, timeout=30):
        """The first event of that method (since the last taken) whose params match."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                for i, ev in enumerate(self._events):
                    if ev.get("method") == method and predicate(ev.get("params", {})):
                        del self._events[i]
                        return ev.get("params", {})
                left = deadline - time.monotonic()
                if left <= 0 or self._closed:
                    raise CdpError("no event " + method)
                self._lock.wait(left)

    def events(self, method, session=None):
        """The params of the events of that method so far (of one session if given)."""
        with self._lock:
            return [ev.get("params", {}) for ev in self._events
                    if ev.get("method") == method and (session is None or ev.get("sessionId") == session)]

    def close(self):
        try:
            self.send("Browser.close", timeout=5)
        except CdpError:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self._to_child)
        shutil.rmtree(self.profile, ignore_errors=True)


class Page:
    """One tab, attached with a flat session."""

    def __init__(self, browser, url="about:blank"):
        self.browser = browser
        self.target = browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = browser.send(
            "Target.attachToTarget", {"targetId": self.target, "flatten": True}
        )["sessionId"]
        for domain in ("Page", "Runtime", "Performance"):
            self.send(domain + ".enable")
        if url != "about:blank":
            self.navigate(url)

    def send(self, method, params=None, timeout=30):
        return self.browser.send(method, params, session=self.session, timeout=timeout)

    def navigate(self, url):
        self.send("Page.navigate", {"url": url})

    def reload(self):
        self.send("Page.reload", {"ignoreCache": True})

    def evaluate(self, expression, timeout=30):
        result = self.send(
            "Runtime.evaluate",
            {"expression": expression, "returnByValue": True, "awaitPromise": True},
            timeout=timeout,
        )
        if "exceptionDetails" in result:
            raise CdpError("%s: %s" % (expression, result["exceptionDetails"].get("text")))
        return result["result"].get("value")

    def wait_for(self, expression, timeout=30, what=None):
        deadline = time.monotonic() + timeout
        while True:
            try:
                if self.evaluate(expression):
                    return
            except CdpError:
                pass
            if time.monotonic() > deadline:
                raise CdpError("waited in vain for " + (what or expression))
            time.sleep(0.05)

    def console(self):
        out = []
        for ev in self.browser.events("Runtime.consoleAPICalled", session=self.session):
            out.append(" ".join(str(a.get("value", a.get("description", ""))) for a in ev["args"]))
        for ev in self.browser.events("Runtime.exceptionThrown", session=self.session):
            out.append("exception: " + str(ev["exceptionDetails"]))
        return out
