#!/usr/bin/env python3
"""Writes the level templates of the two level tables and the tables themselves.

Each level is a short list of course pieces laid along +z, from the start at z 0 to the goal:
ground, slopes, water, gaps, walls and obstacles. The pieces are nested templates under
assets/Prefabs/Course and assets/Prefabs/Obstacles; the output is a plain template a person can
read and change, but this file is where the courses are made: edit a course here and run

    python3 tools/levels/make_levels.py

to write assets/Levels/A/*.prefab.json, assets/Levels/B/*.prefab.json and the two tables.

Sizes: a full pull carries the character some 45 units forward on the level, but pulls alike
range from 26 to 53 (and less facing a slope up, where the game throws higher): water and gaps
stay at 8-14 units, and the ground after each is long enough to land and stop on from anywhere
in that range. Herds run down the left lane; on their levels the start and the goal stand right.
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

    def _name(self, kind):
        self.count[kind] = self.count.get(kind, 0) + 1
        return "%s%d" % (kind, self.count[kind])

    def piece(self, template, kind, position, scale=None, rotation=None, comment=None):
        p = {"template": template, "name": self._name(kind), "position": [r(v) for v in position]}
        if rotation:
            p["rotation"] = [r(v) for v in rotation]
        if scale:
            p["scale"] = [r(v) for v in scale]
        if comment:
            p["comment"] = comment
        self.pieces.append(p)
        return p

    # Course pieces: each moves the course on.

    def ground(self, length, comment=None):
        self.piece("Prefabs/Course/Ground", "Ground",
                   (0, self.y - 1, self.z + length / 2), (self.width, 2, length), comment=comment)
        self.z += length

    def slope(self, length, rise, comment=None):
        """Ground rising (or falling, rise < 0) by `rise` over `length` along z."""
        a = math.atan2(rise, length)
        top = (self.z + length / 2, self.y + rise / 2)
        centre = (top[0] + math.sin(a), top[1] - math.cos(a))
        self.piece("Prefabs/Course/Ground", "Slope", (0, centre[1], centre[0]),
                   (self.width, 2, math.hypot(length, rise)), (-math.degrees(a), 0, 0),
                   comment or "%d degrees over %d" % (round(math.degrees(a)), length))
        self.z += length
        self.y += rise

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

    def obstacle(self, template, dz, x=0.0, dy=0.0, rotation=None):
        """An obstacle `dz` units before the course's current end (on its surface)."""
        kind = template.split("/")[-1]
        self.piece("Prefabs/Obstacles/" + template, kind, (x, self.y + dy, self.z - dz), rotation=rotation)

    def herd(self, dz=0):
        """A herd that runs down the left lane of a wide course, the length of it: a pull that
        drifts left from the right lane, where the start and the goal stand, meets the animals."""
        assert self.lane == HERD_FREE_LANE, self.name + ": a herd wants start(..., herd=True)"
        # The animals come down x-5 to x+4 of the spawner: the leftmost a unit inside the edge.
        self.obstacle("BisonHerd", dz, x=-self.width / 2 + 6)

    def goal(self, run_in=70):
        """The ground that carries the goal's bubbles and blocks, and the goal at its end."""
        self.ground(run_in + 25, comment="the goal's run-in, and room past it for a long pull")
        self.goal_z = self.z - 25
        self.pieces.append({"template": "Prefabs/Goal", "name": "Goal",
                            "position": [self.lane, r(self.y), r(self.goal_z)]})

    def template(self):
        assert self.goal_z is not None, self.name + " has no goal"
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
                {"name": "Objects", "children": self.pieces},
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


# ---- table A: the sequence at LevelVersion 6 ----

def table_a():
    levels = []

    c = start("A01", "Flat and straight: learn the pull.")
    c.ground(60)
    c.goal()
    levels.append(c)

    c = start("A02", "Flat, with pots and a pane that burst.")
    c.ground(30)
    c.obstacle("FragilePot", 20, x=-3)
    c.obstacle("FragilePot", 10, x=4)
    c.ground(40)
    c.obstacle("GlassPane", 20, dy=2)
    c.goal()
    levels.append(c)

    c = start("A03", "A gentle climb to a plateau: the look-up camera.")
    c.ground(20)
    c.slope(40, 8)
    c.ground(50)
    c.goal()
    levels.append(c)

    c = start("A04", "A narrow pool to jump.")
    c.ground(30)
    c.water(10, comment="a short hop for a full pull")
    c.ground(50)
    c.goal()
    levels.append(c)

    c = start("A05", "A walled lane with barrels to knock away.")
    c.walls(110)
    c.ground(50)
    c.obstacle("Barrel", 30, x=-3, dy=1)
    c.obstacle("Barrel", 15, x=3, dy=1)
    c.ground(60)
    c.obstacle("Crate", 30, x=0, dy=0.8)
    c.goal()
    levels.append(c)

    c = start("A06", "Down a slope: the look-down camera.")
    c.ground(20)
    c.slope(40, -10)
    c.ground(50)
    c.goal()
    levels.append(c)

    c = start("A07", "A gap: come down short of it or clear it.")
    c.ground(40)
    c.gap(10)
    c.ground(60)
    c.goal()
    levels.append(c)

    c = start("A08", "A fan blows the character over a wide pool.")
    # The pool starts a few units past where the first full pull comes to rest.
    c.ground(34)
    c.obstacle("FanPair", 6)
    c.water(12)
    c.ground(50)
    c.goal()
    levels.append(c)

    c = start("A09", "A herd comes the other way.", herd=True)
    c.ground(80)
    c.herd()
    c.ground(30)
    c.goal()
    levels.append(c)

    c = start("A10", "Stones roll down a climb.")
    c.ground(20)
    c.slope(50, 10)
    c.obstacle("StoneSpawner", 5, dy=4)
    c.ground(40)
    c.goal()
    levels.append(c)

    c = start("A11", "A spinner under the first flight, a pool, a shuttle.")
    c.ground(40)
    c.obstacle("Spinner", 32, x=3)
    c.water(12)
    c.ground(40)
    c.obstacle("Shuttle", 20, x=-4, dy=1.5)
    c.goal()
    levels.append(c)

    c = start("A12", "Fountains and panes on a walled lane.")
    c.walls(100)
    c.ground(50)
    c.obstacle("Fountain", 30, x=-5)
    c.obstacle("GlassPane", 15, dy=2)
    c.ground(50)
    c.obstacle("Fountain", 25, x=5)
    c.goal()
    levels.append(c)

    c = start("A13", "Climb, then a pool, then a herd.", herd=True)
    c.ground(20)
    c.slope(40, 8)
    c.ground(30)
    c.water(12)
    c.ground(60)
    c.herd()
    c.goal()
    levels.append(c)

    c = start("A14", "A gap, a fan, a drop and crates.")
    c.ground(40)
    c.gap(10)
    c.ground(30)
    c.obstacle("FanPair", 6)
    c.slope(40, -12)
    c.ground(40)
    c.obstacle("SlidingCrate", 20, dy=0.8)
    c.goal()
    levels.append(c)

    c = start("A15", "Everything once more: the long way home.", herd=True)
    c.ground(30)
    c.obstacle("FragilePot", 10, x=-4)
    c.water(12)
    c.ground(45)
    c.slope(40, 8)
    c.obstacle("StoneSpawner", 0, dy=4)  # at the top: the stones roll down at the climber
    c.walls(40)
    c.ground(40)
    c.obstacle("Barrel", 20, x=3, dy=1)
    c.gap(10)
    c.ground(40)
    c.herd()
    c.goal()
    levels.append(c)
    return levels


# ---- table B: the sequence at LevelVersion 13 (water and gaps early, longer courses) ----

def table_b():
    levels = []

    c = start("B01", "A long flat run.")
    c.ground(90)
    c.goal()
    levels.append(c)

    c = start("B02", "A pool early on.")
    c.ground(30)
    c.water(10)
    c.ground(60)
    c.goal()
    levels.append(c)

    c = start("B03", "Crates on a long lane.")
    c.ground(40)
    c.obstacle("Crate", 20, x=-3, dy=0.8)
    c.obstacle("Crate", 10, x=3, dy=0.8)
    c.ground(50)
    c.obstacle("Barrel", 25, dy=1)
    c.goal()
    levels.append(c)

    c = start("B04", "Two gaps.")
    c.ground(40)
    c.gap(8)
    c.ground(40)
    c.gap(10)
    c.ground(40)
    c.goal()
    levels.append(c)

    c = start("B05", "A steep climb.")
    c.ground(20)
    c.slope(40, 14)
    c.ground(50)
    c.goal()
    levels.append(c)

    c = start("B06", "A walled lane with a spinner.")
    c.walls(100)
    c.ground(50)
    c.obstacle("Spinner", 40, x=-3)
    c.ground(50)
    c.goal()
    levels.append(c)

    c = start("B07", "Two pools in a row.")
    c.ground(30)
    c.water(10)
    c.ground(45)
    c.water(12)
    c.ground(40)
    c.goal()
    levels.append(c)

    c = start("B08", "A herd on a descent.", herd=True)
    c.ground(20)
    c.slope(40, -8)
    c.ground(70)
    c.herd()
    c.goal()
    levels.append(c)

    c = start("B09", "Fans over a gap.")
    c.ground(40)
    c.obstacle("FanPair", 6)
    c.gap(12)
    c.ground(50)
    c.goal()
    levels.append(c)

    c = start("B10", "Fountains, pots and a pane.")
    c.ground(40)
    c.obstacle("Fountain", 20, x=4)
    c.obstacle("FragilePot", 10, x=-4)
    c.ground(50)
    c.obstacle("GlassPane", 25, dy=2)
    c.goal()
    levels.append(c)

    c = start("B11", "Stones on a long climb.")
    c.ground(20)
    c.slope(60, 12)
    c.obstacle("StoneSpawner", 5, dy=4)
    c.ground(40)
    c.goal()
    levels.append(c)

    c = start("B12", "Shuttles over a pool.")
    c.ground(40)
    c.obstacle("Shuttle", 15, x=4, dy=1.5)
    c.water(12)
    c.ground(50)
    c.obstacle("SlidingCrate", 25, dy=0.8)
    c.goal()
    levels.append(c)

    c = start("B13", "Up, a gap, down.")
    c.ground(20)
    c.slope(40, 8)
    c.ground(30)
    c.gap(10)
    c.ground(30)
    c.slope(40, -8)
    c.ground(40)
    c.goal()
    levels.append(c)

    c = start("B14", "Walls, a pool and a herd.", herd=True)
    c.walls(60)
    c.ground(60)
    c.water(12)
    c.ground(60)
    c.herd()
    c.goal()
    levels.append(c)

    c = start("B15", "The gauntlet: the obstacles of the table on one long course.", herd=True)
    c.ground(30)
    c.obstacle("Crate", 10, x=3, dy=0.8)
    c.water(10)
    c.ground(40)
    c.obstacle("Spinner", 20, x=-3)
    c.slope(40, 10)
    c.ground(45)
    c.obstacle("FanPair", 15)
    c.ground(40)
    c.obstacle("Fountain", 20, x=5)
    c.obstacle("Shuttle", 10, x=-4, dy=1.5)
    c.slope(30, -10)
    c.ground(40)
    c.obstacle("StoneSpawner", 5, dy=4)
    c.obstacle("GlassPane", 25, dy=2)
    c.ground(30)
    c.herd()
    c.goal()
    levels.append(c)
    return levels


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
