#!/usr/bin/env python3
"""Writes the three test images of the screen-printing test pages into data/share/dump/:
8-bit grey PCX images (run-length coded, grey palette) at 100 pixels per inch, with the sizes
and aspect the pages place them at. They are our own construction, made only of arithmetic.

  screen-brightness-test.pcx   742 x 1013: eight flat tone steps running down the whole
                               height (every brightness band and its reference strip crosses
                               each step), a ramp and a grid at the top, fine lines at the right
  screen-calibration-test.pcx  753 x 861: ten flat tone steps down the height (both screen
                               rulings cross each step), a ramp, a grid and fine lines
  screen-density-test.pcx      400 x 126: a solid, eight tone steps, a ramp and fine lines

Grey values are light: 255 is paper, 0 full ink. Run from the repository root:
python3 data/tools/make_screen_images.py
"""

import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "share", "dump")
DPI = 100


def ink(percent):
    """The grey value of an ink coverage in percent."""
    return 255 - (percent * 255 + 50) // 100


def pcx(width, height, pixel):
    """An 8-bit grey PCX image; pixel(x, y) gives each grey value."""
    stride = width + (width & 1)
    header = struct.pack("<BBBBHHHHHH", 10, 5, 1, 8, 0, 0, width - 1, height - 1, DPI, DPI)
    header += bytes(48) + bytes([0, 1]) + struct.pack("<HH", stride, 2) + bytes(58)
    assert len(header) == 128
    out = bytearray(header)
    for y in range(height):
        row = [pixel(x, y) for x in range(width)] + [255] * (stride - width)
        x = 0
        while x < stride:
            v = row[x]
            run = 1
            while x + run < stride and run < 63 and row[x + run] == v:
                run += 1
            if run > 1 or v >= 0xC0:
                out.append(0xC0 | run)
            out.append(v)
            x += run
    out.append(12)
    for v in range(256):
        out += bytes([v, v, v])
    return bytes(out)


def ramp_and_grid(x, y, width, top):
    """The top block: a ramp from paper to full ink across, then a grid of one-pixel lines."""
    if y < top // 2:
        return 255 - x * 255 // (width - 1)
    return 0 if x % 20 == 0 or y % 10 == 0 else 255


def fine_lines(x, y, left):
    """Columns from left: lines of 1, 2 and 3 pixels and their gaps, across and down."""
    c = x - left
    if c < 20:
        return 0 if y % 2 == 0 else 255
    if c < 40:
        return 0 if y % 4 < 2 else 255
    return 0 if c % 6 < 3 else 255


def brightness(x, y):
    # Rows are 1/100 inch from the image's top at 0.3 inch: the first band begins at row 41.
    steps = [5, 10, 20, 30, 50, 70, 85, 95]
    if y < 40:
        return ramp_and_grid(x, y, 742, 40)
    if x >= 680:
        return fine_lines(x, y, 680)
    return ink(steps[x // 85])


def calibration(x, y):
    steps = [5, 10, 20, 30, 40, 50, 60, 70, 85, 95]
    if y < 40:
        return ramp_and_grid(x, y, 753, 40)
    if x >= 690:
        return fine_lines(x, y, 690)
    return ink(steps[x // 69])


def density(x, y):
    steps = [100, 5, 10, 25, 40, 50, 60, 75, 90]
    if y < 20:
        return 255 - x * 255 // 399
    if x >= 360:
        return fine_lines(x, y, 360)
    return ink(steps[x // 40])


def main():
    images = [
        ("screen-brightness-test.pcx", 742, 1013, brightness),
        ("screen-calibration-test.pcx", 753, 861, calibration),
        ("screen-density-test.pcx", 400, 126, density),
    ]
    for name, width, height, pixel in images:
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(pcx(width, height, pixel))


if __name__ == "__main__":
    main()
