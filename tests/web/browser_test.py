"""The program in a real browser: Debian's chromium, headless, driven through the
DevTools protocol with real key and mouse events.

    python3 tests/web/browser_test.py WEB_BUILD NATIVE_BUILD

WEB_BUILD is the page's folder (build-web/page, scripts/web.sh); NATIVE_BUILD the native optigrad
and gradtable, whose results the page must match: the typical request's table
saved from the page (as a download and in the browser's storage) is byte for byte
what gradtable writes, the printout is that table, the page's 640x350 screen is
the headless host's picture for the same steps, the files last over a reload,
and a tab waiting for the user uses no processor.
"""

import base64
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402
import serve  # noqa: E402

WEB = NATIVE = None
HOME = "/optigrad"  # the program's home in the page (platform/web/page.js)

# The steps of the typical request and of saving its table, as the headless host
# reads them; the browser gets the same steps as key and mouse events.
TYPICAL = [
    ("shot", "start"),
    ("key", "F5"),
    ("key", "Enter"),  # the default objective
    *[("key", "Enter")] * 6,  # the point x1..x4, E and h as offered
    ("text", "к"),  # "МАКСИМУМА" by its hot letter, typed in a Russian layout
    ("shot", "viewer"),
    ("key", "Esc"),
    ("click", 190, 10),  # "F3-реЗультаты..." with the mouse
    ("shot", "results"),
]

# CDP key descriptions: key, code, Windows virtual key code.
NAMED_KEYS = {
    "Down": ("ArrowDown", "ArrowDown", 40),
    "F1": ("F1", "F1", 112),
    "F2": ("F2", "F2", 113),
    "F10": ("F10", "F10", 121),
    "F11": ("F11", "F11", 122),
    "F12": ("F12", "F12", 123),
    "F3": ("F3", "F3", 114),
    "F5": ("F5", "F5", 116),
    "Enter": ("Enter", "Enter", 13),
    "Esc": ("Escape", "Escape", 27),
}
# Russian layout: the letter and the physical key that types it.
RUSSIAN = {"к": "KeyR", "р": "KeyH", "п": "KeyG", "д": "KeyL", "т": "KeyN", "ч": "KeyX", "н": "KeyY"}
LATIN_CODES = {c: "Key" + c.upper() for c in "abcdefghijklmnopqrstuvwxyz"}


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def read_png(path):
    """(width, height, RGB bytes) of an 8-bit RGB or RGBA PNG, not interlaced."""
    data = read_bytes(path)
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, width = 8, b"", None
    while pos < len(data):
        n = int.from_bytes(data[pos : pos + 4], "big")
        kind, body = data[pos + 4 : pos + 8], data[pos + 8 : pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            width, height = int.from_bytes(body[:4], "big"), int.from_bytes(body[4:8], "big")
            depth, colour, interlace = body[8], body[9], body[12]
            assert depth == 8 and colour in (2, 6) and interlace == 0, "unexpected PNG form"
            bpp = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = width * bpp
    out, prev = bytearray(), bytearray(stride)
    for y in range(height):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        out += line if bpp == 3 else bytes(v for i, v in enumerate(line) if i % 4 != 3)
    return width, height, bytes(out)


def headless_run(steps, home):
    """Runs the native program headless on the steps; returns its shots folder."""
    shots = os.path.join(home, "shots")
    os.makedirs(shots)
    lines = []
    for step in steps:
        if step[0] in ("click", "move"):
            lines.append("%s %d %d" % step)
        else:
            lines.append("%s %s" % step)
    lines += ["key Alt+X", "text д"]
    script = os.path.join(home, "steps.txt")
    with open(script, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    env = dict(os.environ, OPTIGRAD_HOST="headless", OPTIGRAD_SCRIPT=script,
               OPTIGRAD_SHOTS=shots, OPTIGRAD_HOME=home, OPTIGRAD_NET="off")
    subprocess.run([os.path.join(NATIVE, "optigrad")], env=env, check=True, timeout=120,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return shots


def gradtable_output(args=()):
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "table.txt")
        subprocess.run([os.path.join(NATIVE, "gradtable"), *args, "--output", out], check=True,
                       stdout=subprocess.DEVNULL, timeout=60)
        return read_bytes(out)


class Tab:
    """The program's page in one tab, driven as a person would."""

    WIDTH, HEIGHT = 1280, 960  # the viewport, in CSS pixels

    def __init__(self, browser, url):
        self.page = cdp.Page(browser)
        self.page.send("Emulation.setDeviceMetricsOverride",
                       {"width": self.WIDTH, "height": self.HEIGHT, "deviceScaleFactor": 1,
                        "mobile": False})
        self.page.send("Emulation.setFocusEmulationEnabled", {"enabled": True})
        self.page.navigate(url)
        self.wait_idle()

    def evaluate(self, expression):
        return self.page.evaluate(expression)

    def wait_idle(self, timeout=30):
        """Until the program waits for the user (with everything it had drawn)."""
        self.page.wait_for("window.Module && Module.optigradPage && Module.optigradPage.idle",
                           timeout=timeout, what="the program to wait for input")

    def key(self, name, modifiers=0):
        key, code, vk = NAMED_KEYS[name]
        self._press(key, code, vk, modifiers, None)

    def chord(self, modifier, letter):
        bits = {"Alt": 1, "Ctrl": 2}[modifier]
        self._press(letter, LATIN_CODES.get(letter, RUSSIAN.get(letter)), ord(letter.upper()), bits, None)

    def text(self, s, wait=True):
        for ch in s:
            code = RUSSIAN.get(ch) or LATIN_CODES.get(ch.lower()) or ""
            self._press(ch, code, 0, 8 if ch.isupper() else 0, ch, wait)

    def _press(self, key, code, vk, modifiers, text, wait=True):
        down = {"type": "keyDown" if text else "rawKeyDown", "key": key, "code": code,
                "windowsVirtualKeyCode": vk, "modifiers": modifiers}
        if text:
            down["text"] = text
        self.page.send("Input.dispatchKeyEvent", down)
        self.page.send("Input.dispatchKeyEvent",
                       {"type": "keyUp", "key": key, "code": code, "windowsVirtualKeyCode": vk,
                        "modifiers": modifiers})
        if wait:
            self.wait_idle()

    def resize(self, width, height):
        self.WIDTH, self.HEIGHT = width, height
        self.page.send("Emulation.setDeviceMetricsOverride",
                       {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        self.page.wait_for("document.getElementById('screen').width === %d" % width,
                           what="the canvas to follow the page")

    def canvas_box(self):
        return self.evaluate("(() => { const r = document.getElementById('screen')"
                             ".getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()")

    def css(self, x, y):
        """The middle of screen pixel (x, y) in the page: the picture is the largest
        4:3 area of the canvas, centred."""
        cl, ct, cw, ch = self.canvas_box()
        w, h = min(cw, ch * 4 / 3), min(ch, cw * 3 / 4)
        left, top = cl + (cw - w) / 2, ct + (ch - h) / 2
        return left + (x + 0.5) * w / 640, top + (y + 0.5) * h / 350

    def view_pixel(self, x, y):
        """The colour the page shows at (x, y) of the viewport."""
        return tuple(self.evaluate(
            "Array.from(Module.optigradPage.view.getImageData(%d, %d, 1, 1).data.slice(0, 3))"
            % (x, y)))

    def click(self, x, y):
        cx, cy = self.css(x, y)
        for kind, buttons in (("mouseMoved", 0), ("mousePressed", 1), ("mouseReleased", 0)):
            event = {"type": kind, "x": cx, "y": cy, "button": "left" if kind != "mouseMoved" else "none",
                     "buttons": buttons}
            if kind != "mouseMoved":
                event["clickCount"] = 1
            self.page.send("Input.dispatchMouseEvent", event)
        self.wait_idle()

    def move(self, x, y):
        cx, cy = self.css(x, y)
        self.page.send("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": cx, "y": cy})
        self.wait_idle()

    def wheel(self, x, y, notches):
        cx, cy = self.css(x, y)
        self.page.send("Input.dispatchMouseEvent",
                       {"type": "mouseWheel", "x": cx, "y": cy, "deltaX": 0, "deltaY": 100 * notches})
        self.wait_idle()

    def run(self, steps, shots):
        for step in steps:
            if step[0] == "shot":
                shots[step[1]] = self.screen()
            elif step[0] == "key":
                self.key(step[1])
            elif step[0] == "text":
                self.text(step[1])
            elif step[0] == "click":
                self.click(*step[1:])
            elif step[0] == "move":
                self.move(*step[1:])

    def screen(self):
        """The program's 640x350 screen as the page shows it, RGB."""
        b64 = self.evaluate(
            "(() => { const d = Module.optigradPage.screen(); let s = '';"
            " for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i+1], d[i+2]);"
            " return btoa(s); })()")
        return base64.b64decode(b64)

    def read_file(self, path):
        b64 = self.evaluate(
            "(() => { try { const d = FS.readFile(%r); let s = '';"
            " for (const c of d) s += String.fromCharCode(c); return btoa(s); }"
            " catch (e) { return null; } })()" % path)
        return None if b64 is None else base64.b64decode(b64)

    def wait_files_stored(self):
        self.page.wait_for("!Module.optigradPage.syncing && Module.optigradPage.synced > 0",
                           what="the files to be stored")

    def save_table(self, name):
        """The typical request's table to disk under the name typed in the selector."""
        self.run(TYPICAL, {})
        self.text("р")  # "Результат на диск" (2 variables)
        self.key("Esc")  # from the listing to the name line
        self.chord("Ctrl", "y")
        self.text(name)
        self.key("Enter")

    def exit(self):
        """Alt+X, "Да": the program ends and its files are stored."""
        self.chord("Alt", "x")
        self.page.send("Input.dispatchKeyEvent", {"type": "keyDown", "key": "д", "code": "KeyL", "text": "д"})
        self.page.wait_for("Module.optigradPage.ended", what="the program to end")
        self.wait_files_stored()

    def stored(self, path):
        """The file as the browser's storage holds it now (None when it holds none)."""
        b64 = self.evaluate(
            "new Promise((done) => { const r = indexedDB.open(%r); r.onsuccess = () => {"
            " const g = r.result.transaction(['FILE_DATA']).objectStore('FILE_DATA').get(%r);"
            " g.onsuccess = () => { const v = g.result; r.result.close();"
            " if (!v || !v.contents) return done(null); let s = '';"
            " for (const c of new Uint8Array(v.contents)) s += String.fromCharCode(c); done(btoa(s)); }; }; })"
            % (HOME, path))
        return None if b64 is None else base64.b64decode(b64)

    def reload(self):
        """The page loaded again, until its program waits for the user."""
        self.evaluate("window.optigradOldPage = true")
        self.page.reload()
        self.page.wait_for("!window.optigradOldPage && window.Module && Module.optigradPage"
                           " && Module.optigradPage.idle", what="the reloaded program to wait for input")

    def close(self):
        self.page.browser.send("Target.closeTarget", {"targetId": self.page.target})

    def metrics(self):
        return {m["name"]: m["value"] for m in self.page.send("Performance.getMetrics")["metrics"]}


def differing_pixels(a, b):
    return sum(1 for i in range(0, len(a), 3) if a[i : i + 3] != b[i : i + 3])


def process_cpu_seconds(pids):
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except OSError:
            pass
    return total / os.sysconf("SC_CLK_TCK")


def descendants(pid):
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        try:
            with open("/proc/%d/task/%d/children" % (p, p)) as f:
                children = f.read().split()
        except OSError:
            children = []
        for c in map(int, children):
            found.append(c)
            todo.append(c)
    return found


def renderers(pid):
    out = []
    for p in descendants(pid):
        try:
            if b"--type=renderer" in read_bytes("/proc/%d/cmdline" % p):
                out.append(p)
        except OSError:
            pass
    return out


class BrowserTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server, cls.url = serve.serve_in_background(WEB)  # the page at /
        cls.scratch = tempfile.mkdtemp(prefix="optigrad-web-")
        cls.downloads = os.path.join(cls.scratch, "downloads")
        os.makedirs(cls.downloads)
        cls.browser = cdp.Browser()
        cls.browser.send("Browser.setDownloadBehavior",
                         {"behavior": "allow", "downloadPath": cls.downloads, "eventsEnabled": True})
        cls.browser.send("Target.setDiscoverTargets", {"discover": True})

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.server.shutdown()
        cls.server.server_close()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def setUp(self):
        # Every test starts from empty storage, as the headless runs start from an
        # empty home: the last problem an earlier tab kept would be offered at start.
        # It is emptied from a page of the site that is not the program.
        page = cdp.Page(self.browser)
        page.navigate(self.url.replace("optigrad.html", "optigrad.js"))
        page.evaluate("new Promise((done) => { const r = indexedDB.deleteDatabase(%r);"
                      " r.onsuccess = r.onerror = () => done(1); })" % HOME)
        self.browser.send("Target.closeTarget", {"targetId": page.target})
        self.tab = Tab(self.browser, self.url)

    def tearDown(self):
        errors = [e["exceptionDetails"] for e in
                  self.browser.events("Runtime.exceptionThrown", session=self.tab.page.session)]
        self.browser.send("Target.closeTarget", {"targetId": self.tab.page.target})
        self.assertEqual([e.get("exception", {}).get("description", e.get("text")) for e in errors], [],
                         "the page threw")

    def expect_headless_pictures(self, steps, shots, name):
        home = os.path.join(self.scratch, name)
        os.makedirs(home)
        folder = headless_run(steps, home)
        for name, page_rgb in shots.items():
            w, h, want = read_png(os.path.join(folder, name + ".png"))
            self.assertEqual((w, h), (640, 350))
            self.assertEqual(differing_pixels(page_rgb, want), 0,
                             "the page's screen at %r is not the headless picture" % name)

    def test_the_screen_is_the_headless_hosts_picture_for_the_same_steps(self):
        # The typical request, then help on the results menu (the help data is packed).
        steps = TYPICAL + [("key", "F1"), ("shot", "help"), ("key", "Esc")]
        shots = {}
        self.tab.run(steps, shots)
        self.expect_headless_pictures(steps, shots, "typical")

    def test_a_long_stretch_starts_from_the_next_whole_multiple(self):
        # A laptop window: the canvas's 633 lines would stretch one multiple (350) by
        # 1.81; two multiples (700) are shrunk instead. Across, 844 from 640 stays.
        self.tab.resize(1366, 657)
        self.assertEqual(self.tab.evaluate("[Module.optigradPage.step.width, Module.optigradPage.step.height]"),
                         [640, 700])
        steps = [("click", 190, 10), ("shot", "results")]  # the mouse still hits
        shots = {}
        self.tab.run(steps, shots)
        self.expect_headless_pictures(steps, shots, "laptop")

    def test_the_picture_follows_the_page_and_the_mouse_still_hits(self):
        self.tab.resize(1000, 500)  # wider than 4:3: bars left and right
        self.assertEqual(self.tab.view_pixel(50, 250), (0, 0, 0), "no bar beside the picture")
        self.assertNotEqual(self.tab.view_pixel(500, 250), (0, 0, 0))
        steps = [("click", 545, 10), ("shot", "question")]  # "выХод" asks first
        shots = {}
        self.tab.run(steps, shots)
        self.expect_headless_pictures(steps, shots, "resized")

    def test_a_wheel_notch_scrolls_the_table_three_lines(self):
        to_viewer = TYPICAL[: TYPICAL.index(("shot", "viewer"))] + [("move", 320, 250)]
        self.tab.run(to_viewer, {})
        self.tab.wheel(320, 250, 1)
        shots = {"scrolled": self.tab.screen()}
        self.expect_headless_pictures(to_viewer + [("key", "Down")] * 3 + [("shot", "scrolled")],
                                      shots, "wheel")

    def test_the_integer_scale_shows_whole_multiples_between_bars(self):
        tab = Tab(self.browser, self.url + "?scale=integer")
        try:
            # 1280x960: twice 640x350 is 1280x700, with bars of 130 lines above and below.
            self.assertEqual(tab.view_pixel(640, 100), (0, 0, 0))
            self.assertNotEqual(tab.view_pixel(640, 480), (0, 0, 0))
            self.assertEqual(tab.view_pixel(640, 860), (0, 0, 0))
        finally:
            self.browser.send("Target.closeTarget", {"targetId": tab.page.target})

    def test_the_programs_keys_are_kept_from_the_browser(self):
        self.tab.evaluate("window.seen = []; window.addEventListener('keydown', (e) =>"
                          " seen.push([e.key, e.altKey, e.ctrlKey, e.defaultPrevented])); 1")
        self.tab.key("F1")  # help
        self.tab.key("Esc")
        self.tab.chord("Alt", "x")  # the exit question
        self.tab.key("Esc")
        self.tab.key("F10")
        self.tab.key("F5")  # the objective, where Ctrl+Y clears the field
        self.tab.chord("Ctrl", "y")
        self.tab.key("Esc")
        # The browser's own keys, which the program has no use for.
        self.tab._press("F12", "F12", 123, 0, None, wait=False)
        self.tab._press("0", "Digit0", 48, 2, None, wait=False)  # Ctrl+0: zoom
        self.tab._press("l", "KeyL", 76, 2, None, wait=False)  # Ctrl+L: the address bar
        self.tab._press("d", "KeyD", 68, 1, None, wait=False)  # Alt+D: the address bar
        seen = {("Alt+" if a else "Ctrl+" if c else "") + k: kept
                for k, a, c, kept in self.tab.evaluate("seen")}
        for key in ("F1", "Escape", "Alt+x", "F5", "Ctrl+y"):
            self.assertTrue(seen.get(key), "%s went on to the browser" % key)
        for key in ("F12", "F10", "Ctrl+0", "Ctrl+l", "Alt+d"):
            self.assertIs(seen.get(key), False, "%s was kept from the browser" % key)
        # The line under the picture names the program's keys.
        line = self.tab.evaluate("(() => { const k = document.getElementById('keys');"
                                 " return getComputedStyle(k).display !== 'none' && k.textContent; })()")
        for key in ("F5", "F3", "F1", "Alt+X", "Esc"):
            self.assertIn(key, line or "")

    def start_endless_search(self, tab):
        """A maximum of F=x1, which never converges: the search runs to the table's limit."""
        tab.key("F5")
        tab.chord("Ctrl", "y")
        tab.text("F=x1")
        for _ in range(7):
            tab.key("Enter")
        tab.text("к", wait=False)

    def test_the_longest_table_is_searched_and_saved_within_48_mib(self):
        """200 000 lines to the table's limit on the screen, then the same to a file and
        its download: the program's memory, which never shrinks once grown, stays
        under 48 MiB."""
        self.start_endless_search(self.tab)
        self.tab.wait_idle(timeout=180)  # "Таблица стала слишком длинной!"
        self.tab.key("Enter")  # the table in the viewer
        self.tab.key("Esc")
        self.tab.click(190, 10)  # "F3-реЗультаты..."
        self.tab.text("р")  # "Результат на диск" (2 variables)
        self.tab.key("Esc")  # from the listing to the name line
        self.tab.chord("Ctrl", "y")
        self.tab.text(HOME + "/longest.txt")
        self.tab._press("Enter", "Enter", 13, 0, None, wait=False)  # the search runs again
        self.tab.wait_idle(timeout=180)
        self.tab.key("Enter")  # the notice again; then the table is written and offered
        self.browser.wait_event("Browser.downloadProgress", lambda p: p.get("state") == "completed",
                                timeout=120)
        saved = read_bytes(os.path.join(self.downloads, "longest.txt"))
        self.assertEqual(saved.count(b"\n"), 200000 + 2, "the download is not the whole table")
        memory = self.tab.evaluate("HEAPU8.length")
        print("browser: the program's memory after the longest table and its save: %.1f MiB"
              % (memory / 1048576.0), file=sys.stderr)
        self.assertLess(memory, 48 * 1048576, "the program's memory grew past 48 MiB")

    def test_a_long_search_gives_the_page_back_and_esc_stops_it(self):
        # To the limit: the page got the browser back while the program worked.
        self.start_endless_search(self.tab)
        self.tab.wait_idle()
        self.assertGreater(self.tab.evaluate("Module.optigradPage.yields"), 3)
        at_limit = self.tab.screen()
        # Esc while it works (after its first moment back in the browser) stops it.
        other = Tab(self.browser, self.url)
        try:
            self.start_endless_search(other)
            other.page.wait_for("Module.optigradPage.yields > 0", what="the search to start")
            other.key("Esc")
            self.assertNotEqual(other.screen(), at_limit, "Esc did not stop the search")
        finally:
            self.browser.send("Target.closeTarget", {"targetId": other.page.target})

    def test_the_saved_table_is_gradtables_as_download_and_in_storage_and_lasts(self):
        self.tab.run(TYPICAL, {})
        self.tab.text("р")  # "Результат на диск" (2 variables)
        self.tab.key("Esc")  # from the listing to the name line
        self.tab.chord("Ctrl", "y")
        self.tab.text(HOME + "/result.txt")
        self.tab.key("Enter")
        want = gradtable_output()
        self.assertTrue(want)
        self.assertEqual(self.tab.read_file(HOME + "/result.txt"), want)
        self.browser.wait_event("Browser.downloadProgress", lambda p: p.get("state") == "completed",
                                timeout=30)
        utf8 = subprocess.run([os.path.join(NATIVE, "gradtable")], check=True, timeout=60,
                              stdout=subprocess.PIPE).stdout
        download = read_bytes(os.path.join(self.downloads, "result.txt"))
        # A table written to a file ends with the two empty lines the program adds.
        self.assertEqual(download.decode("utf-8"), utf8.decode("utf-8") + "\n\n",
                         "the download is not gradtable's UTF-8 table")
        # The end writes the settings; the home folder survives a reload.
        self.tab.chord("Alt", "x")
        self.tab.page.send("Input.dispatchKeyEvent", {"type": "keyDown", "key": "д", "code": "KeyL", "text": "д"})
        self.tab.page.wait_for("Module.optigradPage.ended", what="the program to end")
        self.tab.wait_files_stored()
        # The ended program's page takes no input and no new size any more.
        self.tab._press("F5", "F5", 116, 0, None, wait=False)
        self.tab.page.send("Emulation.setDeviceMetricsOverride",
                           {"width": 900, "height": 700, "deviceScaleFactor": 1, "mobile": False})
        self.assertTrue(self.tab.evaluate("!document.getElementById('again').hidden"),
                        "the ended program offers no new start")
        self.tab.reload()
        self.assertEqual(self.tab.read_file(HOME + "/result.txt"), want, "the saved file is gone")
        self.assertIsNotNone(self.tab.read_file(HOME + "/SAVE/standard.ini"),
                             "the settings written at the end are gone")

    def other_tab(self, query=""):
        tab = Tab(self.browser, self.url + query)
        self.addCleanup(lambda: self.browser.send("Target.closeTarget", {"targetId": tab.page.target}))
        return tab

    def clear_storage(self):
        """The site's storage emptied (the open tabs let go of it)."""
        self.tab.evaluate("new Promise((done) => { const r = indexedDB.deleteDatabase(%r);"
                          " r.onsuccess = r.onerror = () => done(1); })" % HOME)

    def test_a_tab_that_ends_keeps_the_files_another_tab_saved(self):
        # B opened first, A saves, B ends: B's stale folder must not remove A's file.
        b = self.other_tab()
        a = self.tab
        a.save_table(HOME + "/fromA.txt")
        want = gradtable_output()
        a.page.wait_for("Module.optigradPage.synced > 0 && !Module.optigradPage.syncing",
                        what="A's file to be stored")
        self.assertEqual(a.stored(HOME + "/fromA.txt"), want)
        b.exit()
        self.assertEqual(b.stored(HOME + "/fromA.txt"), want, "the ending tab removed the file")
        c = self.other_tab()
        self.assertEqual(c.read_file(HOME + "/fromA.txt"), want, "a new tab does not have the file")
        # B's settings written at its end are there too, and A, still open, takes them
        # over the next time it stores its files.
        settings = c.read_file(HOME + "/SAVE/standard.ini")
        self.assertIsNotNone(settings)
        synced = a.evaluate("Module.optigradPage.synced")
        a.key("Esc")
        a.page.wait_for("Module.optigradPage.synced > %d && !Module.optigradPage.syncing" % synced,
                        what="A to store its files again")
        self.assertEqual(a.read_file(HOME + "/SAVE/standard.ini"), settings,
                         "the open tab did not take over the other tab's settings")

    def test_a_name_in_the_home_folder_is_kept_with_the_other_files(self):
        self.tab.save_table("~/tilde.txt")
        self.assertEqual(self.tab.read_file(HOME + "/tilde.txt"), gradtable_output())

    def test_the_selector_starts_in_the_kept_folder_and_lists_nothing_of_the_browser(self):
        self.tab.save_table("res.txt")  # a plain name: in the folder the selector opened
        self.assertEqual(self.tab.read_file(HOME + "/res.txt"), gradtable_output())
        self.assertEqual(sorted(self.tab.evaluate("FS.readdir('/')")), [".", "..", HOME[1:]])
        self.tab.wait_files_stored()
        self.tab.reload()
        self.assertEqual(self.tab.read_file(HOME + "/res.txt"), gradtable_output(),
                         "the file saved where the selector opened is gone after a reload")

    def test_a_tab_hidden_or_closed_has_written_its_settings(self):
        hide = ("Object.defineProperty(document, 'visibilityState', {value: 'hidden', configurable: true});"
                " document.dispatchEvent(new Event('visibilitychange')); 1")
        for how in ("hidden", "closed", "left"):
            with self.subTest(how):
                self.clear_storage()
                tab = Tab(self.browser, self.url)
                self.assertIsNone(tab.stored(HOME + "/SAVE/standard.ini"))
                if how == "hidden":
                    tab.evaluate(hide)
                    tab.page.wait_for("Module.optigradPage.kept > 0", what="the hidden page's write")
                    self.assertEqual(tab.evaluate("Module.optigradPage.lines"), [],
                                     "the program's end words appeared while it runs on")
                    tab.close()
                elif how == "closed":
                    tab.close()
                else:
                    tab.page.navigate("about:blank")
                after = self.other_tab()
                ini = after.stored(HOME + "/SAVE/standard.ini")
                self.assertIsNotNone(ini, "no settings in the storage after the page was " + how)
                self.assertIn("ClearColor=15".encode(), ini)
                if how == "left":
                    tab.close()

    def test_leaving_asks_only_while_the_last_table_is_kept_nowhere(self):
        cases = [
            ("at start", lambda tab: None, False),
            ("after a table on screen", lambda tab: tab.run(TYPICAL, {}), True),
            ("after the table was saved", lambda tab: tab.save_table(HOME + "/asked.txt"), False),
        ]
        self.clear_storage()
        for name, steps, asks in cases:
            with self.subTest(name):
                tab = self.other_tab()
                steps(tab)
                tab.evaluate("setTimeout(() => location.reload(), 0); 1")
                try:
                    self.browser.wait_event(
                        "Page.javascriptDialogOpening",
                        lambda p: p.get("type") == "beforeunload", timeout=3)
                    asked = True
                    tab.page.send("Page.handleJavaScriptDialog", {"accept": False})
                except cdp.CdpError:
                    asked = False
                self.assertEqual(asked, asks)

    def page_copy(self, name, change):
        """The page's files in a folder of their own, one of them changed: (url, folder)."""
        folder = os.path.join(self.scratch, name)
        os.makedirs(folder)
        for f in os.listdir(WEB):
            shutil.copy(os.path.join(WEB, f), folder)
        change(folder)
        srv, url = serve.serve_in_background(folder)
        self.addCleanup(srv.server_close)
        self.addCleanup(srv.shutdown)
        return url

    def test_a_load_that_fails_says_why_on_the_page(self):
        def remove(name):
            return lambda folder: os.remove(os.path.join(folder, name))

        def spoil(folder):
            with open(os.path.join(folder, "optigrad.wasm"), "r+b") as f:
                f.write(b"\0asm\x01\0\0\0garbage")
                f.truncate()

        no_wasm = "delete window.WebAssembly;"
        cases = [
            ("opened from disk", lambda: "file://" + os.path.join(WEB, "optigrad.html"), "",
             "scripts/web.sh serve"),
            ("no WebAssembly", lambda: self.url, no_wasm, "не исполняет WebAssembly"),
            ("the program missing", lambda: self.page_copy("no-wasm", remove("optigrad.wasm")), "",
             "optigrad.wasm (ответ сервера: 404"),
            ("the program spoilt", lambda: self.page_copy("bad-wasm", spoil), "",
             "optigrad.wasm испорчен"),
            ("the data missing", lambda: self.page_copy("no-data", remove("optigrad.data")), "",
             "optigrad.data"),
            ("the script missing", lambda: self.page_copy("no-js", remove("optigrad.js")), "",
             "optigrad.js"),
        ]
        for name, url, before, words in cases:
            with self.subTest(name):
                page = cdp.Page(self.browser)
                self.addCleanup(self.browser.send, "Target.closeTarget", {"targetId": page.target})
                if before:
                    page.send("Page.addScriptToEvaluateOnNewDocument", {"source": before})
                page.navigate(url())
                page.wait_for("window.optigradLoad && optigradLoad.failed", timeout=2,
                              what="the page to say why the program did not start")
                shown = page.evaluate("(() => { const s = document.getElementById('status');"
                                      " return getComputedStyle(s).display !== 'none' && s.textContent; })()")
                self.assertIn(words, shown or "")
                self.assertRegex(shown, "[а-яА-Я]{4}", "the reason is not in Russian")

    def test_the_load_shows_how_much_has_come_of_the_whole(self):
        page = cdp.Page(self.browser)
        self.addCleanup(self.browser.send, "Target.closeTarget", {"targetId": page.target})
        page.send("Page.addScriptToEvaluateOnNewDocument", {"source":
                  "window.seenStatus = []; new MutationObserver(() => {"
                  " const s = document.getElementById('status'); if (s) seenStatus.push(s.textContent); })"
                  ".observe(document, {subtree: true, childList: true, characterData: true});"})
        page.navigate(self.url)
        page.wait_for("window.Module && Module.optigradPage && Module.optigradPage.idle",
                      what="the program to start")
        total = (os.path.getsize(os.path.join(WEB, "optigrad.wasm")) +
                 os.path.getsize(os.path.join(WEB, "optigrad.data")))
        want = "из %s КБ" % format(round(total / 1024), ",").replace(",", "\u00a0")
        seen = page.evaluate("seenStatus")
        self.assertTrue(any(want in s for s in seen), "no figure of the whole %r in %r" % (want, seen))

    def test_text_that_comes_as_text_types_into_the_field(self):
        steps = [("key", "F5"), ("key", "Ctrl+Y"), ("text", "F=x1^2+x2^2"), ("shot", "typed"),
                 *[("key", "Enter")] * 7, ("text", "н"), ("shot", "viewer")]
        paste = ("(() => { const d = new DataTransfer(); d.setData('text/plain', %r);"
                 " document.getElementById('screen').dispatchEvent(new ClipboardEvent('paste',"
                 " {clipboardData: d, bubbles: true, cancelable: true})); return 1; })()")
        def touch(tab):
            # A tap on the picture gives the hidden text field the focus (the soft
            # keyboard opens); the keys of a keyboard still reach the program from it.
            tab.page.send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 1})
            x, y = tab.css(320, 200)
            tab.page.send("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
            tab.page.send("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
            tab.page.wait_for("document.activeElement.id === 'typing'", what="the text field's focus")
            tab.wait_idle()

        routes = [
            ("pasted", [], lambda tab: None, lambda tab, text: tab.evaluate(paste % text)),
            ("from a soft keyboard", [("click", 320, 200)], touch,
             lambda tab, text: tab.page.send("Input.insertText", {"text": text})),
        ]
        for name, tapped, before, give in routes:
            with self.subTest(name):
                tab = self.other_tab()
                before(tab)
                shots = {}
                tab.key("F5")
                tab.chord("Ctrl", "y")
                give(tab, "F=x1^2+x2^2\nрест")  # the first line only
                tab.page.wait_for("Module.optigradPage.idle && Module.optigradPage.wakeups > 0",
                                  what="the text to be typed")
                time.sleep(0.3)
                tab.wait_idle()
                shots["typed"] = tab.screen()
                for _ in range(7):
                    tab.key("Enter")
                tab.text("н")
                shots["viewer"] = tab.screen()
                self.expect_headless_pictures(tapped + steps, shots, "typed-" + name.replace(" ", "-"))

    def test_the_page_is_served_at_the_root_compressed_and_cached_until_a_new_build(self):
        import http.client
        url = self.page_copy("served", lambda folder: None)
        port = int(url.rsplit(":", 1)[1].strip("/"))
        folder = os.path.join(self.scratch, "served")

        def get(path, headers=None):
            c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
            c.request("GET", path, headers=headers or {})
            r = c.getresponse()
            body = r.read()
            c.close()
            return r.status, dict(r.getheaders()), body

        status, head, body = get("/")
        self.assertEqual(status, 200)
        self.assertEqual(body, read_bytes(os.path.join(folder, "optigrad.html")))
        for path in ("/page/", "/../", "/data/", "/optigrad.wasm/", "/nothing.js", "/.hidden.js"):
            self.assertEqual(get(path)[0], 404, path + " was answered")
        status, head, body = get("/optigrad.wasm", {"Accept-Encoding": "gzip, br"})
        self.assertEqual((status, head.get("Content-Encoding")), (200, "gzip"))
        wasm = read_bytes(os.path.join(folder, "optigrad.wasm"))
        self.assertEqual(gzip.decompress(body), wasm)
        self.assertLess(len(body), len(wasm) * 0.7)
        tag = head["ETag"]
        self.assertEqual(get("/optigrad.wasm", {"Accept-Encoding": "gzip", "If-None-Match": tag})[0], 304)
        # A new build: the same request gets the new file.
        with open(os.path.join(folder, "optigrad.wasm"), "ab") as f:
            f.write(b"\0")
        status, head, body = get("/optigrad.wasm", {"Accept-Encoding": "gzip", "If-None-Match": tag})
        self.assertEqual(status, 200)
        self.assertEqual(gzip.decompress(body), wasm + b"\0")

    def test_the_page_has_the_programs_icon_a_label_and_the_windows_title(self):
        icon = self.tab.evaluate("document.querySelector('link[rel=icon]').href")
        with tempfile.TemporaryDirectory() as d:
            subprocess.run([os.path.join(NATIVE, "tools", "iconmake", "iconmake"), "32",
                            os.path.join(d, "icon.png")], check=True, timeout=30)
            want = read_png(os.path.join(d, "icon.png"))
        import urllib.request
        with urllib.request.urlopen(icon) as r:
            self.assertEqual(r.headers["Content-Type"], "image/png")
            got = os.path.join(self.scratch, "favicon.png")
            with open(got, "wb") as f:
                f.write(r.read())
        self.assertEqual(read_png(got), want, "the page's icon is not the program's")
        label = self.tab.evaluate("document.getElementById('screen').getAttribute('aria-label')")
        self.assertIn("optigrad", label)
        self.assertTrue(self.tab.evaluate("document.getElementById('screen').textContent.trim()"),
                        "no fallback text in the canvas")
        start = self.tab.evaluate("document.title")
        self.assertEqual(start, "Градиентный метод — optigrad")
        self.tab.key("F5")
        self.assertNotEqual(self.tab.evaluate("document.title"), start, "the title stayed")
        self.tab.key("Esc")
        self.assertEqual(self.tab.evaluate("document.title"), start)

    def test_the_plot_window_is_downloaded_as_a_picture(self):
        self.tab.run(TYPICAL[: TYPICAL.index(("shot", "viewer"))] + [("key", "Esc"), ("key", "F3"),
                                                                     ("text", "г")], {})
        self.assertEqual(self.tab.evaluate("document.title"), "График поиска — optigrad")
        self.tab.key("F2")
        done = self.browser.wait_event("Browser.downloadProgress", lambda p: p.get("state") == "completed",
                                       timeout=30)
        self.assertTrue(done)
        w, h, rgb = read_png(os.path.join(self.downloads, "optigrad-plot.png"))
        # The main window's place (8, 35)-(608, 315) of 640 x 350 as the page shows it.
        cl, ct, cw, ch = self.tab.canvas_box()
        pw, ph = min(cw, ch * 4 / 3), min(ch, cw * 3 / 4)
        self.assertAlmostEqual(w, 601 * pw / 640, delta=2)
        self.assertAlmostEqual(h, 281 * ph / 350, delta=2)
        self.assertGreater(len(set(rgb[i : i + 3] for i in range(0, len(rgb), 3 * 97))), 4,
                           "the picture is not the plot")

    def test_printing_opens_the_table_as_text_in_a_new_tab(self):
        self.tab.run(TYPICAL, {})
        self.tab.text("п")  # "Печатать результат" (2 variables)
        # The column of the change of F is headed by byte 30, which prints as the screen
        # font shows it: a small triangle.
        want = gradtable_output().decode("cp866").replace("\r\n", "\n").replace("\x1e", "\u25b2")
        opener = self.tab.page.target
        created = self.browser.wait_event(
            "Target.targetCreated",
            lambda p: p["targetInfo"]["type"] == "page" and p["targetInfo"].get("openerId") == opener,
            timeout=30)
        session = self.browser.send("Target.attachToTarget",
                                    {"targetId": created["targetInfo"]["targetId"], "flatten": True})["sessionId"]
        deadline = time.monotonic() + 20
        text = None
        while time.monotonic() < deadline:
            r = self.browser.send("Runtime.evaluate",
                                  {"expression": "document.querySelector('pre') && document.querySelector('pre').textContent",
                                   "returnByValue": True}, session=session)
            text = r["result"].get("value")
            if text:
                break
            time.sleep(0.1)
        self.assertEqual(text.rstrip("\n"), want.rstrip("\n"))
        self.browser.send("Target.closeTarget", {"targetId": created["targetInfo"]["targetId"]})

    def test_an_idle_tab_uses_no_processor(self):
        self.tab.run(TYPICAL, {})
        # The key click sounds through Web Audio, which rests a while after the tone.
        self.tab.key("Esc")
        self.tab.page.wait_for("Module.optigradPage.audio.context.state === 'running'",
                               what="the key click's sound")
        self.tab.page.wait_for("Module.optigradPage.audio.context.state === 'suspended'",
                               timeout=10, what="the sound to rest")
        pids = renderers(self.browser.process.pid)
        before, cpu0, t0 = self.tab.metrics(), process_cpu_seconds(pids), time.monotonic()
        wakeups0 = self.tab.evaluate("Module.optigradPage.wakeups")
        time.sleep(4)
        after, cpu1, t1 = self.tab.metrics(), process_cpu_seconds(pids), time.monotonic()
        wakeups1 = self.tab.evaluate("Module.optigradPage.wakeups")
        wall = t1 - t0
        task = after["TaskDuration"] - before["TaskDuration"]
        cpu = cpu1 - cpu0
        print("\nidle tab over %.1f s: %d program wakeups, main thread busy %.1f ms (%.2f%%), "
              "renderer processes %.0f ms of processor (%.2f%%)"
              % (wall, wakeups1 - wakeups0, task * 1000, 100 * task / wall, cpu * 1000, 100 * cpu / wall))
        self.assertEqual(wakeups1 - wakeups0, 0, "the waiting program woke up")
        self.assertLess(task / wall, 0.01)
        self.assertLess(cpu / wall, 0.02)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    WEB, NATIVE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[3:]])
