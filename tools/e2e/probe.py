"""Reads what the game shows from a screenshot of its 1024x768 client area.

The screenshot is a binary PPM (import -depth 8 ppm:FILE), so pixel
coordinates are playfield coordinates. The game draws with a small set of
exact colours, and every reading here looks for those colours in the place
where the game draws them. The colours, the hub's boxes and the font's
spacing come from the game itself: `render-screens --layout FILE` writes
them, and HALVEK_LAYOUT names that file.

  probe.py SHOT state       shell assignments: SCREEN, SCORE, DISCS, LEVEL and
                            what the current screen adds (hub boxes, message
                            length, title box, opening sweep, ...)
"""
import json
import os
import subprocess
import sys

# ---- what the game tells about its drawing ----

_layout = None


def layout():
    """The game's layout: from HALVEK_LAYOUT, else from the render-screens of
    the current directory (ctest runs each test in its build directory)."""
    global _layout
    if _layout is None:
        path = os.environ.get("HALVEK_LAYOUT")
        try:
            if path:
                with open(path) as f:
                    text = f.read()
            else:
                text = subprocess.run([os.path.abspath("render-screens"), "--layout", "-"],
                                      capture_output=True, check=True, text=True).stdout
            _layout = json.loads(text)
        except (OSError, ValueError, subprocess.CalledProcessError) as e:
            raise SystemExit("probe: no layout of the game (HALVEK_LAYOUT=%s): %s" % (path, e))
    return _layout


def colour(name):
    """A palette entry of the game, e.g. colour("kScoreText"), as 0xRRGGBB."""
    return int(layout()["palette"][name].lstrip("#"), 16)


class Shot:
    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        fields = []
        pos = 0
        # "P6", width, height, maxval, each followed by whitespace.
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos) + 1
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise SystemExit("probe: %s is not an 8-bit binary PPM" % path)
        self.width = int(fields[1])
        self.height = int(fields[2])
        self.pixels = data[pos + 1:]
        self._where = {}

    def rgb(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            return 0
        i = (y * self.width + x) * 3
        p = self.pixels
        return (p[i] << 16) | (p[i + 1] << 8) | p[i + 2]

    def where(self, colour):
        """Every pixel of one colour, as (x, y), found with a byte search."""
        if colour not in self._where:
            pattern = bytes(((colour >> 16) & 255, (colour >> 8) & 255, colour & 255))
            found = []
            p = self.pixels
            i = p.find(pattern)
            while i >= 0:
                if i % 3 == 0:
                    found.append(divmod(i // 3, self.width)[::-1])
                    i = p.find(pattern, i + 3)
                else:
                    i = p.find(pattern, i + 1)
            self._where[colour] = found
        return self._where[colour]

    def points(self, x0, y0, x1, y1, colours):
        """Pixels of the given colours in [x0, x1) x [y0, y1)."""
        return [(x, y) for c in colours for x, y in self.where(c)
                if x0 <= x < x1 and y0 <= y < y1]

    def count(self, x0, y0, x1, y1, *colours):
        return len(self.points(x0, y0, x1, y1, colours))

    def black(self):
        return not self.pixels.strip(b"\0")


def bbox(points):
    if not points:
        return None
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


# ---- text ----

# Seven of the font's strokes draw the digits, in the usual seven-segment
# order: top, upper right, lower right, bottom, lower left, upper left, middle.
SEGMENT_MIDPOINTS = ((0.5, 0), (1, 0.5), (1, 1.5), (0.5, 2), (0, 1.5), (0, 0.5), (0.5, 1))
DIGIT_OF_SEGMENTS = {
    0x3F: "0", 0x06: "1", 0x5B: "2", 0x4F: "3", 0x66: "4",
    0x6D: "5", 0x7D: "6", 0x07: "7", 0x7F: "8", 0x6F: "9",
}


def read_digits(shot, x, y, size, colour, cells):
    """Reads up to `cells` digits of the segment font from (x, y); stops at the
    first empty cell. An unreadable cell gives '?'."""
    advance = layout()["fontAdvance"]
    text = ""
    for i in range(cells):
        cx = x + i * advance * size
        if shot.count(round(cx) - 1, round(y) - 1, round(cx + size) + 2, round(y + 2 * size) + 2,
                      colour) == 0:
            break
        mask = 0
        for bit, (gx, gy) in enumerate(SEGMENT_MIDPOINTS):
            px, py = round(cx + gx * size), round(y + gy * size)
            if shot.count(px - 2, py - 2, px + 3, py + 3, colour) >= 2:
                mask |= 1 << bit
        text += DIGIT_OF_SEGMENTS.get(mask, "?")
    return text


def centred_text_length(shot, y, size, colour):
    """Number of characters of a line of centred text, from its left edge."""
    pts = shot.points(0, round(y) - 2, shot.width, round(y + 2 * size) + 3, [colour])
    if len(pts) < 20:
        return 0
    left = min(p[0] for p in pts)
    # The first glyph starts at its cell's left edge: width = 1024 - 2 * left.
    width = shot.width - 2 * left
    return round((width + layout()["fontGap"] * size) / (layout()["fontAdvance"] * size))


# ---- screens ----

def hub_box(shot, i):
    """'Y2', 'B1', 'G2', ...: core colour of the box's top edge and its thickness."""
    cx, cy = layout()["hubColumnX"][i % 2], layout()["hubRowY"][i // 2]
    top = round(cy - layout()["hubBoxHalfH"])
    cx = round(cx)
    cores = (("Y", colour("kHubSelectedCore")), ("B", colour("kHubBoxCore")),
             ("G", colour("kHubClearedCore")))
    best, letter, core = 0, "?", None
    for name, c in cores:
        n = shot.count(cx - 150, top - 3, cx + 150, top + 4, c)
        if n > best:
            best, letter, core = n, name, c
    if best < 150:
        return "?0"
    thickness = max(shot.count(x, top - 4, x + 1, top + 5, core)
                    for x in (cx - 100, cx - 30, cx + 30, cx + 100))
    return "%s%d" % (letter, thickness)


def is_sweep(c):
    """The opening's sweep line: between its bright and its dark colour."""
    bright, dark = colour("kSweepBright"), colour("kSweepDark")
    return (c & 0xFF00FF) == (dark & 0xFF00FF) and (dark & 0xFF00) <= (c & 0xFF00) <= (
        bright & 0xFF00)


def classify(shot):
    if shot.count(300, 305, 724, 360, colour("kGameOverText")) >= 150:
        return "gameover"
    if shot.count(200, 112, 824, 146, colour("kHubHeadingText")) >= 150:
        return "hub"
    if shot.count(300, 207, 724, 214, colour("kTitleBoxCore")) >= 300:
        return "title"
    # The voltbike grid's frame and the tower's, a few rows apart.
    frame = colour("kArenaFrameCore")
    if shot.count(150, 102, 874, 109, frame) >= 500:
        return "voltbikes"
    if shot.count(150, 107, 874, 114, frame) >= 500:
        return "vyrtower"
    if shot.count(467, 127, 557, 134, colour("kZelCoreBoxCore")) >= 40:
        return "zelcone"
    if shot.count(92, 114, 932, 121, colour("kMazeWallCore")) >= 300:
        return "tanks"
    if shot.count(200, 345, 824, 390, colour("kStageClearText")) >= 150:
        return "stageclear"
    sweep = sum(1 for y in range(380, 389) for x in range(100, 924, 2) if is_sweep(shot.rgb(x, y)))
    if sweep >= 150:
        return "opening"
    return "blank" if shot.black() else "unknown"


def state(shot):
    screen = classify(shot)
    out = {"SCREEN": screen}
    score, advance = colour("kScoreText"), layout()["fontAdvance"]
    out["SCORE"] = read_digits(shot, 36, 18, 15, score, 7)
    # The digits after "DISCS " and "LEVEL ".
    out["DISCS"] = read_digits(shot, 36 + 6 * advance * 11, 56, 11, score, 2)
    out["LEVEL"] = read_digits(shot, 869 + 6 * advance * 12, 18, 12, colour("kLevelText"), 2)
    if screen == "hub":
        out["BOXES"] = " ".join(hub_box(shot, i) for i in range(4))
    elif screen == "stageclear":
        out["MESSAGE_CHARS"] = centred_text_length(shot, 350, 16, colour("kStageClearText"))
    elif screen == "title":
        out["PROMPT"] = int(shot.count(250, 418, 774, 450, colour("kPromptText")) > 100)
        box = bbox(shot.points(0, 90, shot.width, 400, [colour("kTitleBoxCore")]))
        out["TITLE_BOX"] = "%d %d %d %d" % box
    elif screen == "opening":
        # The sweep line's ends, the credit line's top, and whatever of the
        # title box there is (there should be none).
        xs = [x for x in range(shot.width)
              if any(is_sweep(shot.rgb(x, y)) for y in range(380, 389))]
        out["SWEEP"] = "%d %d" % (min(xs), max(xs) + 1)
        credit = shot.points(0, 90, shot.width, shot.height, [colour("kCreditText")])
        out["CREDIT_TOP"] = min(p[1] for p in credit) if len(credit) > 30 else -1
        out["TITLE_BOX"] = len(shot.points(0, 0, shot.width, shot.height,
                                           [colour("kTitleBoxCore")]))
    return out


def main(argv):
    if len(argv) != 3 or argv[2] != "state":
        sys.stderr.write(__doc__)
        return 2
    for k, v in state(Shot(argv[1])).items():
        print("%s='%s'" % (k, v))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
