#!/usr/bin/env python3
"""Reads what the game shows from a screenshot of its 1024x768 client area.

The screenshot is a binary PPM (import -depth 8 ppm:FILE), so pixel
coordinates are playfield coordinates. The game draws with a small set of
exact colours, and every reading here looks for those colours in the place
where the game draws them.

  probe.py SHOT state       shell assignments: SCREEN, SCORE, DISCS, LEVEL and
                            what the current screen adds (hub boxes, message
                            length, player position, ...)
  probe.py SHOT voltpath    the player's voltbike trail as runs: "R12 U8 ..."
  probe.py SHOT zel         cone rings: radius, pixels, sparks and gaps per ring
  probe.py SHOT zelhit BEFORE SECONDS LEVEL
                            the ring broken since BEFORE, SECONDS earlier
  probe.py SHOT tank        player, barrel angle, shells and tanks of the maze
  probe.py SHOT vyrbug      the x of the tower arena's bug nearest above the player
"""
import math
import sys

# ---- colours the game draws with ----

SCORE_TEXT = 0x5FEBFF  # score and disc counter
LEVEL_TEXT = 0xFFDC4B
TITLE_BOX = 0x50DCFF
CREDIT_TEXT = 0x78F5FF  # the credit line while it sinks in the opening
HUB_HEADING = 0x6EEBFF
HUB_YELLOW = 0xFFF050
HUB_BLUE = 0x46B4F5
HUB_GREEN = 0x50FF78
CLEAR_TEXT = 0x6EF5FF
GAME_OVER_TEXT = 0xFF5555
PROMPT_WHITE = 0xFFFFFF
ARENA_FRAME = 0x46C3FF  # voltbike border and tower frame
CORE_BOX = 0xFF5A5A  # the cone's core box (and enemy shell cores in the maze)
MAZE_WALL = 0x41B4FF
PLAYER_CORE = 0x5FF5FF  # cone, maze and tower player box
PLAYER_GLOW = 0x0F6EA0  # and its glow, also the maze barrel's
WHITE = 0xFFFFFF
VOLT_PLAYER_TRAIL = 0x50F5FF
VOLT_RIVAL_TRAIL = 0xFFCD32
RING_CORES = (0xFF5AEB, 0xFFB43C, 0x5AFF82, 0xAA78FF, 0x5A96FF)
TANK_LIGHT_CORE = 0xFF4B4B
TANK_HEAVY_CORE = 0xFFC33C

BUG_CORE = 0xF55FFF

CONE_CENTRE = (512, 165)

# Seven of the font's strokes draw the digits, in the usual seven-segment
# order: top, upper right, lower right, bottom, lower left, upper left, middle.
SEGMENT_MIDPOINTS = ((0.5, 0), (1, 0.5), (1, 1.5), (0.5, 2), (0, 1.5), (0, 0.5), (0.5, 1))
DIGIT_OF_SEGMENTS = {
    0x3F: "0", 0x06: "1", 0x5B: "2", 0x4F: "3", 0x66: "4",
    0x6D: "5", 0x7D: "6", 0x07: "7", 0x7F: "8", 0x6F: "9",
}
CHAR_ADVANCE = 1.45  # in cells of the text size
CHAR_GAP = 0.45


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


def components(points, reach=2):
    """Groups pixels that lie within `reach` of each other (8-connected at 1)."""
    left = set(points)
    groups = []
    while left:
        seed = left.pop()
        group = [seed]
        todo = [seed]
        while todo:
            x, y = todo.pop()
            for dx in range(-reach, reach + 1):
                for dy in range(-reach, reach + 1):
                    q = (x + dx, y + dy)
                    if q in left:
                        left.remove(q)
                        group.append(q)
                        todo.append(q)
        groups.append(group)
    return groups


# ---- text ----

def read_digits(shot, x, y, size, colour, cells):
    """Reads up to `cells` digits of the segment font from (x, y); stops at the
    first empty cell. An unreadable cell gives '?'."""
    text = ""
    for i in range(cells):
        cx = x + i * CHAR_ADVANCE * size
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
    return round((width + CHAR_GAP * size) / (CHAR_ADVANCE * size))


# ---- screens ----

HUB_CENTRES = ((285, 295), (739, 295), (285, 510), (739, 510))


def hub_box(shot, i):
    """'Y2', 'B1', 'G2', ...: core colour of the box's top edge and its thickness."""
    cx, cy = HUB_CENTRES[i]
    top = cy - 75
    best, letter = 0, "?"
    for colour, name in ((HUB_YELLOW, "Y"), (HUB_BLUE, "B"), (HUB_GREEN, "G")):
        n = shot.count(cx - 150, top - 3, cx + 150, top + 4, colour)
        if n > best:
            best, letter = n, name
    if best < 150:
        return "?0"
    colour = {"Y": HUB_YELLOW, "B": HUB_BLUE, "G": HUB_GREEN}[letter]
    thickness = max(shot.count(x, top - 4, x + 1, top + 5, colour)
                    for x in (cx - 100, cx - 30, cx + 30, cx + 100))
    return "%s%d" % (letter, thickness)


def is_sweep(c):
    """The opening's sweep line: #14GGFF with GG from 180 up to 255."""
    return (c >> 16) == 0x14 and (c & 0xFF) == 0xFF and ((c >> 8) & 0xFF) >= 180


def classify(shot):
    if shot.count(300, 305, 724, 360, GAME_OVER_TEXT) >= 150:
        return "gameover"
    if shot.count(200, 112, 824, 146, HUB_HEADING) >= 150:
        return "hub"
    if shot.count(300, 207, 724, 214, TITLE_BOX) >= 300:
        return "title"
    if shot.count(150, 102, 874, 109, ARENA_FRAME) >= 500:
        return "voltbikes"
    if shot.count(150, 107, 874, 114, ARENA_FRAME) >= 500:
        return "vyrtower"
    if shot.count(467, 127, 557, 134, CORE_BOX) >= 40:
        return "zelcone"
    if shot.count(92, 114, 932, 121, MAZE_WALL) >= 300:
        return "tanks"
    if shot.count(200, 345, 824, 390, CLEAR_TEXT) >= 150:
        return "stageclear"
    sweep = sum(1 for y in range(380, 389) for x in range(100, 924, 2) if is_sweep(shot.rgb(x, y)))
    if sweep >= 150:
        return "opening"
    return "blank" if shot.black() else "unknown"


def centre_of(points):
    box = bbox(points)
    if box is None:
        return None
    return (box[0] + box[2] - 1) / 2, (box[1] + box[3] - 1) / 2


def state(shot):
    screen = classify(shot)
    out = {"SCREEN": screen}
    out["SCORE"] = read_digits(shot, 36, 18, 15, SCORE_TEXT, 7)
    out["DISCS"] = read_digits(shot, 36 + 6 * CHAR_ADVANCE * 11, 56, 11, SCORE_TEXT, 2)
    out["LEVEL"] = read_digits(shot, 869 + 6 * CHAR_ADVANCE * 12, 18, 12, LEVEL_TEXT, 2)
    if screen == "hub":
        out["BOXES"] = " ".join(hub_box(shot, i) for i in range(4))
    elif screen == "stageclear":
        out["MESSAGE_CHARS"] = centred_text_length(shot, 350, 16, CLEAR_TEXT)
    elif screen == "gameover":
        out["MESSAGE_CHARS"] = centred_text_length(shot, 310, 22, GAME_OVER_TEXT)
        out["PROMPT"] = int(shot.count(150, 388, 874, 420, PROMPT_WHITE) > 100)
    elif screen == "title":
        out["PROMPT"] = int(shot.count(250, 418, 774, 450, PROMPT_WHITE) > 100)
        box = bbox(shot.points(0, 90, shot.width, 400, [TITLE_BOX]))
        out["TITLE_BOX"] = "%d %d %d %d" % box
    elif screen == "opening":
        # The sweep line's ends, the credit line's top, and whatever of the
        # title box there is (there should be none).
        xs = [x for x in range(shot.width)
              if any(is_sweep(shot.rgb(x, y)) for y in range(380, 389))]
        out["SWEEP"] = "%d %d" % (min(xs), max(xs) + 1)
        credit = shot.points(0, 90, shot.width, shot.height, [CREDIT_TEXT])
        out["CREDIT_TOP"] = min(p[1] for p in credit) if len(credit) > 30 else -1
        out["TITLE_BOX"] = len(shot.points(0, 0, shot.width, shot.height, [TITLE_BOX]))
    elif screen in ("zelcone", "tanks", "vyrtower"):
        c = centre_of(shot.points(100, 100, 930, 710, [PLAYER_CORE]))
        out["PLAYER"] = "%g,%g" % c if c else "none"
        # Shots have white cores (so has the barrel in the maze).
        out["WHITE"] = len(shot.where(WHITE))
    return out


# ---- voltbikes ----

def volt_cell_centre(x, y):
    return round(100 + 9.3 * x), round(105 + 9.8 * y)


def volt_grid(shot):
    """Cells 1..86 x 1..60: 'P' player trail, 'R' rival trail, '.' free."""
    grid = {}
    for x in range(1, 87):
        for y in range(1, 61):
            px, py = volt_cell_centre(x, y)
            seen = {shot.rgb(px + dx, py + dy) for dx in (0, 1) for dy in (0, 1)}
            grid[x, y] = ("P" if VOLT_PLAYER_TRAIL in seen else
                          "R" if VOLT_RIVAL_TRAIL in seen else ".")
    return grid


def volt_path(shot, start=(16, 31)):
    """The player's trail from its start cell as direction runs, and its end."""
    grid = volt_grid(shot)
    if grid.get(start) != "P":
        return "none", start
    steps = {(1, 0): "R", (-1, 0): "L", (0, -1): "U", (0, 1): "D"}
    visited = {start}
    cell = start
    runs = []
    while True:
        nxt = [(cell[0] + d[0], cell[1] + d[1]) for d in steps]
        nxt = [c for c in nxt if grid.get(c) == "P" and c not in visited]
        if not nxt:
            break
        if len(nxt) > 1:
            runs.append(("?", 1))
            break
        d = steps[(nxt[0][0] - cell[0], nxt[0][1] - cell[1])]
        if runs and runs[-1][0] == d:
            runs[-1] = (d, runs[-1][1] + 1)
        else:
            runs.append((d, 1))
        cell = nxt[0]
        visited.add(cell)
    return " ".join("%s%d" % r for r in runs), cell


# ---- zel cone ----

ARC_FROM, ARC_TO = -20, 200  # degrees of every ring that stay on screen


def zel_rings(shot):
    """Per ring: the pixels of its lines, its radius, the loose pixels of its
    colour (sparks: pairs of pixels, not lines) and the whole degrees at
    which its lines lie, 90 being straight down."""
    rings = []
    cx, cy = CONE_CENTRE
    for colour in RING_CORES:
        pts = set(shot.points(0, 90, shot.width, shot.height, [colour]))
        line = [p for p in pts
                if sum((p[0] + dx, p[1] + dy) in pts
                       for dx in (-1, 0, 1) for dy in (-1, 0, 1)) >= 4]
        if not line:
            rings.append(([], 0, len(pts), set()))
            continue
        dist = sorted(math.hypot(x - cx, y - cy) for x, y in line)
        radius = dist[len(dist) // 2]
        on = [p for p in line if abs(math.hypot(p[0] - cx, p[1] - cy) - radius) <= 7]
        taken = set()
        for x, y in on:
            a = math.degrees(math.atan2(y - cy, x - cx))
            taken.add(math.floor(a + 360 if a < ARC_FROM else a))
        rings.append((on, round(radius), len(pts) - len(line), taken))
    return rings


def arcs(taken):
    """Empty arcs of at least 12 degrees as (length, middle)."""
    found, start = [], None
    for a in range(ARC_FROM, ARC_TO + 1):
        if a < ARC_TO and a not in taken:
            start = a if start is None else start
        elif start is not None:
            if a - start >= 12:
                found.append((a - start, (start + a - 1) / 2))
            start = None
    return found


def zel(shot):
    out = {}
    for i, (on, radius, loose, taken) in enumerate(zel_rings(shot)):
        out["RING%d" % i] = "%d %d %d" % (len(on), radius, loose)
        out["GAPS%d" % i] = " ".join("%d@%g" % g for g in arcs(taken))
    return out


def zel_spin(ring, level):
    """Degrees per second, clockwise on screen for the even rings."""
    rate = math.degrees(0.85 + 0.14 * ring + 0.12 * level)
    return rate if ring % 2 == 0 else -rate


def zel_hit(shot, before, seconds, level):
    """The ring a shot straight up has just broken: sparks of its colour, and
    an arc near straight down that was drawn in the earlier picture (turned
    on by the ring's spin since) and is empty now."""
    now, then = zel_rings(shot), zel_rings(before)
    out = {"HIT_RING": "none"}
    for i in range(len(RING_CORES)):
        _, radius, loose, taken = now[i]
        shift = zel_spin(i, level) * seconds
        # Earlier lines turned on, with the notches between segments closed.
        drawn = {math.floor(a + shift) for a in then[i][3]}
        drawn |= {a for a in range(ARC_FROM, ARC_TO) if a - 2 in drawn and a + 2 in drawn}
        best = run = 0
        mid = None
        for a in range(40, 141):
            run = run + 1 if a in drawn and a not in taken else 0
            if run > best:
                best, mid = run, a - (run - 1) / 2
        out["RING%d" % i] = "radius %d, %d spark pixels, gaps %s, before %s, fresh %d" % (
            radius, loose, " ".join("%d@%g" % g for g in arcs(taken)),
            " ".join("%d@%g" % g for g in arcs(then[i][3])), best)
        if loose >= 6 and best >= 12 and out["HIT_RING"] == "none":
            out["HIT_RING"] = i
            out["HIT_GAP"] = "%d@%g" % (best, mid)
    return out


# ---- tank maze ----

def tank_view(shot):
    """The player's centre and barrel angle (None when not drawn), the
    centres of the white-cored shells and of the tanks."""
    body = shot.points(92, 115, 932, 687, [PLAYER_CORE])
    player = centre_of(body)
    whites = shot.points(92, 115, 932, 687, [WHITE])
    angle = None
    if player:
        px, py = player
        # The barrel: a white line from the centre out to 20 pixels. Shells
        # flying through the tank are white too, but a shell's pixels spread
        # over a wide angle: the barrel is the direction in which most white
        # pixels line up; the line through those gives the angle.
        rel = [(x - px, y - py, math.atan2(y - py, x - px)) for x, y in whites
               if 4 <= math.hypot(x - px, y - py) < 22]
        best, heading = 0, None
        for k in range(180):
            a = k * math.pi / 90
            n = sum(1 for v in rel if abs(math.remainder(v[2] - a, 2 * math.pi)) < 0.12)
            if n > best:
                best, heading = n, a
        if heading is not None:
            barrel = [(v[0], v[1]) for v in rel
                      if abs(math.remainder(v[2] - heading, 2 * math.pi)) < 0.2]
            if len(barrel) >= 6:
                # The direction of the barrel's line through its pixels.
                n = len(barrel)
                mx = sum(v[0] for v in barrel) / n
                my = sum(v[1] for v in barrel) / n
                sxx = sum((v[0] - mx) ** 2 for v in barrel)
                syy = sum((v[1] - my) ** 2 for v in barrel)
                sxy = sum((v[0] - mx) * (v[1] - my) for v in barrel)
                line = 0.5 * math.atan2(2 * sxy, sxx - syy)
                if abs(math.remainder(line - heading, 2 * math.pi)) > math.pi / 2:
                    line += math.pi
                angle = math.remainder(line, 2 * math.pi)
        whites = [p for p in whites if math.hypot(p[0] - px, p[1] - py) >= 23]
    # A shell's later sides cover parts of the earlier ones' cores.
    shells = [centre_of(g) for g in components(whites, reach=4) if len(g) >= 8]
    tanks = [centre_of(g) for g in components(
        shot.points(92, 115, 932, 687, [TANK_LIGHT_CORE, TANK_HEAVY_CORE]), reach=4)
        if len(g) >= 30]
    return player, angle, shells, tanks


def tank(shot):
    player, angle, shells, tanks = tank_view(shot)
    out = {"PLAYER": "%g,%g" % player if player else "none"}
    if angle is not None:
        out["ANGLE"] = "%.3f" % angle
    out["SHELLS"] = " ".join("%g,%g" % s for s in shells)
    out["TANKS"] = " ".join("%g,%g" % t for t in tanks)
    return out


# ---- vyr tower ----

def vyr_bug(shot):
    """The x of the bug nearest in x to the player among those well above
    it, or none."""
    player = centre_of(shot.points(110, 100, 915, 710, [PLAYER_CORE]))
    if not player:
        return {"BUG_X": "none"}
    bugs = [centre_of(g) for g in components(shot.points(110, 100, 915, 710, [BUG_CORE]))
            if len(g) >= 10]
    above = [b for b in bugs if b[1] < player[1] - 60]
    if not above:
        return {"BUG_X": "none"}
    nearest = min(above, key=lambda b: abs(b[0] - player[0]))
    return {"BUG_X": round(nearest[0])}


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    shot = Shot(argv[1])
    query = argv[2]
    if query == "state":
        values = state(shot)
    elif query == "voltpath":
        runs, end = volt_path(shot)
        values = {"PATH_RUNS": runs, "PATH_END": "%d,%d" % end}
    elif query == "zel":
        values = zel(shot)
    elif query == "zelhit" and len(argv) == 6:
        values = zel_hit(shot, Shot(argv[3]), float(argv[4]), int(argv[5]))
    elif query == "tank":
        values = tank(shot)
    elif query == "vyrbug":
        values = vyr_bug(shot)
    else:
        sys.stderr.write("probe: unknown query %s\n" % query)
        return 2
    for k, v in values.items():
        print("%s='%s'" % (k, v))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
