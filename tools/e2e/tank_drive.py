#!/usr/bin/env python3
"""Plays the tank maze of the running game the way a person would: looks at
the screen, turns and drives with the arrow keys, fires with Space.

  tank_drive.py WINDOW SHOT.ppm

The maze is entered already and the tank stands on its start cell. Holding
fire all the way, it drives up column 1, right along row 1 and down into
row 2, turns along that row and waits there: the shells fly along it to the
wall at its far end and come back, and the tanks, which start in the
right-hand column and roam down column 9, cross it there and are destroyed.
The walls around that cell keep most tank shells off it. Prints shell
assignments: OUTCOME (killed, lost, stuck), BOUNCE (x of a returning shell
in two pictures), SCORE_BEFORE, SCORE, TANKS_BEFORE, TANKS_AFTER and STEPS,
a log; the picture of the kill is left in SHOT.ppm.kill.ppm.
"""
import math
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import probe  # noqa: E402

TURN_RATE = 3.4  # rad/s
FORWARD, REVERSE = 155.0, 110.0  # px/s


class Ended(Exception):
    """The maze is no longer on screen."""

    def __init__(self, screen, shot):
        super().__init__(screen)
        self.screen = screen
        self.shot = shot


class Stuck(Exception):
    pass


class Game:
    def __init__(self, window, path):
        self.window = window
        self.path = path
        self.steps = []
        self.held = set()
        self.start = time.monotonic()

    def log(self, text):
        self.steps.append("%.1f %s" % (time.monotonic() - self.start, text))

    def shot(self):
        self.shot_time = time.monotonic()
        subprocess.run(["import", "-window", self.window, "-depth", "8", "ppm:" + self.path],
                       check=True, stderr=subprocess.DEVNULL)
        return probe.Shot(self.path)

    def look(self):
        """(player, angle, shells, tanks, shot) while the maze is shown."""
        # A shell crossing the barrel can hide it for a frame.
        for _ in range(4):
            shot = self.shot()
            screen = probe.classify(shot)
            if screen != "tanks":
                raise Ended(screen, shot)
            player, angle, shells, tanks = probe.tank_view(shot)
            if player is not None and angle is not None:
                return player, angle, shells, tanks, shot
        raise Stuck("no player tank on screen")

    def down(self, key):
        subprocess.run(["xdotool", "keydown", key], check=True)
        self.held.add(key)

    def up(self, key):
        subprocess.run(["xdotool", "keyup", key], check=True)
        self.held.discard(key)

    def hold(self, key, seconds):
        self.down(key)
        time.sleep(max(seconds, 0.004))
        self.up(key)

    def tap(self, key):
        """Down and up again at once: seen held for a frame or so."""
        subprocess.run(["xdotool", "keydown", key, "sleep", "0.001", "keyup", key], check=True)

    def release_all(self):
        for key in list(self.held):
            self.up(key)


def wrap(a):
    return (a + math.pi) % (2 * math.pi) - math.pi


def turn_to(game, heading, tolerance=0.035):
    for _ in range(12):
        _, angle, _, _, _ = game.look()
        err = wrap(heading - angle)
        if abs(err) < tolerance:
            return
        game.log("turn %.2f" % err)
        # Right turns clockwise on screen, towards growing angles. A press is
        # seen for at least one frame, so small corrections are one short tap.
        key = "Right" if err > 0 else "Left"
        if abs(err) < 0.12:
            game.tap(key)
        else:
            game.hold(key, abs(err) / TURN_RATE - 0.012)
    raise Stuck("could not turn to %.2f" % heading)


def drive_to(game, axis, target):
    """Drives along one axis to `target` with the barrel already along it."""
    for _ in range(12):
        player, angle, _, _, _ = game.look()
        pos = player[0] if axis == "x" else player[1]
        along = math.cos(angle) if axis == "x" else math.sin(angle)
        ahead = (target - pos) * (1 if along > 0 else -1)
        if abs(ahead) < 5:
            return player
        game.log("drive %.0f" % ahead)
        if ahead > 0:
            game.hold("Up", ahead / FORWARD)
        else:
            game.hold("Down", -ahead / REVERSE)
    raise Stuck("could not reach %s %d" % (axis, target))


HEADINGS = {"+x": 0.0, "-x": math.pi, "+y": math.pi / 2, "-y": -math.pi / 2}


def leg(game, direction, target):
    turn_to(game, HEADINGS[direction])
    drive_to(game, direction[1], target)
    game.log("%s to %d" % (direction, target))


def score_of(shot):
    digits = probe.read_digits(shot, 36, 18, 15, probe.SCORE_TEXT, 7)
    return int(digits) if digits.isdigit() else -1


SHELL_SPEED = 420.0  # px/s
CAMP_SECONDS = 20


def returning(before, after, seconds, row_y):
    """Shells of the player's row in `after` that have come back: `seconds`
    earlier one stood where a shell flying left would have been, and none
    where a shell flying right would have. Every shell is fired to the right."""
    step = SHELL_SPEED * seconds
    back = []
    for x, y in after:
        if abs(y - row_y) > 20:
            continue
        was_left = any(abs(bx - (x - step)) < 15 and abs(by - y) < 20 for bx, by in before)
        was_right = any(abs(bx - (x + step)) < 15 and abs(by - y) < 20 for bx, by in before)
        if was_right and not was_left:
            back.append((round(x + step), round(x)))
    return back


def camp(game, score_before, row_y, seconds):
    """Fire is held along the row: waits until a tank that crosses it is
    destroyed, and watches for shells coming back off the wall at its end.
    Returns the score, the tank counts before and after, and the first
    returning shell seen as (x before, x after)."""
    _, _, shells, tanks_before, _ = game.look()
    then = game.shot_time
    bounce = None
    start = then
    while time.monotonic() - start < seconds:
        _, _, now_shells, tanks, shot = game.look()
        now = game.shot_time
        if bounce is None:
            back = returning(shells, now_shells, now - then, row_y)
            if back:
                bounce = back[0]
                game.log("shell coming back: x %d then %d" % bounce)
        shells, then = now_shells, now
        score = score_of(shot)
        if score > score_before:
            shutil.copy(game.path, game.path + ".kill.ppm")
            return score, len(tanks_before), len(tanks), bounce
    raise Stuck("no tank crossed row 2 in %d s" % seconds)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    game = Game(argv[1], argv[2])
    out = {"OUTCOME": "stuck", "BOUNCE": ""}
    try:
        _, _, _, _, shot = game.look()
        score_before = score_of(shot)
        game.down("space")
        leg(game, "-y", 193)  # up column 1 to row 1
        leg(game, "+x", 400)  # right along row 1 to column 5
        leg(game, "+y", 245)  # down into row 2
        turn_to(game, 0.0)
        player, _, _, _, _ = game.look()
        game.log("in row 2 at %g,%g" % player)
        score, before, after, bounce = camp(game, score_before, player[1], CAMP_SECONDS)
        out.update(OUTCOME="killed", SCORE_BEFORE=score_before, SCORE=score,
                   TANKS_BEFORE=before, TANKS_AFTER=after)
        if bounce:
            out["BOUNCE"] = "%d %d" % bounce
        else:
            # The tank fell to one of the first shells: wait for one to come back.
            start = time.monotonic()
            _, _, shells, _, _ = game.look()
            then = game.shot_time
            while not out["BOUNCE"] and time.monotonic() - start < 3:
                _, _, now_shells, _, _ = game.look()
                now = game.shot_time
                back = returning(shells, now_shells, now - then, player[1])
                if back:
                    out["BOUNCE"] = "%d %d" % back[0]
                shells, then = now_shells, now
    except Ended as e:
        out["OUTCOME"] = "lost" if e.screen == "stageclear" else "left:" + e.screen
    except Stuck as e:
        game.log(str(e))
    finally:
        game.release_all()
    out["STEPS"] = "; ".join(game.steps)
    for k, v in out.items():
        print("%s='%s'" % (k, v))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
