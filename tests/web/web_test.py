#!/usr/bin/env python3
"""The web build in a real Chromium: the page loads without a console error,
the splash shows and goes, the title screen is the golden frame, the keys
play the game, the canvas letterboxes at any size, the sound stream carries
the game's samples to Web Audio without a gap, and a page that loses the
focus lets go of every key.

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

import sound_check  # noqa: E402  (tools/e2e, on the path through browser)

SITE = None
SERVER = None
BROWSER = None

# The playfield rows of the title that move with the clock: the blinking
# prompt and the pulsing credit line.
TITLE_MASKS = [[410, 458], [700, 746]]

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
    def open(self, query="", width=1024, height=768, before=None):
        page = BROWSER.new_page(SERVER.url + query, width, height, before)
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
        # The built-in picture is 1672 x 941: scaled to fit 960 x 540, it
        # fills 959 x 540 from the top-left corner. The title goes over it in
        # its label at (20, 489), 920 x 36, in #5AF5FF.
        splash = page.evaluate("halvekChecks.splash('%s', [0, 0, 959, 540], [20, 489, 920, 36],"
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


    def test_a_site_without_its_wasm_says_so(self):
        with tempfile.TemporaryDirectory() as broken:
            for name in ("index.html", "halvek.js"):
                shutil.copy(os.path.join(SITE, name), broken)
            server = Site(broken)
            try:
                page = Page(BROWSER, server.url, 1024, 768)
                try:
                    said = page.wait("(document.getElementById('message') || {}).textContent",
                                     30, "a message on the page")
                finally:
                    page.close()
            finally:
                server.close()
        self.assertEqual(said, "HALVEK stopped; the browser's console says why.")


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
        game = ["Space", "Enter", "Control", "Left", "Up", "Right", "Down", "a", "d", "w", "s",
                "Escape"]
        others = ["Tab", "PageDown", "x"]
        for name in game + others:
            page.press(name)
        self.assertEqual(page.evaluate("halvekChecks.prevented"),
                         [[KEYS[n]["key"], n in game] for n in game + others])


class SoundTest(GameCase):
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
