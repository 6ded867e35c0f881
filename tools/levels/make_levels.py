#!/usr/bin/env python3
"""Writes the level templates of the two level tables and the tables themselves.

Each level is a short list of course pieces laid along +z, from the start at z 0 to the goal:
ground, slopes, water, gaps, walls and obstacles, and the scenery that the course's shape gives
(its edges, a line across it every ten units, posts and flags beside it, the goal's flags). The
pieces are nested templates under assets/Prefabs/Course and assets/Prefabs/Obstacles; the output
is a plain template a person can read and change, but this file is where the courses are made:
edit a course here and run

    python3 tools/levels/make_levels.py

to write assets/Levels/A/*.prefab.json, assets/Levels/B/*.prefab.json and the two tables.
`python3 tools/levels/level_report.py` (`make level-report`) then measures how the bot fares.

Sizes: a full pull carries the character some 40-45 units forward on the level, but pulls alike
range from 26 to 53 (and less facing a slope up, where the game throws higher): water and gaps
stay at 8-14 units, and the ground after each is long enough to land and stop on from anywhere
in that range. Herds run down the left lane; on their levels the start and the goal stand right,
and every obstacle keeps to the right of the lane.

Each table teaches one idea a level for its first three, then every level has obstacles or
hazards, more of them and a longer course the further on it stands.
"""

import json
import math
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets")
WIDTH = 24  # the course's width: room for a pull that drifts sideways
# Courses with a herd are wider; the animals keep to the left, the player's lane is right of
# the middle.
HERD_WIDTH = 30
HERD_FREE_LANE = 4.0
# The herd's animals come down x-5 to x+4 of the spawner, 1.5 wide; the spawner stands 6 inside
# the left edge. Anything in the way of that lane between the spawner and the start stops them
# and piles them up, and so does a rise: they run at the height they were dropped at.
HERD_LANE_RIGHT = -HERD_WIDTH / 2 + 6 + 4 + 0.75
# How far each obstacle reaches sideways from where it stands: (left, right), its motion
# included.
REACH = {
    "Barrel": (0.8, 0.8), "Crate": (1, 1), "SlidingCrate": (9, 1), "FragilePot": (0.7, 0.7),
    "GlassPane": (3, 3), "Fountain": (2.5, 2.5), "Shuttle": (1.5, 11.5),
    "ShuttleStop": (1.5, 11.5), "Spinner": (7, 7), "SpinnerStop": (7, 7),
    "StoneSpawner": (3.5, 2.5), "FanPair": (7, 7), "BisonHerd": (5, 4),
}
# Scenery: a line every MARK units, a wide one every MAJOR, a post either side every POST
# (a flag instead on the major lines), flags along the goal's run-in.
MARK, MAJOR, POST = 10, 50, 20
SIDE = 1.5  # posts and flags stand this far outside the course's edge


def r(v):
    """Rounded for a readable file."""
    return round(v, 3) if isinstance(v, float) else v


class Course:
    def __init__(self, name, comment, width=WIDTH):
        self.name = name
        self.width = width
        self.comment = comment
        self.pieces = []
        self.z = 0.0  # where the course has got to
        self.y = 0.0  # the height of its surface there
        self.count = {}
        self.goal_z = None
        self.lane = 0.0  # the x of the start and the goal: the way the player takes
        self.surface = []  # (z0, z1, y0, y1) of each piece of ground, in order
        self.climbed = False  # whether a slope has been laid yet
        self.herded = False

    def _name(self, kind):
        self.count[kind] = self.count.get(kind, 0) + 1
        return "%s%d" % (kind, self.count[kind])

    def piece(self, template, kind, position, scale=None, rotation=None, comment=None, into=None,
              overrides=None):
        p = {"template": template, "name": self._name(kind), "position": [r(v) for v in position]}
        if rotation:
            p["rotation"] = [r(v) for v in rotation]
        if scale:
            p["scale"] = [r(v) for v in scale]
        if comment:
            p["comment"] = comment
        if overrides:
            p["overrides"] = overrides
        (self.pieces if into is None else into).append(p)
        return p

    # Course pieces: each moves the course on.

    def ground(self, length, comment=None):
        self.piece("Prefabs/Course/Ground", "Ground",
                   (0, self.y - 1, self.z + length / 2), (self.width, 2, length), comment=comment)
        self.surface.append((self.z, self.z + length, self.y, self.y))
        self.z += length

    def slope(self, length, rise, comment=None):
        """Ground rising (or falling, rise < 0) by `rise` over `length` along z."""
        a = math.atan2(rise, length)
        top = (self.z + length / 2, self.y + rise / 2)
        centre = (top[0] + math.sin(a), top[1] - math.cos(a))
        self.piece("Prefabs/Course/Ground", "Slope", (0, centre[1], centre[0]),
                   (self.width, 2, math.hypot(length, rise)), (-math.degrees(a), 0, 0),
                   comment or "%d degrees over %d" % (round(math.degrees(a)), length))
        self.surface.append((self.z, self.z + length, self.y, self.y + rise))
        self.z += length
        self.y += rise
        self.climbed = True

    def water(self, length, comment=None):
        """A pool across the course: jump it or drown."""
        self.piece("Prefabs/Course/Water", "Water", (0, self.y - 3, self.z + length / 2),
                   (self.width + 8, 4, length), comment=comment)
        self.piece("Prefabs/Course/Bed", "Bed", (0, self.y - 6, self.z + length / 2),
                   (self.width + 8, 2, length))
        self.z += length

    def gap(self, length):
        """Nothing: a body that comes down here falls off the course."""
        self.z += length

    def walls(self, length, height=4, z0=None, sides=(-1, 1)):
        """Side walls along the next `length` units (they do not move the course on)."""
        z0 = self.z if z0 is None else z0
        for s in sides:
            self.piece("Prefabs/Course/Wall", "Wall",
                       (s * (self.width / 2 + 0.5), self.y + height / 2, z0 + length / 2),
                       (1, height, length))

    def obstacle(self, template, dz, x=0.0, dy=0.0, rotation=None, overrides=None):
        """An obstacle `dz` units before the course's current end (on its surface), `x` from the
        player's lane."""
        kind = template.split("/")[-1]
        x += self.lane
        if self.lane and not self.herded and kind != "BisonHerd":
            assert x - REACH[kind][0] > HERD_LANE_RIGHT, \
                "%s: %s at x %g is in the herd's way" % (self.name, kind, x)
        self.piece("Prefabs/Obstacles/" + template, kind, (x, self.y + dy, self.z - dz),
                   rotation=rotation, overrides=overrides)

    def herd(self, dz=0):
        """A herd that runs down the left lane of a wide course, from here to the start: a pull
        that drifts left from the right lane, where the start and the goal stand, meets the
        animals."""
        assert self.lane == HERD_FREE_LANE, self.name + ": a herd wants start(..., herd=True)"
        assert not self.climbed, self.name + ": the herd would run into a slope"
        self.obstacle("BisonHerd", dz, x=-self.width / 2 + 6 - self.lane)
        self.herded = True

    def goal(self, run_in=70):
        """The ground that carries the goal's bubbles and blocks, and the goal at its end."""
        self.ground(run_in + 25, comment="the goal's run-in, and room past it for a long pull")
        self.goal_z = self.z - 25
        self.pieces.append({"template": "Prefabs/Goal", "name": "Goal",
                            "position": [self.lane, r(self.y), r(self.goal_z)]})

    # Scenery: drawn only, from the shape of the course.

    def height_at(self, z):
        """The course's surface at z, and the slope there in degrees (None over water and
        gaps, where the height is that of the ground before)."""
        y = 0.0
        for z0, z1, y0, y1 in self.surface:
            if z0 <= z <= z1:
                return (y0 + (y1 - y0) * (z - z0) / (z1 - z0),
                        math.degrees(math.atan2(y1 - y0, z1 - z0)))
            if z1 < z:
                y = y1
        return y, None

    def scenery(self):
        out = []
        # Hair-thin pieces a hair above the ground: they cover it without a seam.
        lift = 0.03
        # One edge along each run of level ground, one along each slope.
        runs = []
        for z0, z1, y0, y1 in self.surface:
            if runs and y0 == y1 and runs[-1][2] == runs[-1][3] == y0 and runs[-1][1] == z0:
                runs[-1] = (runs[-1][0], z1, y0, y1)
            else:
                runs.append((z0, z1, y0, y1))
        for z0, z1, y0, y1 in runs:
            a = math.atan2(y1 - y0, z1 - z0)
            length = math.hypot(z1 - z0, y1 - y0)
            for s in (-1, 1):
                self.piece("Prefabs/Course/Edge", "Edge",
                           (s * (self.width / 2 - 0.35), (y0 + y1) / 2 + lift, (z0 + z1) / 2),
                           (0.7, 0.05, length), (-math.degrees(a), 0, 0) if y0 != y1 else None,
                           into=out)
        for z in range(MARK, int(self.goal_z) - 5, MARK):
            y, deg = self.height_at(z)
            if deg is None:
                continue
            major = z % MAJOR == 0
            self.piece("Prefabs/Course/MarkMajor" if major else "Prefabs/Course/Mark",
                       "MarkMajor" if major else "Mark", (0, y + lift, z),
                       (self.width - 1.4, 0.04, 1.4 if major else 0.45),
                       (-deg, 0, 0) if deg else None, into=out)
        flags_from = self.goal_z - 40
        for z in range(0, int(self.goal_z) + 21, POST // 2):
            y, _ = self.height_at(z)
            at_goal = z >= flags_from
            if at_goal and z % 10:
                continue
            if not at_goal and z % POST and z % MAJOR:
                continue
            for s in (-1, 1):
                x = s * (self.width / 2 + SIDE)
                # The banner points away from the course.
                turn = (0, 180, 0) if s < 0 else None
                if at_goal:
                    colour = "Materials/Goal/BlockA" if (z // 10) % 2 else "Materials/Goal/BlockB"
                    banner = {"MeshRenderer": {"fields": {"sharedMaterials": [{"asset": colour}]}}}
                    self.piece("Prefabs/Course/Flag", "GoalFlag", (x, y, z), rotation=turn,
                               into=out, overrides={"Banner": {"components": banner}})
                elif z % MAJOR == 0:
                    self.piece("Prefabs/Course/Flag", "Flag", (x, y, z), rotation=turn, into=out)
                else:
                    self.piece("Prefabs/Course/Pylon", "Pylon", (x, y, z), into=out)
        return out

    def template(self):
        assert self.goal_z is not None, self.name + " has no goal"
        objects = self.pieces + [{"name": "Scenery",
                                  "comment": "Drawn only: no piece of it collides.",
                                  "children": self.scenery()}]
        return {
            "name": self.name,
            "comment": self.comment + " Made by tools/levels/make_levels.py.",
            "components": [{"type": "Level", "fields": {
                "playerRoot": {"ref": "PlayerRoot", "component": "Transform"},
                "camRoot": {"ref": "CamRoot", "component": "Transform"},
                "camPrefab": {"asset": "Prefabs/Cam"},
                "goal": {"ref": "Objects/Goal"},
                "goalAppearDistance": r(min(1500.0, self.goal_z))}}],
            "children": [
                {"name": "PlayerRoot", "position": [self.lane, 0.5, 0]},
                {"name": "CamRoot"},
                {"name": "Objects", "children": objects},
            ],
        }


def start(name, comment, herd=False):
    c = Course(name, comment, HERD_WIDTH if herd else WIDTH)
    if herd:
        c.lane = HERD_FREE_LANE
    # Room behind the start: the first pull drags the body back.
    c.z = -20
    c.ground(40, comment="the start")
    return c


# ---- stretches of course: each lays its own ground, with what stands on it ----

def run(length):
    return lambda c: c.ground(length)


def climb(length=40, rise=8, top=40):
    def f(c):
        c.ground(20)
        c.slope(length, rise)
        c.ground(top)
    return f


def descent(length=40, drop=10, after=45):
    def f(c):
        c.ground(20)
        c.slope(length, -drop)
        c.ground(after)
    return f


def pool(length=10, before=30, after=45):
    def f(c):
        c.ground(before)
        c.water(length)
        c.ground(after)
    return f


def chasm(length=10, before=30, after=45):
    def f(c):
        c.ground(before)
        c.gap(length)
        c.ground(after)
    return f


def pots():
    def f(c):
        c.ground(40)
        c.obstacle("FragilePot", 28, x=-3)
        c.obstacle("FragilePot", 14, x=4)
    return f


def pane():
    def f(c):
        c.ground(40)
        c.obstacle("GlassPane", 20, dy=2)
    return f


def barrels(walled=False):
    def f(c):
        if walled:
            c.walls(50)
        c.ground(50)
        c.obstacle("Barrel", 32, x=-3, dy=1)
        c.obstacle("Barrel", 16, x=3, dy=1)
    return f


def crates():
    def f(c):
        c.ground(50)
        c.obstacle("Crate", 30, x=-3, dy=0.8)
        c.obstacle("Crate", 15, x=3, dy=0.8)
        c.obstacle("Crate", 15, x=-1, dy=2.4)
    return f


def sliding():
    def f(c):
        c.ground(50)
        c.obstacle("SlidingCrate", 25, x=4, dy=0.8)
    return f


def fountains(walled=False):
    def f(c):
        if walled:
            c.walls(50)
        c.ground(50)
        c.obstacle("Fountain", 30, x=-4)
        c.obstacle("Fountain", 12, x=5)
    return f


def spinner(stop=False, walled=False):
    """A bar sweeping the lane; a pink one stops at the first hit."""
    def f(c):
        if walled:
            c.walls(50)
        c.ground(50)
        c.obstacle("SpinnerStop" if stop else "Spinner", 25, x=3)
    return f


def shuttle(stop=False):
    """A block sliding across the lane; a pink one stops where it is hit."""
    def f(c):
        c.ground(50)
        c.obstacle("ShuttleStop" if stop else "Shuttle", 25, x=-5, dy=1.5)
    return f


def fan_pool(length=12, spread=5, dz=6, before=40):
    def f(c):
        # A pool that starts some thirteen units past where a pull comes to rest is the worst:
        # too far for a hop, too near for a full pull to clear it.
        c.ground(before)
        c.obstacle("FanPair", dz, overrides=None if spread == 5 else {
            "FanLeft": {"position": [-spread, 0, 0]}, "FanRight": {"position": [spread, 0, 0]}})
        c.water(length)
        c.ground(50)
    return f


def fan_gap(length=12, before=40):
    def f(c):
        c.ground(before)
        c.obstacle("FanPair", 6)
        c.gap(length)
        c.ground(50)
    return f


def stones(length=50, rise=10):
    """A climb with stones rolling down it from the top."""
    def f(c):
        c.ground(20)
        c.slope(length, rise)
        c.obstacle("StoneSpawner", 5, dy=4)
        c.ground(40)
    return f


def herd():
    """The stretch the herd comes down; it runs from here back past the start."""
    def f(c):
        c.ground(70)
        c.herd()
    return f


def level(name, comment, stretches, goal_at, herd=False):
    """A course of `stretches` after the start; plain ground before the goal's run-in makes it
    `goal_at` long at least."""
    c = start(name, comment, herd)
    for s in stretches:
        s(c)
    run_in = 70
    if c.z + run_in < goal_at:
        c.ground(goal_at - run_in - c.z)
    c.goal(run_in)
    return c


# ---- table A: the sequence at LevelVersion 6 ----

def table_a():
    def at(n):  # the least length of level n
        return 150 + 10 * (n - 1)

    return [level(*spec[:3], at(i + 1), *spec[3:]) for i, spec in enumerate([
        ("A01", "Flat and straight: learn the pull.", []),
        ("A02", "A narrow pool to jump.", [pool(10, before=25, after=35)]),
        ("A03", "A gentle climb to a plateau: the look-up camera.", [climb(40, 8)]),
        ("A04", "Pots and a pane that burst at a touch.", [pots(), pane()]),
        ("A05", "A walled lane with barrels to knock away.", [barrels(walled=True)]),
        ("A06", "Down a slope, crates at its foot: the look-down camera.",
         [descent(40, 10), crates()]),
        ("A07", "A gap: come down short of it or clear it.", [chasm(10), pots()]),
        ("A08", "A spinner sweeps the lane.", [spinner()]),
        ("A09", "A fan blows the character over a wide pool.", [fan_pool(12)]),
        ("A10", "A herd comes the other way.", [herd()], True),
        ("A11", "Fountains on a walled lane, then a pane.", [fountains(walled=True), pane()]),
        ("A12", "A shuttle across the lane, then a pool.", [shuttle(), pool(10)]),
        ("A13", "Stones roll down a climb.", [stones()]),
        ("A14", "A pink spinner stops when it is hit; then a gap.",
         [spinner(stop=True), chasm(10)]),
        ("A15", "A sliding crate and a drop.", [sliding(), descent(40, 12)]),
        ("A16", "Barrels beside a herd.", [barrels(), herd()], True),
        ("A17", "A pink shuttle, a climb, pots on top.",
         [shuttle(stop=True), climb(40, 8), pots()]),
        ("A18", "A fan over a gap, fountains after.", [fan_gap(12), fountains()]),
        ("A19", "Pool, spinner, pool.", [pool(10), spinner(), pool(12)]),
        ("A20", "A herd, then stones on the climb.", [herd(), stones()], True),
        ("A21", "Crates, a pink spinner, a gap.", [crates(), spinner(stop=True), chasm(12)]),
        ("A22", "Two shuttles and a pool.", [shuttle(), shuttle(stop=True), pool(12)]),
        ("A23", "A climb, a fan over a pool, a sliding crate.",
         [climb(40, 10), fan_pool(12), sliding()]),
        ("A24", "Pots, a pool, a herd, a drop.", [pots(), pool(12), herd(), descent(40, 10)], True),
        ("A25", "Stones, a pane, a spinner, a gap.", [stones(), pane(), spinner(), chasm(12)]),
        ("A26", "Fountains in walls, a pink shuttle, a fan over a gap.",
         [fountains(walled=True), shuttle(stop=True), fan_gap(12)]),
        ("A27", "Crates, a herd, a climb and a pool.", [crates(), herd(), climb(40, 10), pool(12)],
         True),
        ("A28", "A pink spinner, a pool, stones, a sliding crate.",
         [spinner(stop=True), pool(12), stones(), sliding()]),
        ("A29", "A gap, a shuttle, a fan over a pool, a drop and barrels.",
         [chasm(12), shuttle(), fan_pool(12), descent(40, 12), barrels()]),
        ("A30", "Everything once more: the long way home.",
         [pots(), pool(12), herd(), stones(), spinner(), chasm(12), shuttle(stop=True)], True),
    ])]


# ---- table B: the sequence at LevelVersion 13 (water and gaps early, longer courses) ----

def table_b():
    def at(n):
        return 170 + 11 * (n - 1)

    return [level(*spec[:3], at(i + 1), *spec[3:]) for i, spec in enumerate([
        ("B01", "A long flat run.", []),
        ("B02", "A pool early on.", [pool(10)]),
        ("B03", "A gap to clear.", [chasm(10)]),
        ("B04", "Crates and barrels on a long lane.", [crates(), barrels()]),
        ("B05", "A climb, barrels on top.", [climb(50, 10), barrels()]),
        ("B06", "A walled lane with a spinner.", [spinner(walled=True)]),
        ("B07", "Pots, then two pools in a row.", [pots(), pool(10), pool(12)]),
        ("B08", "A herd on the flat, then a descent.", [herd(), descent(40, 8)], True),
        ("B09", "Fans over a gap.", [fan_gap(12, before=30)]),
        ("B10", "Fountains, pots and a pane.", [fountains(), pots(), pane()]),
        ("B11", "Stones on a long climb.", [stones(60, 12)]),
        ("B12", "A shuttle, a pool, a sliding crate.", [shuttle(), pool(12), sliding()]),
        ("B13", "Pots, then up, a gap, down.", [pots(), climb(40, 8), chasm(10), descent(40, 8)]),
        ("B14", "Walls and barrels, a pool and a herd.", [barrels(walled=True), pool(12), herd()],
         True),
        ("B15", "A pink spinner and a pink shuttle: both stop when hit.",
         [spinner(stop=True), shuttle(stop=True)]),
        ("B16", "A fan over a pool, crates, a gap.", [fan_pool(12), crates(), chasm(10)]),
        ("B17", "A herd, then stones down the climb.", [herd(), stones()], True),
        ("B18", "A sliding crate, fountains, a pool.", [sliding(), fountains(), pool(12)]),
        ("B19", "A gap, a spinner, a climb.", [chasm(12), spinner(), climb(40, 10)]),
        ("B20", "A shuttle, fans over a gap, a pane.", [shuttle(), fan_gap(12), pane()]),
        ("B21", "Pots, a herd, a pool, a drop.", [pots(), herd(), pool(12), descent(40, 10)], True),
        ("B22", "Stones, a pink spinner, a gap.", [stones(), spinner(stop=True), chasm(12)]),
        ("B23", "Barrels in walls, a pink shuttle, a fan over a pool.",
         [barrels(walled=True), shuttle(stop=True), fan_pool(12)]),
        ("B24", "A climb, a sliding crate, a gap, fountains.",
         [climb(40, 10), sliding(), chasm(12), fountains()]),
        ("B25", "Crates, a pool, a herd, stones.", [crates(), pool(12), herd(), stones()], True),
        ("B26", "A spinner, a pool, a shuttle, a drop.",
         [spinner(), pool(12), shuttle(), descent(40, 12)]),
        ("B27", "Fans over a gap, stones, a pink spinner, pots.",
         [fan_gap(12), stones(), spinner(stop=True), pots()]),
        ("B28", "A pane, a herd, a climb, a fan over a pool.",
         [pane(), herd(), climb(40, 10), fan_pool(12)], True),
        ("B29", "A pink shuttle, a gap, a sliding crate, a pool, stones.",
         [shuttle(stop=True), chasm(12), sliding(), pool(12), stones()]),
        ("B30", "The gauntlet: the obstacles of the table on one long course.",
         [crates(), pool(10, before=24), herd(), spinner(), climb(40, 10), fan_gap(12),
          shuttle(stop=True), descent(30, 10)], True),
    ])]


def dump(obj, indent=0):
    """JSON with one course piece a line: easy to read and to change by hand."""
    pad = "  " * indent
    if isinstance(obj, dict) and "template" in obj:
        return json.dumps(obj)
    if isinstance(obj, dict):
        if indent >= 2 and not ("children" in obj or "components" in obj):
            return json.dumps(obj)
        items = []
        for k, v in obj.items():
            if k == "components":
                inner = ",\n".join(pad + "    " + json.dumps(c) for c in v)
                items.append('%s  "components": [\n%s\n%s  ]' % (pad, inner, pad))
            else:
                items.append('%s  %s: %s' % (pad, json.dumps(k), dump(v, indent + 1)))
        return "{\n" + ",\n".join(items) + "\n" + pad + "}"
    if isinstance(obj, list) and obj and isinstance(obj[0], dict):
        inner = ",\n".join(pad + "  " + dump(v, indent + 1) for v in obj)
        return "[\n" + inner + "\n" + pad + "]"
    return json.dumps(obj)


def write(folder, table_name, levels):
    os.makedirs(os.path.join(ROOT, "Levels", folder), exist_ok=True)
    entries = []
    for c in levels:
        path = "Levels/%s/%s" % (folder, c.name)
        with open(os.path.join(ROOT, path + ".prefab.json"), "w") as f:
            f.write(dump(c.template()) + "\n")
        entries.append({"loadPath": path, "guid": "%s-%s" % (table_name, c.name)})
    table = {"type": "LevelTable", "fields": {"_levelMetaDataList": entries}}
    lines = ",\n".join("  " + json.dumps(e) for e in entries)
    with open(os.path.join(ROOT, "LevelTables", table_name + ".asset.json"), "w") as f:
        f.write('{"type": "LevelTable", "fields": {"_levelMetaDataList": [\n%s\n]}}\n' % lines)
    assert json.loads(open(os.path.join(ROOT, "LevelTables", table_name + ".asset.json")).read()) == table


if __name__ == "__main__":
    write("A", "LevelTable6", table_a())
    write("B", "LevelTable13", table_b())
