#!/usr/bin/env python3
"""Writes the prepared printer data files that the maintenance commands of the bundled HP and
Epson inkjets send unchanged, into data/share/dump/: small PCL raster pages (nozzle check, test
page, alignment pattern), the PJL job that closes an alignment, and an ESC/P raster alignment
pattern. They are our own construction, made only of arithmetic, not the makers' prepared files.

Run from the repository root: python3 data/tools/make_dump_files.py
"""

import os

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "share", "dump")
UEL = b"\x1b%-12345X"
WIDTH = 600          # pixels of a raster row at 300 dpi (2 inches)


def pcl_page(rows, title):
    """One PCL page: a text title, then one-bit raster rows (lists of dark pixel columns)."""
    out = bytearray(UEL + b"@PJL ENTER LANGUAGE=PCL\r\n")
    out += b"\x1bE\x1b&l0O\x1b&a0R" + title.encode("ascii") + b"\r\n\r\n"
    out += b"\x1b*t300R\x1b*r%dS\x1b*r1A" % WIDTH
    for dark in rows:
        row = bytearray(WIDTH // 8)
        for x in dark:
            if 0 <= x < WIDTH:
                row[x // 8] |= 0x80 >> (x % 8)
        while row and row[-1] == 0:
            row.pop()
        out += b"\x1b*b%dW" % len(row) + bytes(row)
    out += b"\x1b*rC\x0c\x1bE" + UEL
    return bytes(out)


def nozzle_check():
    """Staircases of short one-pixel bars: a missing nozzle leaves a gap in a step."""
    rows = []
    for band in range(4):
        for y in range(48):
            step = y % 16
            rows.append([band * 150 + step * 8 + k for k in range(6)])
        rows.extend([[]] * 12)
    return pcl_page(rows, "Nozzle check")


def test_page():
    """A frame, a grey ramp of dither steps and a solid block."""
    rows = []
    for y in range(120):
        if y in (0, 119):
            rows.append(list(range(WIDTH)))
            continue
        dark = [0, WIDTH - 1]
        level = (y - 1) * 8 // 118
        dark += [x for x in range(20, 300) if (x + y) % 8 < level]
        dark += list(range(340, 560)) if 40 <= y < 80 else []
        rows.append(dark)
    return pcl_page(rows, "Test page")


def align_pattern():
    """Two rows of eleven numbered bar pairs, the lower bar of pair i shifted by i - 5 pixels."""
    rows = []
    for pattern in range(2):
        for y in range(60):
            dark = []
            for i in range(11):
                x = 20 + i * 52 + (i - 5 if y >= 30 else 0)
                dark += range(x, x + 4)
            rows.append(dark)
        rows.extend([[]] * 20)
    return pcl_page(rows, "Alignment: choose the best pair of each row")


def align_control():
    """The end of an alignment: a PJL job end, nothing printed."""
    return UEL + b"@PJL EOJ\r\n" + UEL


def escp_align_pattern():
    """ESC/P raster: three rows of nine numbered bar pairs in black, 360 dpi lines of 2880 dots;
    the lower bar of pair i is shifted by i - 4 dots, so the pair that lines up is the choice."""
    out = bytearray(b"\x1b@\x1b(G\x01\x00\x01\x1b(U\x01\x00\x0a\x1bU\x01")
    for pattern in range(3):
        for y in range(60):
            line = bytearray(360)
            for i in range(9):
                x = 40 + i * 300 + (i - 4 if y >= 30 else 0)
                for d in range(x, x + 8):
                    line[d // 8] |= 0x80 >> (d % 8)
            out += b"\x1br\x00\r\x1b.\x00\x0a\x0a\x01\x40\x0b" + bytes(line)
            out += b"\x1b(v\x02\x00\x01\x00"
        out += b"\x1b(v\x02\x00\x28\x00"
    out += b"\x0c\x1b@"
    return bytes(out)


FILES = {
    "dj895cleancontrol.prn": nozzle_check,
    "dj970testpage.prn": test_page,
    "dj890alignpattern.prn": align_pattern,
    "dj890aligncontrol.prn": align_control,
    "r1800align.prn": escp_align_pattern,
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, make in FILES.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(make())


if __name__ == "__main__":
    main()
