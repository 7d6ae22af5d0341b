#!/usr/bin/env python3
"""Writes the CMYK reference side files euro.lab, swop.lab and toyo.lab.

Each file holds 6561 records of three bytes (L x 255 / 100, a + 128, b + 128) for the
9 x 9 x 9 x 9 grid of ink levels 0, 12.5, ..., 100 percent, grid index
K x 729 + C x 81 + M x 9 + Y, stored from the last index (all inks full) down to 0 (paper),
19683 bytes with no header.

The colours come from three written-down synthetic press models (not measurements):
  reflectance of each band (red, green, blue) =
      paper[band] x prod over the inks of (1 - absorption[ink][band] x tone(ink)),
  tone(t) = t + gain x 4 t (1 - t)                (dot gain at 50 % of `gain`),
  XYZ = band reflectances x the D50-adapted sRGB matrix x 100, Lab relative to D50.

  euro: paper 0.93 0.94 0.92 (slightly blue-white coated), dot gain 0.14
  swop: paper 0.90 0.90 0.84 (warmer groundwood-free), dot gain 0.20
  toyo: paper 0.92 0.93 0.91, dot gain 0.16
  absorptions (red, green, blue):
      cyan 0.82 0.28 0.08, magenta 0.10 0.80 0.30, yellow 0.02 0.08 0.88,
      black 0.88 0.88 0.86 (toyo's magenta 0.12 0.84 0.26, yellow 0.03 0.10 0.90)

Run from the repository root: python3 data/tools/make_lab_sidefiles.py [--check]
(--check reads the files back: length, record order, paper lighter than every ink).
"""

import os
import sys

OUT_DIR = os.path.join("data", "share", "profiles")
LEVELS = 9
RECORDS = LEVELS ** 4

BASE_ABSORPTION = {
    "c": (0.82, 0.28, 0.08),
    "m": (0.10, 0.80, 0.30),
    "y": (0.02, 0.08, 0.88),
    "k": (0.88, 0.88, 0.86),
}

PRESSES = {
    "euro": {"paper": (0.93, 0.94, 0.92), "gain": 0.14, "absorption": BASE_ABSORPTION},
    "swop": {"paper": (0.90, 0.90, 0.84), "gain": 0.20, "absorption": BASE_ABSORPTION},
    "toyo": {
        "paper": (0.92, 0.93, 0.91),
        "gain": 0.16,
        "absorption": dict(BASE_ABSORPTION, m=(0.12, 0.84, 0.26), y=(0.03, 0.10, 0.90)),
    },
}

SRGB_D50 = (
    (0.43607, 0.38515, 0.14307),
    (0.22249, 0.71687, 0.06061),
    (0.01392, 0.09708, 0.71410),
)
D50 = (96.422, 100.0, 82.521)


def lab(xyz):
    def f(t):
        return t ** (1.0 / 3.0) if t > 0.008856 else 7.787 * t + 16.0 / 116.0

    fx, fy, fz = (f(xyz[i] / D50[i]) for i in range(3))
    return 116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)


def colour(press, k, c, m, y):
    model = PRESSES[press]
    gain = model["gain"]
    amounts = {"k": k, "c": c, "m": m, "y": y}
    bands = []
    for band in range(3):
        r = model["paper"][band]
        for ink, t in amounts.items():
            tone = t + gain * 4.0 * t * (1.0 - t)
            r *= 1.0 - model["absorption"][ink][band] * tone
        bands.append(r)
    xyz = [100.0 * sum(SRGB_D50[i][j] * bands[j] for j in range(3)) for i in range(3)]
    return lab(xyz)


def to_bytes(l, a, b):
    def byte(v):
        return max(0, min(255, int(round(v))))

    return bytes((byte(l * 255.0 / 100.0), byte(a + 128.0), byte(b + 128.0)))


def build(press):
    records = []
    for index in range(RECORDS - 1, -1, -1):
        k, c, m, y = (index // 729, index // 81 % 9, index // 9 % 9, index % 9)
        records.append(to_bytes(*colour(press, k / 8.0, c / 8.0, m / 8.0, y / 8.0)))
    return b"".join(records)


def check(press, data):
    if len(data) != 3 * RECORDS:
        return "%s.lab: %d bytes, not %d" % (press, len(data), 3 * RECORDS)
    paper = data[-3:]
    full = data[:3]
    if data != build(press):
        return "%s.lab differs from its model" % press
    if any(data[i] > paper[0] for i in range(0, len(data) - 3, 3)):
        return "%s.lab: an ink record is lighter than the paper" % press
    if full[0] >= paper[0] // 4:
        return "%s.lab: the full-ink record is not dark" % press
    return None


def main():
    do_check = "--check" in sys.argv[1:]
    failures = 0
    for press in sorted(PRESSES):
        path = os.path.join(OUT_DIR, press + ".lab")
        if do_check:
            with open(path, "rb") as f:
                problem = check(press, f.read())
            if problem:
                print(problem)
                failures += 1
            else:
                print("%s: ok" % path)
        else:
            with open(path, "wb") as f:
                f.write(build(press))
            print("wrote %s" % path)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
