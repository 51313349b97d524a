#!/usr/bin/env python3
"""The web build in a real Chromium: the page loads without a console error,
under a strict content policy too, shows something at once on a slow link
and says in words what stops it; the splash shows and goes, the title
screen is the golden frame, the keys, a phone's touch controls and a game
pad play the game, the canvas letterboxes at any size, the sound stream
carries the game's samples to Web Audio without a gap, and a page that
loses the focus lets go of every key.

  web_test.py SITE_FOLDER [unittest arguments]

SITE_FOLDER is a web build's site/ (index.html, halvek.js, halvek.wasm); it
is served on 127.0.0.1 on a free port for the run.
"""
import base64
import os
import shutil
import sys
import tempfile
import time
import unittest
import wave

from browser import KEYS, Browser, Page, Site, Timeout, poll, screen_is, selected_sector

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))

import probe  # noqa: E402  (tools/e2e, on the path through browser)
import sound_check  # noqa: E402

SITE = None
SERVER = None
BROWSER = None

# The playfield rows of the title that move with the clock: the blinking
# prompt and the pulsing credit line.
TITLE_MASKS = [[410, 458], [700, 746]]

# The page's message line; read before the page is there, nothing.
MESSAGE = "(document.getElementById('message') || {}).textContent"

RATE = 22050
BUFFER = 512
# The pause after a lost race says "DE-RESSED - TRY AGAIN".
LOST_CHARS = 21


def setUpModule():
    global SERVER, BROWSER
    SERVER = Site(SITE)
    BROWSER = Browser()


def tearDownModule():
    if BROWSER:
        BROWSER.close()
    if SERVER:
        SERVER.close()


def base64_of(*path):
    with open(os.path.join(REPO, *path), "rb") as f:
        return base64.b64encode(f.read()).decode()


class GameCase(unittest.TestCase):
    def open(self, query="", width=1024, height=768, before=None, server=None, **device):
        page = BROWSER.new_page((server or SERVER).url + query, width, height, before, **device)
        self.addCleanup(lambda: page.closed or self.finish(page))
        return page

    def finish(self, page):
        """Whatever the test did, the console stayed clean."""
        try:
            self.assertEqual(page.errors(), [], "errors on the console")
        finally:
            page.close()

    def load_checks(self, page):
        with open(os.path.join(HERE, "page_checks.js")) as f:
            page.evaluate(f.read())

    def title_matches(self, page, rect):
        """Polls until the canvas shows the golden title in rect."""
        last = {}

        def matches():
            last.update(page.evaluate("halvekChecks.compare(%s, %s)" % (rect, TITLE_MASKS)))
            return (last["width"], last["height"]) == (page.width, page.height) and \
                last["differing"] == 0
        try:
            poll(matches, 10, "the title")
        except Timeout:
            self.fail("at %dx%d, wanted the golden title in %s: %s" %
                      (page.width, page.height, rect, last))


class PageTest(GameCase):
    def test_page_shows_the_splash_then_the_golden_title(self):
        page = self.open()
        page.wait("Module.halvek.marks.splashPicture > 0", 30, "the splash picture")
        self.load_checks(page)
        # The picture is 960 x 540, the splash's own size. The title goes
        # over it in its label at (20, 489), 920 x 36, in #5AF5FF.
        splash = page.evaluate("halvekChecks.splash('%s', [0, 0, 960, 540], [20, 489, 920, 36],"
                               " 0x5AF5FF)" % base64_of("assets", "splash.png"),
                               await_promise=True)
        self.assertLess(splash["rms"], 0.02, "the splash does not show the built-in picture")
        self.assertGreater(splash["titlePixels"], 150, "no title line on the splash")

        # Left alone, it goes after its three seconds (the timer counts
        # whole milliseconds).
        page.wait("Module.halvek.marks.splashClosed > 0", 30, "the splash to close by itself")
        stayed = page.evaluate("Module.halvek.marks.splashClosed - Module.halvek.marks.splash")
        self.assertGreaterEqual(stayed, 2990)

        page.until(screen_is("title"), 15, "the title screen")
        page.evaluate("halvekChecks.loadGolden('%s')" % base64_of("tests", "golden", "title.png"),
                      await_promise=True)
        self.title_matches(page, [0, 0, 1024, 768])

    def test_splash_closes_on_its_keys_and_a_click(self):
        # The page is 1024 x 768, so the splash's client area starts at
        # (32, 114); its title is at (52, 603) on the page.
        cases = [
            ("Space", ("key", "Space"), True),
            ("Enter", ("key", "Enter"), True),
            ("Escape", ("key", "Escape"), True),
            ("a click on the title", ("click", 512, 615), True),
            ("a click on the picture", ("click", 300, 300), True),
            ("the A key", ("key", "a"), False),
        ]
        for what, action, closes in cases:
            with self.subTest(what):
                page = self.open()
                page.wait("Module.halvek.splashOpen", 30, "the splash")
                if action[0] == "key":
                    page.press(action[1])
                else:
                    page.click(action[1], action[2])
                # Read in the page: open or not, and for how long it showed.
                open_, shown = page.evaluate(
                    "[Module.halvek.splashOpen, (Module.halvek.marks.splashClosed ||"
                    " performance.now()) - Module.halvek.marks.splash]")
                if shown >= 2900:
                    self.skipTest("too slow to tell %s from the timer (%d ms)" % (what, shown))
                self.assertEqual(not open_, closes, "%s, %d ms after the splash showed" %
                                 (what, shown))
                self.finish(page)


    def test_the_full_screen_button(self):
        page = self.open()
        page.to_title()
        page.click(*centre(page.box("#fullscreen")))
        page.wait("document.fullscreenElement === document.documentElement", 10, "full screen")
        page.click(*centre(page.box("#fullscreen")))
        page.wait("document.fullscreenElement === null", 10, "full screen to end")

    def test_a_start_that_fails_says_why_on_the_page(self):
        # What is missing from the site or the browser, and what the page
        # then says.
        no_memory = """WebAssembly.instantiate = () => Promise.reject(
            new RangeError('Out of memory: Cannot allocate Wasm memory for new instance'));"""
        cases = [
            ("no halvek.wasm", "halvek.wasm", None,
             "HALVEK could not start: the server has no halvek.wasm (404 File not found)."),
            ("no halvek.js", "halvek.js", None, "HALVEK could not load halvek.js."),
            ("too little memory", None, no_memory,
             "HALVEK could not start: the browser has too little memory for it (Out of memory: "
             "Cannot allocate Wasm memory for new instance)."),
        ]
        for what, missing, before, message in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as broken:
                for name in os.listdir(SITE):
                    if name != missing:
                        shutil.copy(os.path.join(SITE, name), broken)
                server = Site(broken)
                try:
                    page = Page(BROWSER, server.url, 1024, 768, before)
                    try:
                        said = page.wait(MESSAGE, 30, "a message on the page")
                    finally:
                        page.close()
                finally:
                    server.close()
                self.assertEqual(said, message)

    def test_opened_from_its_folder_it_says_how_to_serve_it(self):
        page = Page(BROWSER, "file://" + os.path.join(SITE, "index.html"), 1024, 768)
        try:
            said = page.wait(MESSAGE, 30, "a message on the page")
            self.assertIn("has to be served over http", said)
            self.assertIn("bash scripts/web.sh", said)
            self.assertEqual(page.errors(), [], "errors on the console")
        finally:
            page.close()

    def test_a_strict_content_policy_plays_with_the_worklet(self):
        policy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'"
        server = Site(SITE, {"Content-Security-Policy": policy})
        try:
            page = self.open("?tap=1", server=server)
            page.to_title()
            self.assertEqual(page.evaluate("Module.halvekAudio.mode"), "worklet")
            page.wait("Module.halvekAudio.node !== null && Module.halvek.tap.played > %d" % RATE,
                      30, "a second of sound through the worklet")
            self.finish(page)
        finally:
            server.close()

    def test_a_slow_link_shows_the_page_at_once_and_the_picture_soon(self):
        # 1.6 Mbit/s with 150 ms round trips: the page's own text paints
        # before anything big has come, the splash picture before the game.
        page = self.open(network=(1.6e6, 150))
        paint = page.wait("""(performance.getEntriesByName('first-contentful-paint')[0] ||
                              {}).startTime""", 30, "the first paint")
        self.assertTrue(page.screenshot_lit(), "the first paint is black")
        page.wait("halvekLoader.pictureShown > 0", 30, "the splash picture")
        picture = page.evaluate("halvekLoader.pictureShown")
        print("slow link: first paint %.0f ms, splash picture %.0f ms" % (paint, picture),
              file=sys.stderr)
        self.assertLess(paint, 800)
        self.assertLess(picture, 2000)
        page.wait("Module.halvek && Module.halvek.splashOpen", 30, "the splash")
        page.until(screen_is("title"), 30, "the title screen")

    def test_a_very_large_screen_still_shows_the_game(self):
        # 3840 x 2160 at twice the density: more pixels than the heap holds
        # an image of, so the canvas is smaller and the browser scales it.
        page = self.open(width=3840, height=2160, scale=2)
        page.close_splash()
        lit = page.wait("""(() => { const c = document.getElementById('canvas');
            if (c.width * c.height > 3840 * 2160) return 0;
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let lit = 0;
            for (let i = 0; i < d.length; i += 4) lit += d[i] | d[i + 1] | d[i + 2] ? 1 : 0;
            return lit > 10000 ? [c.width, c.height] : 0; })()""", 30, "a picture on the canvas")
        self.assertAlmostEqual(lit[0] / lit[1], 16 / 9, places=2)


class GameTest(GameCase):
    def test_keys_reach_the_game(self):
        page = self.open()
        hub = page.to_hub()
        self.assertEqual((hub["DISCS"], hub["LEVEL"], selected_sector(hub)), ("3", "1", 0))
        # One press, one move: arrows and the letters by their label.
        for key, sector in (("Right", 1), ("a", 0), ("Down", 2), ("w", 0)):
            page.hold_until(key, lambda s: selected_sector(s) == sector, 3,
                            "%s to select sector %d" % (key, sector))

        # Into the voltbikes and straight up into the wall. A rival that
        # crashes first clears the sector instead; then the race is run again.
        for _ in range(3):
            race = page.enter_arena("voltbikes")
            self.assertEqual(race["DISCS"], "3")
            end = page.hold_until("Up", screen_is("stageclear", "gameover"), 8, "a crash")
            self.assertEqual(end["SCREEN"], "stageclear")
            if end["MESSAGE_CHARS"] == LOST_CHARS:
                break
            page.until(screen_is("hub"), 5, "the hub after a cleared sector")
        else:
            self.skipTest("the rival crashed first three times")
        hub = page.until(screen_is("hub"), 5, "the hub after the crash")
        self.assertEqual(hub["DISCS"], "2", "a crash costs a disc")

    def test_the_key_that_closes_the_splash_starts_nothing(self):
        page = self.open()
        page.wait("Module.halvek.splashOpen", 30, "the splash")
        page.key("Space", True)
        time.sleep(0.12)
        page.key("Space", False)
        page.wait("document.getElementById('canvas').style.visibility === 'visible'", 10,
                  "the game after the splash")
        page.frames(10)
        self.load_checks(page)
        page.evaluate("halvekChecks.loadGolden('%s')" % base64_of("tests", "golden", "title.png"),
                      await_promise=True)
        self.title_matches(page, [0, 0, 1024, 768])
        self.assertEqual(page.state()["SCREEN"], "title")

    def test_ctrl_does_not_fire(self):
        page = self.open()
        page.to_hub()
        page.key("Control", True)
        page.frames(10)
        page.key("Control", False)
        self.assertEqual(page.state()["SCREEN"], "hub", "Ctrl entered a sector")
        page.enter_arena("voltbikes")

    def test_escape_returns_to_the_title(self):
        page = self.open()
        page.to_hub()
        page.key("Escape", True)
        # A fresh start: the opening, then the title, while Escape is still
        # held (the press that closed the game does not close the next).
        title = page.until(screen_is("title"), 10, "the title after Escape")
        self.assertEqual((title["SCORE"], title["LEVEL"]), ("00", "0"))
        page.key("Escape", False)
        page.frames()
        page.hold_until("Enter", screen_is("hub"), 5, "a new game after Escape")

    def test_canvas_letterboxes_at_any_size(self):
        page = self.open()
        page.to_title()
        self.load_checks(page)
        page.evaluate("halvekChecks.loadGolden('%s')" % base64_of("tests", "golden", "title.png"),
                      await_promise=True)
        # Page size and where the playfield lands (left, top, right, bottom).
        cases = [
            ((1920, 1080), [240, 0, 1680, 1080]),
            ((800, 800), [0, 100, 800, 700]),
            ((1027, 768), [2, 0, 1026, 768]),
            ((1024, 768), [0, 0, 1024, 768]),
        ]
        for (width, height), rect in cases:
            with self.subTest(size="%dx%d" % (width, height)):
                page.set_size(width, height)
                self.title_matches(page, rect)

    def test_losing_the_focus_releases_every_key(self):
        page = self.open()
        page.to_hub()
        page.key("Right", True)
        page.until(lambda s: selected_sector(s) == 1, 3, "Right to select sector 1")
        # Another tab comes to the front while Right is held, then ours again.
        other = BROWSER.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        try:
            BROWSER.call("Target.activateTarget", {"targetId": other})
            page.wait("document.visibilityState === 'hidden' && !document.hasFocus()", 10,
                      "the page in the background")
        finally:
            BROWSER.call("Target.activateTarget", {"targetId": page.target})
            BROWSER.call("Target.closeTarget", {"targetId": other})
        page.wait("document.visibilityState === 'visible' && document.hasFocus()", 10,
                  "the page in front again")
        page.frames()
        # Right never came up, but the page let go of it: Left moves the
        # selection, which a held Right would stop (a move waits until every
        # direction key is up).
        page.hold_until("Left", lambda s: selected_sector(s) == 0, 3, "Left to select sector 0")
        page.key("Right", False)

    def test_only_the_games_keys_lose_their_default_action(self):
        page = self.open()
        page.close_splash()
        self.load_checks(page)
        page.evaluate("halvekChecks.watchDefaults()")
        game = ["Space", "Enter", "Left", "Up", "Right", "Down", "a", "d", "w", "s", "Escape"]
        # Ctrl is not the game's: the browser's own Ctrl+W must stay what it is.
        others = ["Control", "Tab", "PageDown", "x"]
        for name in game + others:
            page.press(name)
        self.assertEqual(page.evaluate("halvekChecks.prevented"),
                         [[KEYS[n]["key"], n in game] for n in game + others])


def centre(box):
    return ((box[0] + box[2]) / 2, (box[1] + box[3]) / 2)


def overlap(a, b):
    """The area two (left, top, right, bottom) boxes share."""
    return max(0, min(a[2], b[2]) - max(a[0], b[0])) * max(0, min(a[3], b[3]) - max(a[1], b[1]))


# playerAndShots() in the page: the canvas row where the player's box (its
# core colour) starts below the score line, and how many pixels have the
# colour of the player's shots.
PLAYER_AND_SHOTS = """window.playerAndShots = () => {
  const c = document.getElementById('canvas'), w = c.width, h = c.height;
  const d = c.getContext('2d').getImageData(0, 0, w, h).data;
  let top = -1, shots = 0;
  for (let i = 0; i < d.length; i += 4) {
    const v = (d[i] << 16) | (d[i + 1] << 8) | d[i + 2];
    if (v === %d && top < 0 && i / 4 / w > h * 0.15) top = Math.floor(i / 4 / w);
    else if (v === %d) ++shots;
  }
  return [top, shots];
};"""


# Counts the page's mouse presses.
MICE = "window.mice = 0; addEventListener('mousedown', () => ++window.mice, true);"


class TouchTest(GameCase):
    CONTROLS = ["#up", "#left", "#right", "#down", "#fire"]
    TOOLBAR = ["#fullscreen", "#sound", "#help-button"]

    def hold(self, page, fingers, test, what):
        """Puts the fingers ({id: (x, y)}) down one after another, until the
        screen shows test; then lifts them all."""
        down = {}
        for finger, at in fingers.items():
            down[finger] = at
            page.touches("touchStart", dict(down))
        try:
            return page.until(test, 10, what)
        finally:
            page.touches("touchEnd", {})
            page.frames()

    def test_a_phone_plays_with_its_touch_controls(self):
        for width, height in ((390, 844), (844, 390)):
            with self.subTest("%dx%d" % (width, height)):
                page = self.open(width=width, height=height, scale=3, touch=True, before=MICE)
                page.wait("Module.halvek.splashOpen", 30, "the splash")
                page.tap_at(*centre(page.box("#splash")))
                page.until(screen_is("title"), 15, "the title after a tap on the splash")
                page.evaluate("window.mice = 0")
                self.assert_controls_beside_the_picture(page)
                at = {name: centre(page.box(name)) for name in self.CONTROLS}

                self.hold(page, {1: at["#fire"]}, screen_is("hub"), "Fire into the hub")
                self.hold(page, {1: at["#right"]}, lambda s: selected_sector(s) == 1,
                          "Right to select sector 1")
                self.hold(page, {1: at["#fire"]}, screen_is("zelcone"), "Fire into the cone")
                # Up and Fire held together: the player climbs and shoots. Read
                # in the page, a frame or two apart: the climb meets the rings
                # about a second later.
                page.evaluate(PLAYER_AND_SHOTS % (probe.colour("kPlayerCore"),
                                                  probe.colour("kPlayerShotCore")))
                top, shots = page.evaluate("playerAndShots()")
                self.assertGreater(top, 0, "no player in the cone")
                page.evaluate("window.shotsSeen = 0")
                climbs_and_shoots = """(() => { const [top, shots] = playerAndShots();
                    window.shotsSeen = Math.max(window.shotsSeen, shots);
                    return top > 0 && top < %d && window.shotsSeen > %d; })()""" % (top - 10, shots)
                fingers = {1: at["#up"], 2: at["#fire"]}
                page.touches("touchStart", {1: fingers[1]})
                page.touches("touchStart", fingers)
                try:
                    page.wait(climbs_and_shoots, 10, "Up and Fire at once to climb and shoot")
                finally:
                    page.touches("touchEnd", {})
                    page.frames()

                # The touches were the game's alone: no mouse events made up from them.
                self.assertEqual(page.evaluate("window.mice"), 0, "mouse events from touches")
                # A key puts the controls away; the picture has the page again.
                page.press("x")
                page.wait("getComputedStyle(document.getElementById('touch')).display === 'none'",
                          5, "the controls to go")
                self.assertEqual(page.box("#canvas"), (0, 0, width, height))
                self.finish(page)

    def assert_controls_beside_the_picture(self, page):
        page.state()  # where the picture is, in canvas pixels
        canvas = page.box("#canvas")
        w, h = page.evaluate("[document.getElementById('canvas').width,"
                             " document.getElementById('canvas').height]")
        sx, sy = (canvas[2] - canvas[0]) / w, (canvas[3] - canvas[1]) / h
        left, top, right, bottom = page.picture
        picture = (canvas[0] + left * sx, canvas[1] + top * sy, canvas[0] + right * sx,
                   canvas[1] + bottom * sy)
        # The picture as large as the page leaves it: the whole width in
        # portrait, the whole height in landscape.
        if page.width < page.height:
            self.assertAlmostEqual(picture[2] - picture[0], page.width, delta=1)
        else:
            self.assertAlmostEqual(picture[3] - picture[1], page.height, delta=1)
        for name in self.CONTROLS + self.TOOLBAR:
            box = page.box(name)
            self.assertGreater((box[2] - box[0]) * (box[3] - box[1]), 0, name + " is not shown")
            self.assertTrue(box[0] >= 0 and box[1] >= 0 and box[2] <= page.width and
                            box[3] <= page.height, "%s %s is off the page" % (name, box))
            self.assertEqual(overlap(box, picture), 0, "%s %s covers the picture %s" %
                             (name, box, picture))

    def test_a_tap_on_the_picture_confirms_where_the_game_asks(self):
        page = self.open(width=390, height=844, scale=3, touch=True)
        page.wait("Module.halvek.splashOpen", 30, "the splash")
        page.tap_at(*centre(page.box("#splash")))
        page.until(screen_is("title"), 15, "the title")
        self.hold(page, {1: centre(page.box("#canvas"))}, screen_is("hub"),
                  "a tap on the title's picture into the hub")

    def test_a_desktop_page_shows_no_touch_controls(self):
        page = self.open()
        page.to_title()
        for name in self.CONTROLS:
            box = page.box(name)
            self.assertEqual((box[2] - box[0]) * (box[3] - box[1]), 0, name + " shows")


# A game pad made by the test: the standard mapping, buttons and the left
# stick set by testPad.
PAD = """(() => {
  const pad = {id: 'test pad', index: 0, connected: true, mapping: 'standard', timestamp: 0,
               axes: [0, 0, 0, 0], buttons: []};
  for (let i = 0; i < 17; ++i) pad.buttons.push({pressed: false, touched: false, value: 0});
  window.testPad = {
    press(i, on) { pad.buttons[i] = {pressed: on, touched: on, value: on ? 1 : 0}; },
    stick(x, y) { pad.axes[0] = x; pad.axes[1] = y; },
  };
  Object.defineProperty(Navigator.prototype, 'getGamepads',
                        {value: () => [pad, null, null, null], configurable: true});
  // The screen's wake lock, as the page asks for it.
  window.wakeLocks = 0;
  Object.defineProperty(Navigator.prototype, 'wakeLock', {configurable: true, value: {
    request: () => { ++window.wakeLocks; return Promise.resolve(
        {release: () => Promise.resolve(), addEventListener() {}}); }}});
})();"""
PAD_A, PAD_BACK, PAD_RIGHT = 0, 8, 15


class PadTest(GameCase):
    def hold(self, page, held, released, test, what):
        page.evaluate(held)
        try:
            return page.until(test, 10, what)
        finally:
            page.evaluate(released)
            page.frames()

    def button(self, page, button, test, what):
        return self.hold(page, "testPad.press(%d, true)" % button,
                         "testPad.press(%d, false)" % button, test, what)

    def test_a_game_pad_plays(self):
        page = self.open(before=PAD)
        page.to_title()
        self.button(page, PAD_A, screen_is("hub"), "A into the hub")
        self.assertEqual(page.evaluate("window.wakeLocks"), 1, "the screen is not kept on")
        self.button(page, PAD_RIGHT, lambda s: selected_sector(s) == 1, "d-pad right")
        # The stick within its dead zone moves nothing, past it as the d-pad.
        page.evaluate("testPad.stick(-0.2, 0)")
        page.frames(10)
        self.assertEqual(selected_sector(page.state()), 1, "the stick moved within its dead zone")
        self.hold(page, "testPad.stick(-0.5, 0)", "testPad.stick(0, 0)",
                  lambda s: selected_sector(s) == 0, "the stick to the left")
        # Back starts over on the title, as Escape does in a page.
        title = self.button(page, PAD_BACK, screen_is("title"), "Back to the title")
        self.assertEqual(title["SCORE"], "00")

    def test_a_button_held_as_the_game_starts_counts_once_released(self):
        page = self.open(before=PAD)
        page.wait("Module.halvek.splashOpen", 30, "the splash")
        page.evaluate("testPad.press(%d, true)" % PAD_A)
        page.close_splash()
        page.until(screen_is("title"), 15, "the title")
        page.frames(10)
        self.assertEqual(page.state()["SCREEN"], "title", "A held from the splash started a game")
        page.evaluate("testPad.press(%d, false)" % PAD_A)
        page.frames()
        self.button(page, PAD_A, screen_is("hub"), "A into the hub")


class SoundTest(GameCase):
    def test_m_and_the_sound_button_turn_the_sound_off_and_on(self):
        page = self.open()
        page.to_title()
        page.wait("Module.halvekAudio.gain !== null", 10, "the sound")
        state = ("[Module.halvekAudio.gain.gain.value,"
                 " document.getElementById('sound').getAttribute('aria-pressed')]")
        page.press("m")
        self.assertEqual(page.evaluate(state), [0, "false"])
        page.click(*centre(page.box("#sound")))
        self.assertEqual(page.evaluate(state), [1, "true"])
        # Pressed in a game, M is the page's: the game goes on as it was.
        self.assertEqual(page.state()["SCREEN"], "title")

    def test_without_web_audio_the_game_plays_silent(self):
        page = self.open(before="delete window.AudioContext; delete window.webkitAudioContext;")
        page.to_hub()
        self.assertEqual(page.evaluate("Module.halvekAudio.mode"), "")


    def test_stream_carries_the_blips_and_the_race_without_a_gap(self):
        for mode, query in (("worklet", "?tap=1"), ("sources", "?tap=1&audio=sources")):
            with self.subTest(mode):
                page = self.open(query)
                self.play_and_record(page, mode)
                self.finish(page)

    def play_and_record(self, page, mode):
        # The click that closes the splash lets the sound start.
        page.to_title()
        self.assertEqual(page.evaluate("Module.halvekAudio.mode"), mode)
        page.wait("Module.halvekAudio.context.state === 'running'", 10, "the sound to start")
        page.hold_until("Enter", screen_is("hub"), 5, "Enter into the hub")
        # Four moves, each seen before the next: four blips, far enough apart
        # (2000 silent samples) to be told apart.
        for key, sector in (("Right", 1), ("Left", 0), ("Right", 1), ("Left", 0)):
            page.hold_until(key, lambda s: selected_sector(s) == sector, 3,
                            "%s to select sector %d" % (key, sector))
            time.sleep(0.15)
        # The race: up into the top wall, and back in the hub.
        page.enter_arena("voltbikes")
        page.hold_until("Up", screen_is("stageclear", "gameover"), 8, "a crash")
        page.until(screen_is("hub", "gameover"), 5, "the end of the pause")
        # Ten seconds of the stream, counted by the player itself, with the
        # page left alone: the test's own reads of the canvas hold up the
        # page's thread, which refills the buffers.
        start = page.evaluate("""(() => { const t = Module.halvek.tap;
            t.longestLag = 0; return [t.played, t.starved]; })()""")
        page.wait("Module.halvek.tap.played >= %d" % (start[0] + 10 * RATE), 60, "10 s of sound")
        tap = page.evaluate("""(() => { const t = Module.halvek.tap;
            return {count: t.count, played: t.played, starved: t.starved,
                    buffers: t.buffers, generations: t.generations,
                    longestLag: t.longestLag, samples: t.read(0, t.count)}; })()""")
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "stream.wav")
            with wave.open(path, "wb") as w:
                w.setnchannels(1)
                w.setsampwidth(2)
                w.setframerate(RATE)
                w.writeframes(base64.b64decode(tap["samples"]))
            try:
                sound_check.check(path, 4)
            except sound_check.Mismatch as e:
                self.fail("the samples handed to Web Audio: %s" % e)

        # The game's four buffers, handed over in turn, each played before
        # it came back: never more than four ahead of the player.
        buffers = tap["buffers"]
        self.assertEqual(tap["count"], BUFFER * len(buffers))
        self.assertEqual(len(set(buffers[:4])), 4)
        self.assertEqual([b for i, b in enumerate(buffers) if b != buffers[i % 4]], [])
        self.assertEqual(set(tap["generations"]), {tap["generations"][0]})
        self.assertTrue(0 <= tap["count"] - tap["played"] <= 4 * BUFFER,
                        "%d samples written, %d played" % (tap["count"], tap["played"]))
        # No gap in those ten seconds: the player never ran dry. The page
        # refills a buffer while the other three play, so only a page slower
        # than that to take a buffer back can fail to; a stream that ran dry
        # though the page always kept well ahead of it has lost its way.
        starved = tap["starved"] - start[1]
        lag = tap["longestLag"]
        print("%s: %d samples in 10 s, %d of them missing; a buffer came back at most %d "
              "samples late" % (mode, tap["played"] - start[0], starved, lag), file=sys.stderr)
        if lag < 2 * BUFFER:
            self.assertEqual(starved, 0, "the stream ran dry")


def main():
    global SITE
    if len(sys.argv) < 2 or not os.path.isfile(os.path.join(sys.argv[1], "halvek.wasm")):
        sys.stderr.write(__doc__)
        return 2
    SITE = os.path.abspath(sys.argv.pop(1))
    program = unittest.main(exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
