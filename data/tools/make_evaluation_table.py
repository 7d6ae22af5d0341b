#!/usr/bin/env python3
"""The evaluation table of the colour accuracy chart and its reference strip.

The evaluation chart prints 334 CMYK patches of an offset press characterisation on coated
paper (the ISO Coated v2 kind named by the accuracy report); the report compares each measured
patch with the reference Lab of its row. No such characterisation is free to ship, so the Lab
values come from a small printing model of our own:

  - Neugebauer primaries in XYZ (D50): paper, the solids of C, M, Y and K, the two-colour
    overprints C+M, M+Y, C+Y and the four-colour solid, all from the published rows kept below.
    The three-colour solid adds the densities of the overprints and takes off those of the
    solids; black over colours adds a fraction of the colours' density, fitted so that the
    four-colour solid comes out as its published value.
  - Every ink's tone value rises by a parabola with its increase at 50 %, and the Demichel
    weights of those tone values mix the primaries under a Yule-Nielsen factor. Increase and
    factor are fitted to the 70 % steps of the reference strip and to K50.

Rows that are published (the solids, paper white, the four-colour solid and the strip's steps)
keep their published values; every other row takes the model's, to one decimal.

  make_evaluation_table.py create DIR        writes evaluation_table.txt and reference_strip.txt
  make_evaluation_table.py check DIR         makes both again and compares them with the files
  make_evaluation_table.py source DIR OUT    checks, then writes the C++ tables

Each file row: name (or "-"), C, M, Y, K in percent, L*, a*, b*, group.
"""
import itertools
import math
import os
import sys

D50 = (96.422, 100.0, 82.521)

# Groups read by the report: 0 evaluated, 1 primary, 2 paper white, 3 composite grey,
# 4 not evaluated.
PLAIN, PRIMARY, PAPER, GREY, SKIPPED = 0, 1, 2, 3, 4

# The reference strip: name, C, M, Y, K and its published Lab.
STRIP = [
    ("K100", 0, 0, 0, 100, 16.0, 0.0, 0.0),
    ("K50", 0, 0, 0, 50, 54.1, 0.0, -1.0),
    ("A1", 100, 0, 0, 0, 55.0, -37.0, -50.0),
    ("A2", 70, 0, 0, 0, 66.9, -24.7, -37.1),
    ("A6", 0, 100, 0, 0, 48.0, 74.0, -3.0),
    ("A7", 0, 70, 0, 0, 60.8, 50.6, -6.7),
    ("A11", 0, 0, 100, 0, 89.0, -5.0, 93.0),
    ("A12", 0, 0, 70, 0, 90.3, -4.7, 62.6),
    ("B1", 100, 100, 0, 0, 24.0, 22.0, -46.0),
    ("B2", 70, 70, 0, 0, 40.9, 17.9, -36.6),
    ("B6", 0, 100, 100, 0, 47.0, 68.0, 48.0),
    ("B7", 0, 70, 70, 0, 58.5, 47.1, 37.9),
    ("B11", 100, 0, 100, 0, 50.0, -65.0, 27.0),
    ("B12", 70, 0, 70, 0, 62.1, -39.8, 21.0),
]

# Published rows of the evaluation table itself (they win over the strip's).
TABLE_ROWS = {
    ("K100", 0, 0, 0, 100): (16.0, -0.1, 0.0),
    ("C21", 0, 0, 0, 0): (95.0, 0.0, -2.1),
    ("A1", 100, 0, 0, 0): (55.0, -37.0, -50.0),
    ("A6", 0, 100, 0, 0): (48.0, 74.0, -2.9),
    ("A11", 0, 0, 100, 0): (89.0, -5.0, 93.0),
    ("", 100, 100, 100, 100): (8.7, -0.2, 2.1),
}

GREY_BALANCE = [(10, 6, 6), (20, 12, 12), (30, 18, 18), (40, 27, 27), (50, 36, 36),
                (60, 45, 45), (70, 55, 55), (80, 65, 65), (90, 75, 75), (100, 85, 85)]

GRID = [0, 10, 50, 100]


def wedge(names, levels, ink):
    """One ink's (or overprint's) wedge: its steps rising to the solid, each named."""
    rows = []
    for name, level in zip(names, levels):
        c, m, y, k = (level if i in ink else 0 for i in range(4))
        rows.append((name, c, m, y, k))
    return rows


def media_wedge():
    """The 94 named patches: single-ink wedges ending on their solids at rows 31, 41 and 51,
    black and overprint wedges, grey balances and mixed tones."""
    rows = []
    rows += wedge(["A5", "A5", "A4", "A4", "A3", "A3", "A2", "A2", "A2", "A1", "A1"],
                  [5, 10, 15, 20, 30, 40, 50, 60, 70, 80, 100], (0,))
    levels = [10, 15, 20, 30, 40, 50, 60, 70, 80, 100]
    rows += wedge(["A10", "A9", "A9", "A8", "A8", "A7", "A7", "A7", "A6", "A6"], levels, (1,))
    rows += wedge(["A15", "A14", "A14", "A13", "A13", "A12", "A12", "A12", "A11", "A11"],
                  levels, (2,))
    rows += wedge(["A16", "A16", "A17", "A17", "A18", "A19", "A20"],
                  [100, 80, 70, 60, 40, 20, 10], (3,))
    rows += [("A21", 100, 100, 100, 0), ("A22", 70, 70, 70, 0), ("A23", 40, 40, 40, 0),
             ("A24", 20, 20, 20, 0), ("A24", 5, 5, 5, 0)]
    steps = [100, 80, 70, 40, 20, 10]
    for first, ink in ((1, (0, 1)), (6, (1, 2)), (11, (0, 2))):
        rows += wedge(["B%d" % (first + i) for i in (0, 0, 1, 2, 3, 4)], steps, ink)
    rows += [("B16", 25, 19, 19, 0), ("B17", 50, 40, 40, 0), ("B18", 75, 64, 64, 0),
             ("B19", 0, 0, 0, 25), ("B20", 0, 0, 0, 75), ("B21", 80, 80, 80, 0),
             ("B22", 50, 50, 50, 0), ("B23", 10, 10, 10, 0), ("B24", 100, 100, 0, 100)]
    rows += [("C1", 100, 0, 0, 50), ("C2", 0, 100, 0, 50), ("C3", 0, 0, 100, 50),
             ("C4", 50, 50, 0, 0), ("C5", 0, 50, 50, 0), ("C6", 50, 0, 50, 0),
             ("C7", 10, 40, 50, 0), ("C8", 20, 50, 60, 0), ("C9", 30, 60, 70, 10),
             ("C10", 60, 30, 10, 0), ("C11", 80, 50, 20, 10), ("C12", 40, 10, 80, 0),
             ("C13", 10, 70, 90, 0), ("C14", 70, 10, 30, 0), ("C15", 30, 90, 10, 0),
             ("C16", 90, 80, 10, 20), ("C17", 50, 0, 0, 50), ("C18", 0, 50, 0, 50),
             ("C19", 0, 0, 50, 50), ("C20", 10, 0, 0, 10), ("C21", 0, 10, 0, 10),
             ("C22", 0, 0, 10, 10), ("C23", 50, 50, 50, 50), ("C24", 100, 100, 100, 50)]
    return rows


def rows_of_table():
    """The 334 rows as (name, C, M, Y, K, group), in chart order."""
    rows = [("K%d" % k, 0, 0, 0, k, PRIMARY if k == 100 else PLAIN)
            for k in range(100, 0, -10)]
    rows.append(("C21", 0, 0, 0, 0, PAPER))
    rows += [("G%d" % (10 * (i + 1)), c, m, y, 0, GREY) for i, (c, m, y) in enumerate(GREY_BALANCE)]
    solids = {(100, 0, 0, 0), (0, 100, 0, 0), (0, 0, 100, 0)}
    first_solid = set()
    for name, c, m, y, k in media_wedge():
        primary = (c, m, y, k) in solids and (c, m, y, k) not in first_solid and name in ("A1", "A6", "A11")
        if primary:
            first_solid.add((c, m, y, k))
        rows.append((name, c, m, y, k, PRIMARY if primary else PLAIN))
    held = {r[1:5] for r in rows}
    rows += [("", c, m, y, k, SKIPPED) for c, m, y, k in itertools.product(GRID, repeat=4)
             if (c, m, y, k) not in held]
    return rows


# ---- colour ----

def lab_to_xyz(lab):
    L, a, b = lab
    fy = (L + 16.0) / 116.0
    fx, fz = fy + a / 500.0, fy - b / 200.0

    def g(t):
        return t ** 3 if t ** 3 > 0.008856 else (t - 16.0 / 116.0) / 7.787

    return tuple(w * g(f) for w, f in zip(D50, (fx, fy, fz)))


def xyz_to_lab(xyz):
    def f(t):
        return t ** (1.0 / 3.0) if t > 0.008856 else 7.787 * t + 16.0 / 116.0

    fx, fy, fz = (f(v / w) for v, w in zip(xyz, D50))
    return (max(0.0, 116.0 * fy - 16.0), 500.0 * (fx - fy), 200.0 * (fy - fz))


def density(xyz, paper):
    return tuple(-math.log10(v / p) for v, p in zip(xyz, paper))


def from_density(d, paper):
    return tuple(p * 10.0 ** -v for v, p in zip(d, paper))


def strip_lab(c, m, y, k):
    for name, sc, sm, sy, sk, L, a, b in STRIP:
        if (sc, sm, sy, sk) == (c, m, y, k):
            return (L, a, b)
    return None


def primaries():
    """XYZ of the 16 Neugebauer primaries, keyed by the ink bits C 1, M 2, Y 4, K 8."""
    paper = lab_to_xyz(TABLE_ROWS[("C21", 0, 0, 0, 0)])
    p = {0: paper}
    p[1] = lab_to_xyz(TABLE_ROWS[("A1", 100, 0, 0, 0)])
    p[2] = lab_to_xyz(TABLE_ROWS[("A6", 0, 100, 0, 0)])
    p[4] = lab_to_xyz(TABLE_ROWS[("A11", 0, 0, 100, 0)])
    p[8] = lab_to_xyz(TABLE_ROWS[("K100", 0, 0, 0, 100)])
    p[3] = lab_to_xyz(strip_lab(100, 100, 0, 0))
    p[6] = lab_to_xyz(strip_lab(0, 100, 100, 0))
    p[5] = lab_to_xyz(strip_lab(100, 0, 100, 0))
    d = {bits: density(xyz, paper) for bits, xyz in p.items()}
    d[7] = tuple(d[3][i] + d[6][i] + d[5][i] - d[1][i] - d[2][i] - d[4][i] for i in range(3))
    full = density(lab_to_xyz(TABLE_ROWS[("", 100, 100, 100, 100)]), paper)
    share = tuple((full[i] - d[8][i]) / d[7][i] for i in range(3))
    for bits in range(1, 8):
        d[bits | 8] = tuple(d[8][i] + share[i] * d[bits][i] for i in range(3))
    return {bits: from_density(v, paper) for bits, v in d.items()}


def tone(value, increase):
    a = value / 100.0
    return a + 4.0 * increase * a * (1.0 - a)


def model(cmyk, prim, increase, n):
    t = [tone(v, increase) for v in cmyk]
    out = [0.0, 0.0, 0.0]
    for bits in range(16):
        w = 1.0
        for i in range(4):
            w *= t[i] if bits & (1 << i) else 1.0 - t[i]
        for ch in range(3):
            out[ch] += w * prim[bits][ch] ** (1.0 / n)
    return xyz_to_lab(tuple(v ** n for v in out))


def delta_e(a, b):
    return math.sqrt(sum((x - y) ** 2 for x, y in zip(a, b)))


def fit(prim):
    """Tone value increase and Yule-Nielsen factor closest to the strip's 70 % steps and K50."""
    targets = [(s[1:5], s[5:8]) for s in STRIP if 0 < max(s[1:5]) < 100]
    best = None
    for i in range(0, 41):
        increase = i * 0.005
        for j in range(0, 31):
            n = 1.0 + j * 0.1
            err = sum(delta_e(model(cmyk, prim, increase, n), lab) ** 2 for cmyk, lab in targets)
            if best is None or err < best[0]:
                best = (err, increase, n)
    return best[1], best[2]


def published(name, c, m, y, k):
    lab = TABLE_ROWS.get((name, c, m, y, k))
    if lab is None and name == "" and (c, m, y, k) == (100, 100, 100, 100):
        lab = TABLE_ROWS[("", 100, 100, 100, 100)]
    if lab is None and name in [s[0] for s in STRIP]:
        lab = strip_lab(c, m, y, k)
    return lab


def make():
    prim = primaries()
    increase, n = fit(prim)
    table = []
    for name, c, m, y, k, group in rows_of_table():
        lab = published(name, c, m, y, k) or model((c, m, y, k), prim, increase, n)
        table.append((name, c, m, y, k) + tuple(round(v, 1) + 0.0 for v in lab) + (group,))
    strip = [s + (PLAIN,) for s in STRIP]
    return increase, n, table, strip


def text(title, rows, increase, n):
    lines = ["; %s: name (- for none), C M Y K in percent, L* a* b* (D50), group." % title,
             "; Made by data/tools/make_evaluation_table.py (tone value increase %.3f at 50 %%,"
             % increase,
             "; Yule-Nielsen factor %.1f); measured charts are compared row by row, so the file"
             % n,
             "; is kept as it is and only checked."]
    for r in rows:
        lines.append("%-4s %3d %3d %3d %3d %5.1f %6.1f %6.1f %d"
                     % ((r[0] or "-",) + tuple(r[1:9])))
    return "\n".join(lines) + "\n"


FILES = (("evaluation_table.txt", "Evaluation table"), ("reference_strip.txt", "Reference strip"))


def texts():
    increase, n, table, strip = make()
    if len(table) != 334 or sum(1 for r in table if r[8] == SKIPPED) != 219:
        raise SystemExit("evaluation table: %d rows" % len(table))
    return [text(FILES[0][1], table, increase, n), text(FILES[1][1], strip, increase, n)]


def read_rows(path):
    rows = []
    with open(path, encoding="ascii") as f:
        for line in f:
            if line.startswith(";") or not line.strip():
                continue
            v = line.split()
            rows.append((("" if v[0] == "-" else v[0]),) + tuple(int(x) for x in v[1:5]) +
                        tuple(float(x) for x in v[5:8]) + (int(v[8]),))
    return rows


def check(directory):
    for (name, _), wanted in zip(FILES, texts()):
        path = os.path.join(directory, name)
        with open(path, encoding="ascii") as f:
            if f.read() != wanted:
                raise SystemExit("%s differs from what its model gives" % path)


def create(directory):
    for (name, _), wanted in zip(FILES, texts()):
        path = os.path.join(directory, name)
        if not os.path.exists(path):
            with open(path, "w", encoding="ascii") as f:
                f.write(wanted)


def source(directory, target):
    check(directory)
    out = ["// Made by data/tools/make_evaluation_table.py from data/evaluation: do not edit.",
           "#include \"calibration/evaluation_tables.h\"", ""]
    for (name, _), symbol in zip(FILES, ("evaluation_table", "evaluation_strip")):
        rows = read_rows(os.path.join(directory, name))
        out.append("const evaluation_reference %s[%d] = {" % (symbol, len(rows)))
        for r in rows:
            out.append("    {\"%s\", %d, %d, %d, %d, %.1f, %.1f, %.1f, %d}," % r)
        out.append("};")
        out.append("")
    with open(target, "w", encoding="ascii") as f:
        f.write("\n".join(out))


def main(argv):
    if len(argv) == 3 and argv[1] == "create":
        create(argv[2])
    elif len(argv) == 3 and argv[1] == "check":
        check(argv[2])
    elif len(argv) == 4 and argv[1] == "source":
        source(argv[2], argv[3])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
