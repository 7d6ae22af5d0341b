#!/usr/bin/env python3
"""Writes the demo's synthetic photo, data/share/samples/photo.ppm: a sky gradient, a sun, hills
and a striped field, 256 x 192 pixels, made only of arithmetic so that it is ours to ship.

Run from the repository root: python3 data/tools/make_photo.py
"""

import math
import os

W, H = 256, 192
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "share", "samples", "photo.ppm")


def pixel(x, y):
    u, v = x / (W - 1), y / (H - 1)
    # sky: deep blue at the top to pale near the horizon
    r, g, b = 40 + 150 * v, 90 + 130 * v, 200 + 40 * v
    # sun
    d = math.hypot(x - 190, y - 50)
    if d < 22:
        r, g, b = 255, 230, 90
    elif d < 34:
        t = (d - 22) / 12
        r, g, b = r + (255 - r) * (1 - t), g + (200 - g) * (1 - t), b * t
    # two hills
    hill1 = 120 + 25 * math.sin(u * 5.0 + 0.5)
    hill2 = 140 + 18 * math.sin(u * 9.0 + 2.0)
    if y > hill1:
        r, g, b = 60 + 40 * u, 120 + 50 * (1 - u), 50
    if y > hill2:
        stripe = (int((x + 3 * (y - 140)) / 10) % 2)
        r, g, b = (170, 140, 40) if stripe else (200, 170, 60)
    return tuple(max(0, min(255, int(round(c)))) for c in (r, g, b))


def main():
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    data = bytearray()
    for y in range(H):
        for x in range(W):
            data.extend(pixel(x, y))
    with open(OUT, "wb") as f:
        f.write(b"P6\n# synthetic photo of the demo, made by data/tools/make_photo.py\n")
        f.write(b"%d %d\n255\n" % (W, H))
        f.write(bytes(data))


if __name__ == "__main__":
    main()
