#!/usr/bin/env python3
"""Plays every level of both level tables with the bot, headless, over several seeds, and writes
how it fared: a table per level (completion rate, pulls and game seconds to complete, median and
worst, fails by kind) and a plot of the curve per table.

    python3 tools/levels/level_report.py [--program build/release/app/wobbelman]
        [--seeds 1 2 3 4 5 6 7 8] [--jobs 4] [--out build/level-report]

(`make level-report` builds the optimised program and runs this.) Each run starts the program
on a fresh data folder whose preferences select the table (the A/B group `Level_6` or
`Level_13`, automatic pulls off) and the level, and ends when the level is completed or has
failed three times. Writes report.md, report.json and curve-<table>.svg (and .png where
ImageMagick's `convert` is at hand) into the output folder, and prints the table.
"""

import argparse
import concurrent.futures
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
TABLES = {6: "LevelTable6", 13: "LevelTable13"}
TRIES = 3
DT = 0.02
# Game seconds one run may take at most: three long tries, the celebrations and ads between.
RUN_SECONDS = 900

TRY_LINE = re.compile(r"Autopilot: try over, (completed|failed) after ([0-9.]+) s and (\d+) launches")


def table_entries(version):
    path = os.path.join(REPO, "assets", "LevelTables", TABLES[version] + ".asset.json")
    with open(path) as f:
        return [e["loadPath"] for e in json.load(f)["fields"]["_levelMetaDataList"]]


def write_prefs(folder, version, index):
    record = {"testGroupAssigned": True, "testGroupValues": [
        "", "MoveTutorial_0", "Skin_0", "AutomaticPull_0", "Level_%d" % version,
        "LevelStreach_0"]}
    with open(os.path.join(folder, "prefs.json"), "w") as f:
        json.dump({"Drumo.HyperCasual.SystemService.SaveData": json.dumps(record),
                   "levelIndex": index}, f)


def play(program, version, index, seed):
    """One level, one seed: the tries until the first completion or the third fail."""
    folder = tempfile.mkdtemp(prefix="wm-level-report-")
    try:
        write_prefs(folder, version, index)
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
        cmd = [program, "--headless", "--autoplay", "--fixed-dt", str(DT), "--seed", str(seed),
               "--seconds", str(RUN_SECONDS), "--data-dir", folder]
        proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                env=env)
        # The HUD counts from the stored index: the level played is "level index+1".
        number = index + 1
        fail_line = re.compile(r"^level %d fail (\w+)" % number)
        tries, fails = [], []
        for line in proc.stdout:
            m = TRY_LINE.search(line)
            if m:
                tries.append((m.group(1) == "completed", float(m.group(2)), int(m.group(3))))
            m = fail_line.match(line)
            if m:
                fails.append("Reset" if m.group(1) == "Alive" else m.group(1))
            # A fail's line and the bot's line for its try come in either order: wait for both.
            if (tries and tries[-1][0]) or (len(tries) >= TRIES and len(fails) >= TRIES):
                break
        proc.kill()
        proc.wait()
        completed = any(t[0] for t in tries)
        return {"table": version, "index": index, "seed": seed, "completed": completed,
                "tries": len(tries), "pulls": sum(t[2] for t in tries),
                "seconds": round(sum(t[1] for t in tries), 2), "fails": fails}
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def summarise(runs, version, entries):
    rows = []
    for index, path in enumerate(entries):
        rs = [r for r in runs if r["table"] == version and r["index"] == index]
        done = [r for r in rs if r["completed"]]
        fails = {}
        for r in rs:
            for k in r["fails"]:
                fails[k] = fails.get(k, 0) + 1
        pulls = [r["pulls"] for r in done]
        secs = [r["seconds"] for r in done]
        rows.append({
            "level": index + 1, "path": path, "runs": len(rs), "completed": len(done),
            "rate": len(done) / len(rs) if rs else 0,
            "pulls_median": statistics.median(pulls) if pulls else None,
            "pulls_worst": max(pulls) if pulls else None,
            "seconds_median": statistics.median(secs) if secs else None,
            "seconds_worst": max(secs) if secs else None,
            "fails": fails,
            "fail_rate": sum(fails.values()) / max(1, sum(r["tries"] for r in rs)),
        })
    return rows


def goals(rows):
    """What the curve is meant to meet, level by level: the levels that miss it, by rule."""
    misses = {"not completed in every seed": [], "one pull after level 3": [],
              "harder than the three after it by more than half again": []}
    for i, row in enumerate(rows):
        if row["completed"] < row["runs"]:
            misses["not completed in every seed"].append(row["level"])
        if row["level"] > 3 and row["pulls_median"] is not None and row["pulls_median"] <= 1:
            misses["one pull after level 3"].append(row["level"])
        after = [r["pulls_median"] for r in rows[i + 1:i + 4] if r["pulls_median"] is not None]
        if row["pulls_median"] is not None and len(after) == 3 and \
                row["pulls_median"] > 1.5 * statistics.mean(after):
            misses["harder than the three after it by more than half again"].append(row["level"])
    return misses


def fmt(v):
    return "-" if v is None else ("%g" % v)


def markdown(version, rows, misses, seeds):
    out = ["## Table %d (%s), %d seeds (%s)" % (version, TABLES[version], len(seeds),
                                                ", ".join(map(str, seeds))), "",
           "| level | course | completed | pulls median | pulls worst | seconds median | "
           "seconds worst | fails: drowned | fallen | reset |",
           "|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for row in rows:
        f = row["fails"]
        out.append("| %d | %s | %d/%d | %s | %s | %s | %s | %d | %d | %d |" % (
            row["level"], row["path"].split("/")[-1], row["completed"], row["runs"],
            fmt(row["pulls_median"]), fmt(row["pulls_worst"]), fmt(row["seconds_median"]),
            fmt(row["seconds_worst"]), f.get("Drowned", 0), f.get("Fallen", 0),
            f.get("Reset", 0)))
    out.append("")
    for rule, levels in misses.items():
        out.append("- %s: %s" % (rule, ", ".join(map(str, levels)) if levels else "none"))
    out.append("")
    return "\n".join(out)


def svg_plot(version, rows):
    """Pulls to complete (median, and worst as a bar) and the fail rate per try, by level."""
    w, h, left, right, top, bottom = 900, 420, 60, 60, 40, 50
    n = len(rows)
    pw, ph = w - left - right, h - top - bottom
    top_pulls = max([r["pulls_worst"] or 0 for r in rows] + [10])
    top_pulls = int((top_pulls + 4) // 5 * 5)

    def x(i):
        return left + pw * (i + 0.5) / n

    def yp(v):
        return top + ph * (1 - v / top_pulls)

    def yf(v):
        return top + ph * (1 - v)

    s = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
         'font-family="sans-serif" font-size="12">' % (w, h),
         '<rect width="100%" height="100%" fill="white"/>',
         '<text x="%d" y="22" font-size="15">Table %d: pulls to complete (median, worst) and '
         'fail rate by level</text>' % (left, version)]
    for k in range(0, top_pulls + 1, 5):
        s.append('<line x1="%d" y1="%.1f" x2="%d" y2="%.1f" stroke="#ddd"/>' % (left, yp(k), w - right, yp(k)))
        s.append('<text x="%d" y="%.1f" text-anchor="end">%d</text>' % (left - 6, yp(k) + 4, k))
    for k in range(0, 11, 2):
        s.append('<text x="%d" y="%.1f">%d%%</text>' % (w - right + 6, yf(k / 10) + 4, k * 10))
    for i, r in enumerate(rows):
        s.append('<text x="%.1f" y="%d" text-anchor="middle">%d</text>' % (x(i), h - bottom + 16, r["level"]))
        if r["pulls_worst"] is not None:
            s.append('<line x1="%.1f" y1="%.1f" x2="%.1f" y2="%.1f" stroke="#9ab" stroke-width="6"/>' % (
                x(i), yp(r["pulls_median"]), x(i), yp(r["pulls_worst"])))
    # Segments rather than polylines: ImageMagick's own SVG reader closes a polyline.
    def curve(points, style):
        for (x0, y0), (x1, y1) in zip(points, points[1:]):
            s.append('<line x1="%.1f" y1="%.1f" x2="%.1f" y2="%.1f" %s/>' % (x0, y0, x1, y1, style))
        for px, py in points:
            s.append('<circle cx="%.1f" cy="%.1f" r="3" %s/>' % (px, py, style))

    curve([(x(i), yp(r["pulls_median"])) for i, r in enumerate(rows)
           if r["pulls_median"] is not None], 'stroke="#1565c0" fill="#1565c0" stroke-width="2.5"')
    curve([(x(i), yf(r["fail_rate"])) for i, r in enumerate(rows)],
          'stroke="#d84315" fill="#d84315" stroke-width="1.5"')
    s.append('<text x="%d" y="%d" text-anchor="middle">level</text>' % (left + pw / 2, h - 12))
    s.append('<text x="%d" y="%d" fill="#1565c0">pulls (median; bar to worst)</text>' % (left + 10, top + 14))
    s.append('<text x="%d" y="%d" fill="#d84315">fail rate per try (right axis)</text>' % (left + 10, top + 30))
    s.append("</svg>")
    return "\n".join(s)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--program", default=os.path.join(REPO, "build", "release", "app", "wobbelman"))
    ap.add_argument("--seeds", type=int, nargs="+", default=[1, 2, 3, 4, 5, 6, 7, 8])
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--tables", type=int, nargs="+", default=sorted(TABLES))
    ap.add_argument("--levels", type=int, nargs="+", help="level numbers (1-based); default all")
    ap.add_argument("--out", default=os.path.join(REPO, "build", "level-report"))
    args = ap.parse_args()
    if not os.access(args.program, os.X_OK):
        sys.exit("level_report: no program at %s (cmake --build --preset release --target wobbelman)"
                 % args.program)
    os.makedirs(args.out, exist_ok=True)
    entries = {v: table_entries(v) for v in args.tables}
    jobs = [(v, i, s) for v in args.tables for i in range(len(entries[v]))
            if not args.levels or i + 1 in args.levels for s in args.seeds]
    runs = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = [pool.submit(play, args.program, *j) for j in jobs]
        for k, fut in enumerate(concurrent.futures.as_completed(futures)):
            r = fut.result()
            runs.append(r)
            print("[%d/%d] table %d level %d seed %d: %s in %d tries, %d pulls, %.1f s" % (
                k + 1, len(jobs), r["table"], r["index"] + 1, r["seed"],
                "completed" if r["completed"] else "NOT completed", r["tries"], r["pulls"],
                r["seconds"]), file=sys.stderr)
    report, data = [], {"seeds": args.seeds, "tables": {}}
    for v in args.tables:
        rows = summarise(runs, v, entries[v])
        if args.levels:
            rows = [r for r in rows if r["level"] in args.levels]
        misses = goals(rows)
        data["tables"][v] = {"levels": rows, "misses": misses}
        report.append(markdown(v, rows, misses, args.seeds))
        svg = os.path.join(args.out, "curve-%d.svg" % v)
        with open(svg, "w") as f:
            f.write(svg_plot(v, rows))
        if shutil.which("convert"):
            subprocess.run(["convert", svg, svg[:-4] + ".png"], check=False)
    with open(os.path.join(args.out, "report.md"), "w") as f:
        f.write("# Level report\n\n" + "\n".join(report))
    with open(os.path.join(args.out, "report.json"), "w") as f:
        json.dump(data, f, indent=1)
    print("\n".join(report))
    print("written to %s" % args.out)


if __name__ == "__main__":
    main()
