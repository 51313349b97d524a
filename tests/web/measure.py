#!/usr/bin/env python3
"""Figures of the web build, printed, not judged: what a player downloads,
how soon the first picture shows from a local server, the time of a frame in
the hub and in each arena (in Chromium and, given a desktop build, natively
in the same play), and how the sound stream of either player copes with a
page that stalls.

  measure.py SITE_FOLDER DESKTOP_BUILD

DESKTOP_BUILD is a desktop build folder with halvek-run and render-screens
(Release for figures worth comparing); the screens are read with the layout
its render-screens gives.
"""
import gzip
import os
import statistics
import subprocess
import sys
import tempfile
import time

from browser import Browser, Site, screen_is

RATE = 22050
# The hub, then each arena: its sector, the screen probe.py calls it, what
# the player holds while it is timed, and the page's size then.
PLACES = [
    ("hub", None, "hub", [], (1024, 768)),
    ("voltbikes", 0, "voltbikes", [], (1024, 768)),
    ("zel cone", 1, "zelcone", ["Space"], (1024, 768)),
    ("battle tanks", 2, "tanks", ["Space"], (1024, 768)),
    ("vyr tower", 3, "vyrtower", ["Space"], (1024, 768)),
    ("hub 1920x1080", None, "hub", [], (1920, 1080)),
    ("zel 1920x1080", 1, "zelcone", ["Space"], (1920, 1080)),
]
# Short enough that a race or a fight is mostly still on.
SECONDS = 2


def sizes(site):
    print("download:")
    total = packed = 0
    for name in sorted(os.listdir(site)):
        with open(os.path.join(site, name), "rb") as f:
            data = f.read()
        gzipped = len(gzip.compress(data, 9))
        total += len(data)
        packed += gzipped
        print("  %-12s %8d bytes, %8d gzipped" % (name, len(data), gzipped))
    print("  %-12s %8d bytes, %8d gzipped" % ("in all", total, packed))


def first_frame(browser, url):
    """Milliseconds from the start of navigation, with the cache off."""
    splash, picture, game = [], [], []
    for _ in range(5):
        page = browser.new_page(url)
        try:
            page.wait("Module.halvek.splashOpen", 30, "the splash")
            page.click(512, 384)
            page.wait("Module.halvek.marks.firstFrame > 0", 30, "the first frame")
            marks = page.evaluate("Module.halvek.marks")
            splash.append(marks["splash"])
            picture.append(marks["splashPicture"] or marks["splash"])
            game.append(marks["firstFrame"])
        finally:
            page.close()
    print("first picture (median of 5 loads from %s):" % url)
    print("  splash drawn %.0f ms, its picture %.0f ms, first game frame after a click on it %.0f"
          " ms" % (statistics.median(splash), statistics.median(picture),
                   statistics.median(game)))


def frame_times(browser, url):
    """Per place: (median, 95th percentile) of the frame's own time, ms."""
    found = {}
    for name, sector, screen, keys, size in PLACES:
        page = browser.new_page(url + "?stats=1")
        try:
            page.to_hub()
            if sector is not None:
                page.select(sector)
                page.enter_arena(screen)
            for key in keys:
                page.key(key, True)
            page.set_size(*size)
            page.frames()
            start = page.evaluate("Module.halvek.frames.count")
            time.sleep(SECONDS)
            end = page.evaluate("Module.halvek.frames.count")
            times = sorted(page.evaluate(
                "Array.from(Module.halvek.frames.times.slice(%d, %d))" % (start, end)))
            for key in keys:
                page.key(key, False)
            page.set_size(1024, 768)
            page.frames()
            still = page.state()["SCREEN"] == screen
            found[name] = (statistics.median(times), times[int(0.95 * (len(times) - 1))], still)
        finally:
            page.close()
    return found


def native_frame_times(build):
    """The same places played by halvek-run at 60 frames a second: the
    wall time of a run with them less that of a run without, over frames."""
    found = {}
    moves = {0: [], 1: ["frame 42 press RIGHT"], 2: ["frame 42 press DOWN"],
             3: ["frame 42 press RIGHT", "frame 44 press DOWN"]}
    frames = 60 * SECONDS
    for name, sector, _, keys, size in PLACES:
        lines = ["frame 40 press RETURN"]
        if sector is not None:
            lines += moves[sector] + ["frame 46 press RETURN"]
        if keys:
            lines.append("frame 48 down " + " ".join(k.upper() for k in keys))
        args = [os.path.join(build, "halvek-run"), "--client", "%dx%d" % size]
        for line in lines:
            args += ["-e", line]
        runs = []
        for total in (48, 48 + frames):
            t0 = time.perf_counter()
            subprocess.run(args + ["--frames", str(total)], check=True,
                           stdout=subprocess.DEVNULL)
            runs.append(time.perf_counter() - t0)
        found[name] = (runs[1] - runs[0]) * 1000 / frames
    return found


def stalls(browser, url):
    """Gaps in the stream while the page's thread is held up now and then."""
    print("sound while the page stalls every 250 ms (5 s each):")
    for mode, query in (("worklet", "?tap=1"), ("sources", "?tap=1&audio=sources")):
        for stall in (20, 40, 60, 80, 100):
            page = browser.new_page(url + query)
            try:
                page.to_title()
                page.wait("Module.halvek.tap.played > 0", 10, "the sound")
                start = page.evaluate("""(() => { const t = Module.halvek.tap;
                    t.longestLag = 0; window.stall = setInterval(() => {
                      const until = performance.now() + %d; while (performance.now() < until) {}
                    }, 250); return [t.played, t.starved]; })()""" % stall)
                page.wait("Module.halvek.tap.played >= %d" % (start[0] + 5 * RATE), 60, "5 s")
                end = page.evaluate("""(() => { clearInterval(window.stall);
                    const t = Module.halvek.tap; return [t.played, t.starved, t.longestLag]; })()""")
                print("  %-8s stalls of %3d ms: %5d samples missing, buffers back at most %4d"
                      " samples late" % (mode, stall, end[1] - start[1], end[2]))
            finally:
                page.close()


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    site = os.path.abspath(argv[1])
    desktop = os.path.abspath(argv[2])
    layout = subprocess.run([os.path.join(desktop, "render-screens"), "--layout", "-"],
                            check=True, capture_output=True, text=True).stdout
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
        f.write(layout)
    os.environ.setdefault("HALVEK_LAYOUT", f.name)
    sizes(site)
    server = Site(site)
    browser = Browser()
    try:
        first_frame(browser, server.url)
        web = frame_times(browser, server.url)
        native = native_frame_times(desktop)
        print("frame time, ms (Chromium: median and 95th percentile of the frame's own time;"
              " native: halvek-run, mean):")
        for name, _, _, _, _ in PLACES:
            median, p95, still = web[name]
            line = "  %-13s Chromium %5.2f  p95 %5.2f" % (name, median, p95)
            line += "   native %5.2f" % native[name]
            print(line + ("" if still else "   (it ended before the time was up)"))
        stalls(browser, server.url)
    finally:
        browser.close()
        server.close()
        os.remove(f.name)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
