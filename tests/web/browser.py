"""Drives the web build in Debian's Chromium, headless, over the DevTools
protocol (python3-websocket): a local server for the site folder, one
browser, pages with keys, clicks, sizes and reads of their canvases, and
the game in such a page, read through tools/e2e/probe.py.

Nothing here waits longer than it must: every wait polls a condition until
a generous deadline, and what a test reads is the page's own state, never
how fast the machine was.
"""
import base64
import functools
import http.server
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import zlib

import websocket

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tools", "e2e"))

import probe  # noqa: E402  reads the game's screens from a screenshot

# CDP key events: the KeyboardEvent fields a real keyboard would give.
KEYS = {
    "Enter": {"key": "Enter", "code": "Enter", "windowsVirtualKeyCode": 13, "text": "\r"},
    "Space": {"key": " ", "code": "Space", "windowsVirtualKeyCode": 32, "text": " "},
    "Escape": {"key": "Escape", "code": "Escape", "windowsVirtualKeyCode": 27},
    "Control": {"key": "Control", "code": "ControlLeft", "windowsVirtualKeyCode": 17},
    "Left": {"key": "ArrowLeft", "code": "ArrowLeft", "windowsVirtualKeyCode": 37},
    "Up": {"key": "ArrowUp", "code": "ArrowUp", "windowsVirtualKeyCode": 38},
    "Right": {"key": "ArrowRight", "code": "ArrowRight", "windowsVirtualKeyCode": 39},
    "Down": {"key": "ArrowDown", "code": "ArrowDown", "windowsVirtualKeyCode": 40},
    "Tab": {"key": "Tab", "code": "Tab", "windowsVirtualKeyCode": 9},
    "PageDown": {"key": "PageDown", "code": "PageDown", "windowsVirtualKeyCode": 34},
}
for _letter in "adswxm":
    KEYS[_letter] = {"key": _letter, "code": "Key" + _letter.upper(),
                     "windowsVirtualKeyCode": ord(_letter.upper()), "text": _letter}


# Bytes in the page as deflated base64, for the way out: the game's screens
# are mostly black, and megabytes through the protocol take a while.
PACK = """async (bytes) => {
    const packed = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate'));
    const out = new Uint8Array(await new Response(packed).arrayBuffer());
    let text = '';
    for (let i = 0; i < out.length; i += 0x8000)
      text += String.fromCharCode.apply(null, out.subarray(i, i + 0x8000));
    return btoa(text);
}"""


class Timeout(AssertionError):
    pass


def poll(condition, timeout, what, interval=0.05):
    """Calls condition until it returns something true, which it returns."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Timeout("%s: not within %g s" % (what, timeout))
        time.sleep(interval)


class Site:
    """The site folder on 127.0.0.1, on a port the system picks; headers
    (name: value) go with every answer."""

    def __init__(self, folder, headers=None):
        class Quiet(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def end_headers(self):
                for name, value in (headers or {}).items():
                    self.send_header(name, value)
                super().end_headers()

        handler = functools.partial(Quiet, directory=folder)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class Browser:
    """One headless Chromium with a fresh profile, in its own process group."""

    def __init__(self, executable="chromium"):
        self.profile = tempfile.mkdtemp(prefix="halvek-chromium-")
        args = [executable, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--disable-default-apps", "--disable-extensions",
                "--disable-crash-reporter", "--disable-breakpad", "--mute-audio",
                "--user-data-dir=" + self.profile, "--remote-debugging-port=0",
                "--window-size=1280,1024", "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        # Its crash and cache folders go into the profile, not the home folder.
        env = dict(os.environ, XDG_CONFIG_HOME=self.profile, XDG_CACHE_HOME=self.profile)
        self.log = open(os.path.join(self.profile, "chromium.log"), "w")
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=self.log, env=env, start_new_session=True)
        port_file = os.path.join(self.profile, "DevToolsActivePort")

        def port_written():
            if self.process.poll() is not None:
                raise AssertionError("chromium exited with %s: %s" %
                                     (self.process.returncode, self.log_tail()))
            try:
                with open(port_file) as f:
                    lines = f.read().split()
            except OSError:
                return None
            return lines if len(lines) == 2 else None

        self.socket = None
        self.next_id = 0
        self.events = {}
        try:
            port, path = poll(port_written, 30, "chromium's DevTools port")
            # Big replies (pictures) come fast without a check of their text.
            self.socket = websocket.create_connection("ws://127.0.0.1:%s%s" % (port, path),
                                                      timeout=60, suppress_origin=True,
                                                      skip_utf8_validation=True)
        except BaseException:
            self.close()
            raise

    def log_tail(self):
        self.log.flush()
        with open(os.path.join(self.profile, "chromium.log"), errors="replace") as f:
            return f.read()[-2000:]

    def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        self.socket.send(json.dumps(message))
        while True:
            reply = json.loads(self.socket.recv())
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise AssertionError("%s: %s" % (method, reply["error"]))
                return reply["result"]
            if "method" in reply:
                self.events.setdefault(reply.get("sessionId"), []).append(reply)

    def new_page(self, url, width=1024, height=768, before=None, **device):
        return GamePage(self, url, width, height, before, **device)

    def close(self):
        try:
            if self.socket:
                self.socket.close()
        finally:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait()
            self.log.close()
            shutil.rmtree(self.profile, ignore_errors=True)


class Page:
    """One tab, its console watched from the start."""

    def __init__(self, browser, url, width, height, before=None, scale=1, touch=False,
                 network=None):
        """before: JavaScript that runs in the page ahead of its own; scale:
        the device pixel ratio; touch: a phone's touch screen instead of a
        mouse; network: (bits a second, round trip in ms) of a slow link."""
        self.browser = browser
        self.closed = False
        self.target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = browser.call("Target.attachToTarget",
                                    {"targetId": self.target, "flatten": True})["sessionId"]
        for domain in ("Runtime", "Log", "Page", "Network"):
            self.call(domain + ".enable")
        # Every page loads the site afresh, as a first visit does.
        self.call("Network.setCacheDisabled", {"cacheDisabled": True})
        if network:
            bits, latency = network
            self.call("Network.emulateNetworkConditions",
                      {"offline": False, "latency": latency, "downloadThroughput": bits / 8,
                       "uploadThroughput": bits / 8})
        self.scale, self.mobile = scale, touch
        if touch:
            self.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        self.set_size(width, height)
        if before:
            self.call("Page.addScriptToEvaluateOnNewDocument", {"source": before})
        self.call("Page.navigate", {"url": url})

    def call(self, method, params=None):
        return self.browser.call(method, params, self.session)

    def evaluate(self, expression, await_promise=False):
        reply = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                               "awaitPromise": await_promise})
        if "exceptionDetails" in reply:
            raise AssertionError("%s: %s" % (expression[:80], reply["exceptionDetails"]))
        return reply["result"].get("value")

    def errors(self):
        """What the page said on its console as errors, and what it threw."""
        self.evaluate("0")  # brings in the events sent so far
        found = []
        for e in self.browser.events.get(self.session, []):
            p = e["params"]
            if e["method"] == "Runtime.consoleAPICalled" and p["type"] in ("error", "assert"):
                found.append(" ".join(str(a.get("value", a.get("description", "")))
                                      for a in p["args"]))
            elif e["method"] == "Runtime.exceptionThrown":
                found.append(p["exceptionDetails"].get("exception", {}).get(
                    "description", p["exceptionDetails"].get("text", "")))
            elif e["method"] == "Log.entryAdded" and p["entry"]["level"] == "error":
                found.append(p["entry"]["text"] + " " + p["entry"].get("url", ""))
        return found

    def set_size(self, width, height):
        self.width, self.height = width, height
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": self.scale,
                   "mobile": self.mobile})

    def wait(self, expression, timeout, what):
        """Polls a JavaScript expression until it is true; returns its value."""
        return poll(lambda: self.evaluate(expression), timeout, what)

    # ---- input ----

    def key(self, name, down):
        fields = dict(KEYS[name])
        if not down:
            fields.pop("text", None)
        fields["type"] = "keyDown" if down else "keyUp"
        if name == "Control":
            fields["modifiers"] = 2 if down else 0
        self.call("Input.dispatchKeyEvent", fields)

    def press(self, name):
        """Down and up at once: enough for what reacts to key events."""
        self.key(name, True)
        self.key(name, False)

    def touches(self, kind, points):
        """One touch event: kind is touchStart, touchMove or touchEnd, points
        the {id: (x, y)} of every finger still on the screen after it."""
        self.call("Input.dispatchTouchEvent",
                  {"type": kind, "touchPoints": [{"x": x, "y": y, "id": i}
                                                 for i, (x, y) in points.items()]})

    def tap_at(self, x, y):
        self.touches("touchStart", {0: (x, y)})
        self.touches("touchEnd", {})

    def box(self, selector):
        """(left, top, right, bottom) of an element on the page, in CSS pixels."""
        return tuple(self.evaluate("""(() => { const r = document.querySelector(%s)
            .getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; })()"""
                                   % json.dumps(selector)))

    def screenshot_lit(self):
        """Whether a screenshot of the page, a tenth of its size, has any
        pixel that is not black."""
        shot = self.call("Page.captureScreenshot", {
            "format": "png", "clip": {"x": 0, "y": 0, "width": self.width,
                                      "height": self.height, "scale": 0.1}})
        return any(png_pixels(base64.b64decode(shot["data"])))

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent",
                      {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1})

    # ---- what the page shows ----

    def canvas_rgb(self, selector="#canvas"):
        """(width, height, bytes): the canvas as R, G, B bytes, row by row."""
        value = self.evaluate("""(async () => {
            const c = document.querySelector(%s);
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            const rgb = new Uint8Array(c.width * c.height * 3);
            for (let i = 0, j = 0; i < d.length; i += 4, j += 3) {
              rgb[j] = d[i]; rgb[j + 1] = d[i + 1]; rgb[j + 2] = d[i + 2];
            }
            return [c.width, c.height, await (%s)(rgb)];
        })()""" % (json.dumps(selector), PACK), await_promise=True)
        return value[0], value[1], zlib.decompress(base64.b64decode(value[2]))

    def playfield_rgb(self):
        """(width, height, bytes) of the game's 1024 x 768 playfield, taken
        back out of the canvas at whatever size the game drew it: each
        playfield pixel from a canvas pixel that the game's scaling filled
        from it (it repeats pixels, never blends them)."""
        value = self.evaluate("""(async () => {
            const c = document.getElementById('canvas'), w = c.width, h = c.height;
            // Where the game puts the playfield: as large as fits, centred,
            // the edges rounded half to even.
            const even = (v) => { const r = Math.round(v);
              return Math.abs(v % 1) === 0.5 && r % 2 ? r - 1 : r; };
            const s = Math.min(w / 1024, h / 768), dw = 1024 * s, dh = 768 * s;
            const left = even((w - dw) / 2), top = even((h - dh) / 2);
            const right = even((w - dw) / 2 + dw), bottom = even((h - dh) / 2 + dh);
            const d = c.getContext('2d').getImageData(0, 0, w, h).data;
            const rgb = new Uint8Array(1024 * 768 * 3);
            for (let y = top; y < bottom; ++y) {
              const sy = Math.floor((2 * (y - top) + 1) * 768 / (2 * (bottom - top)));
              for (let x = left; x < right; ++x) {
                const sx = Math.floor((2 * (x - left) + 1) * 1024 / (2 * (right - left)));
                const i = (y * w + x) * 4, j = (sy * 1024 + sx) * 3;
                rgb[j] = d[i]; rgb[j + 1] = d[i + 1]; rgb[j + 2] = d[i + 2];
              }
            }
            return [[left, top, right, bottom], await ($PACK)(rgb)];
        })()""".replace("$PACK", PACK), await_promise=True)
        self.picture = value[0]
        return 1024, 768, zlib.decompress(base64.b64decode(value[1]))

    def canvas_ppm(self, path, selector="#canvas"):
        width, height, rgb = self.canvas_rgb(selector)
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (width, height))
            f.write(rgb)
        return width, height

    def close(self):
        if not self.closed:
            self.closed = True
            self.browser.call("Target.closeTarget", {"targetId": self.target})


def png_pixels(data):
    """The colour bytes (alpha left out) of an 8-bit RGB or RGBA PNG."""
    pos, idat = 8, b""
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind, chunk = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height = int.from_bytes(chunk[:4], "big"), int.from_bytes(chunk[4:8], "big")
            channels = {2: 3, 6: 4}[chunk[9]]
        elif kind == b"IDAT":
            idat += chunk
        pos += 12 + length
    raw, stride, out = zlib.decompress(idat), width * channels, bytearray()
    prev = bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b, c = prev[i], prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out += bytes(v for i, v in enumerate(line) if channels == 3 or i % 4 != 3)
        prev = line
    return bytes(out)


def screen_is(*names):
    return lambda s: s["SCREEN"] in names


def selected_sector(s):
    """The hub box drawn twice as thick, or None."""
    if s["SCREEN"] != "hub":
        return None
    thick = [i for i, box in enumerate(s["BOXES"].split()) if box.endswith("2")]
    return thick[0] if len(thick) == 1 else None


class GamePage(Page):
    """The game in a tab: its screens as probe.py reads them (SCREEN,
    SCORE, DISCS, LEVEL, BOXES, ...), taken back to the playfield's own
    size from whatever size the page draws it at."""

    def __init__(self, *args, **device):
        super().__init__(*args, **device)
        self.scratch = tempfile.mkdtemp(prefix="halvek-web-")
        try:
            self.wait("!!(window.Module && Module.halvek)", 30, "the game's page")
        except BaseException:
            self.close()
            raise

    def close(self):
        shutil.rmtree(self.scratch, ignore_errors=True)
        super().close()

    def frames(self, n=2):
        """Waits until n more frames have been shown: the game has polled
        the keys at least once since."""
        start = self.evaluate("Module.halvek.presents")
        self.wait("Module.halvek.presents >= %d" % (start + n), 10, "%d frames" % n)

    def shot(self):
        """The playfield as probe.py reads it."""
        path = os.path.join(self.scratch, "snap.ppm")
        width, height, rgb = self.playfield_rgb()
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (width, height))
            f.write(rgb)
        return probe.Shot(path)

    def state(self):
        return probe.state(self.shot())

    def until(self, test, timeout, what):
        """Reads the screen until test(state) holds; returns that state."""
        seen = {}

        def check():
            seen.clear()
            seen.update(self.state())
            return dict(seen) if test(seen) else None
        try:
            return poll(check, timeout, what)
        except Timeout as e:
            raise Timeout("%s; last seen %s" % (e, seen)) from None

    def hold_until(self, key, test, timeout, what):
        """Holds a key, which the game polls once a frame, until the screen
        shows test; then lets go and waits for the game to see that."""
        self.key(key, True)
        try:
            return self.until(test, timeout, what)
        finally:
            self.key(key, False)
            self.frames()

    def tap(self, key):
        """A press held for two frames: long enough for the game to see it,
        short enough not to count for more (Enter into an arena would go on
        as the turbo)."""
        self.key(key, True)
        try:
            self.frames()
        finally:
            self.key(key, False)
            self.frames()

    def close_splash(self):
        self.wait("Module.halvek.splashOpen", 30, "the splash")
        # A click: no key is left held for the game's first frame, and unlike
        # Escape it counts as the gesture that lets the page start its sound.
        self.click(self.width // 2, self.height // 2)
        self.wait("document.getElementById('canvas').style.visibility === 'visible'", 10,
                  "the game after the splash")

    def to_title(self):
        self.close_splash()
        return self.until(screen_is("title"), 15, "the title screen")

    def to_hub(self):
        self.to_title()
        return self.hold_until("Enter", screen_is("hub"), 5, "Enter into the hub")

    def select(self, sector):
        """Moves the hub's selection, one press a step."""
        for _ in range(3):
            now = self.until(lambda s: selected_sector(s) is not None, 3, "the hub's selection")
            now = selected_sector(now)
            if now == sector:
                return
            key = "Right" if (now ^ sector) & 1 else "Down"
            self.hold_until(key, lambda s: selected_sector(s) not in (None, now), 3,
                            "%s in the hub" % key)
        raise Timeout("the hub did not select sector %d" % sector)

    def enter_arena(self, screen):
        for _ in range(3):
            self.tap("Enter")
            try:
                return self.until(screen_is(screen), 3, "Enter into the %s" % screen)
            except Timeout:
                if self.state()["SCREEN"] != "hub":
                    raise
        raise Timeout("Enter did not lead from the hub into the %s" % screen)
