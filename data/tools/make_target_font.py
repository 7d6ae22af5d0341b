#!/usr/bin/env python3
"""Turns the text rows of the chart font into the C++ table of the chart engine.

Input: data/fonts/target_font_6x10.txt, 160 rows of 96 characters ('#' ink, '.' background);
lines starting with ';' are comments. Output: a C++ source defining target_font_6x10, one byte
per pixel, 0 ink and 1 background (15360 bytes). Any other row count, width or character is an
error, so a damaged font file fails the build.
"""
import sys

ROWS, COLUMNS = 160, 96


def main(source, target):
    rows = []
    with open(source, encoding="ascii") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line.startswith(";") or not line.strip():
                continue
            if len(line) != COLUMNS or set(line) - {"#", "."}:
                sys.exit("%s:%d: a font row is %d characters of '#' and '.'" % (source, number, COLUMNS))
            rows.append(line)
    if len(rows) != ROWS:
        sys.exit("%s: %d font rows, %d expected" % (source, len(rows), ROWS))
    data = [0 if ch == "#" else 1 for row in rows for ch in row]
    out = ["// Made by data/tools/make_target_font.py from data/fonts/target_font_6x10.txt.",
           '#include "calibration/target_font.h"', "",
           "const uint8_t target_font_6x10[TARGET_FONT_BYTES] = {"]
    for i in range(0, len(data), COLUMNS):
        out.append("    " + ",".join(str(v) for v in data[i:i + COLUMNS]) + ",")
    out.append("};")
    with open(target, "w", encoding="ascii") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: make_target_font.py FONT.txt OUTPUT.cpp")
    main(sys.argv[1], sys.argv[2])
