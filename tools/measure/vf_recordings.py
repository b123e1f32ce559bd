#!/usr/bin/env python3
"""Recordings of the virtual frame `large` with known fingers, and the extraction measured on them.

  tools/measure/vf_recordings.py record DIR [--seed S] [--ostrel PATH] [--keep]
  tools/measure/vf_recordings.py measure DIR [--measure PATH]

`record` writes a finger script for each scene set, has `ostrel simulate record` play it on the
virtual frame and record its raw scan output, and writes the fingers' true places per frame next
to each recording. Scene sets: one finger, then 2 to 5 fingers at least 30 mm apart, put down at
once, held for 5 frames and lifted for 5 (truth split into each scene's first frame and the later
ones); and one finger moving in straight strokes at 1 to 8 mm per frame. Every finger is 10 mm
and stays at least 40 mm inside the borders. The recordings do not depend on the extraction, so
every build of it can be measured on the same files.

`measure` runs `ostrel-measure-extraction --recording` on each of them.
"""
import argparse, json, math, os, random, subprocess, sys

PITCH, BORDER, XLAMPS, YLAMPS = 8.5, 10.0, 200, 120
LEFT, TOP = BORDER, BORDER
RIGHT, BOTTOM = BORDER + (XLAMPS - 1) * PITCH, BORDER + (YLAMPS - 1) * PITCH
INSIDE, APART, DIAMETER = 40.0, 30.0, 10
HOLD, GAP, STROKE = 5, 5, 60
SETS = [("one", 1, 1000), ("k2", 2, 600), ("k3", 3, 600), ("k4", 4, 600), ("k5", 5, 600),
        ("moving", 0, 250)]


def place(rng):
    return (rng.uniform(LEFT + INSIDE, RIGHT - INSIDE), rng.uniform(TOP + INSIDE, BOTTOM - INSIDE))


def scene(rng, k):
    while True:
        f = []
        for _ in range(1000):
            if len(f) == k:
                break
            p = place(rng)
            if all(math.hypot(p[0] - q[0], p[1] - q[1]) >= APART for q in f):
                f.append(p)
        if len(f) == k:
            return f


def point(t, x, y):
    return {"t_ms": t, "x_mm": round(x, 3), "y_mm": round(y, 3)}


# Frame k of a recording is the scan at about (k - 1) * 10 ms of the script; a finger lands 5 ms
# before the first scan meant to see it, so a late start of the script by up to 5 ms changes
# nothing, and a larger one is found by `align`.
def still(k, scenes, rng):
    fingers, first, later, frame = [], [], [], 2
    for _ in range(scenes):
        f = scene(rng, k)
        t0 = (frame - 1) * 10 - 5
        for x, y in f:
            fingers.append({"diameter_mm": DIAMETER,
                            "path": [point(t0, x, y), point(t0 + 5 + (HOLD - 1) * 10, x, y)]})
        first.append((frame, f))
        later += [(frame + i, f) for i in range(1, HOLD)]
        frame += HOLD + GAP
    return fingers, {"first": first, "later": later}, frame


def moving(strokes, rng):
    fingers, truth, frame = [], [], 2
    for _ in range(strokes):
        x, y = place(rng)
        a = rng.uniform(0, 2 * math.pi)
        v = rng.uniform(1.0, 8.0)
        dx, dy = v * math.cos(a), v * math.sin(a)
        n = 1
        while n < STROKE and LEFT + INSIDE < x + dx * n < RIGHT - INSIDE and \
                TOP + INSIDE < y + dy * n < BOTTOM - INSIDE:
            n += 1
        t0 = (frame - 1) * 10 - 5
        # At (x, y) on the first scan, 5 ms after landing; v mm per 10 ms from there.
        fingers.append({"diameter_mm": DIAMETER,
                        "path": [point(t0, x - dx / 2, y - dy / 2),
                                 point(t0 + 5 + (n - 1) * 10, x + dx * (n - 1), y + dy * (n - 1))]})
        truth += [(frame + i, [(x + dx * i, y + dy * i)]) for i in range(n)]
        frame += n + GAP
    return fingers, {"truth": truth}, frame


def record(args):
    os.makedirs(args.dir, exist_ok=True)
    for name, k, count in SETS:
        rng = random.Random("%d-%s" % (args.seed, name))
        fingers, truths, frames = moving(count, rng) if k == 0 else still(k, count, rng)
        base = os.path.join(args.dir, name)
        with open(base + ".json", "w") as f:
            json.dump({"fingers": fingers}, f)
        if not (args.keep and os.path.exists(base + ".dat")):
            subprocess.run([args.ostrel, "--frame", "virtual:large", "simulate", "record",
                           base + ".dat", "--frames", str(frames), "--fingers", base + ".json",
                           "--overwrite"], check=True)
        # Frame k of the recording is not always the script's frame k: the script starts with
        # the first recorded frame, give or take one, and scans the recorder could not take in
        # time (a loaded machine) are missing. Each true frame is found in the recording by its
        # fingers: the frame's own touch reports give their places to 0.01 mm. A scene's first
        # frame must also follow a frame with no blocked beams. Frames not found are left out.
        seen = replay(args.ostrel, base + ".dat")
        shift, kept, dropped = 0, 0, 0
        out = {part: [] for part in truths}
        for part, fr, pts in sorted(((p, fr, f) for p, rows in truths.items() for fr, f in rows),
                                    key=lambda r: r[1]):
            for d in sorted(range(shift - 40, shift + 4), key=lambda d: abs(d - shift)):
                if shows(seen, fr + d, pts) and (part != "first" or not blocked(seen, fr + d - 1)):
                    shift = d
                    out[part].append((fr + d, pts))
                    kept += 1
                    break
            else:
                dropped += 1
        print("%s: %d frames, %d true frames found in the recording, %d not"
              % (name, frames, kept, dropped))
        for part, rows in out.items():
            with open("%s.%s" % (base, part), "w") as f:
                for fr, pts in sorted(rows):
                    f.write(str(fr) + "".join(" %.3f %.3f" % p for p in pts) + "\n")


def replay(ostrel, rec):
    out = subprocess.run([ostrel, "--frame", "virtual:large", "simulate", "replay", rec, "--json"],
                         check=True, capture_output=True, text=True).stdout
    return {o["frame"]: o for o in map(json.loads, out.splitlines())}


def blocked(seen, fr):
    return fr in seen and sum(seen[fr]["blocked"]) > 0


def shows(seen, fr, pts):
    if not blocked(seen, fr):
        return False
    reported = seen[fr]["reported"]
    return len(reported) == len(pts) and all(
        any(math.hypot(x - rx, y - ry) < 0.05 for rx, ry in reported) for x, y in pts)


def measure(args):
    for name, k, _ in SETS:
        parts = ["truth"] if k == 0 else ["first", "later"]
        for part in parts:
            base = os.path.join(args.dir, name)
            out = subprocess.run([args.measure, "--recording", base + ".dat", "--truth",
                                  "%s.%s" % (base, part)], check=True, capture_output=True,
                                 text=True).stdout.strip()
            print("%-7s %-6s %s" % (name, part, out.replace("recording", "", 1).strip()))


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = p.add_subparsers(dest="what", required=True)
    r = sub.add_parser("record")
    r.add_argument("dir")
    r.add_argument("--seed", type=int, default=11)
    r.add_argument("--ostrel", default="build/bench/ostrel")
    r.add_argument("--keep", action="store_true", help="keep recordings already there")
    m = sub.add_parser("measure")
    m.add_argument("dir")
    m.add_argument("--measure", default="build/bench/ostrel-measure-extraction")
    args = p.parse_args()
    record(args) if args.what == "record" else measure(args)


if __name__ == "__main__":
    sys.exit(main())
