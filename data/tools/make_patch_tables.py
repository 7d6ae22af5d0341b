#!/usr/bin/env python3
"""The patch tables of the profiling charts.

Each table is a text file under data/patches, one row per patch: K C M Y c m (0..255), the
preview red, green and blue, and the extra value. The rows come from each table's ink levels,
its complete combinations and its counts, in a scattered order drawn from a generator seeded
per table, so that making a table again gives the same file.

Once a chart has been printed and measured its order is binding (measurements are read back by
patch position), so the files are made once and kept:

  make_patch_tables.py create DIR        writes the tables that do not exist yet, never others
  make_patch_tables.py check DIR         makes every table again and compares it with its file
  make_patch_tables.py source DIR OUT    checks, then writes the C++ tables of the chart engine

A file that differs from what its rule gives fails "check" and the build.
"""
import itertools
import os
import sys

STEP16 = [0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240, 255]
STEP32 = [0, 32, 64, 96, 128, 160, 192, 224, 255]


class Generator:
    """xorshift32: the same numbers on every Python."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF or 1

    def next(self):
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x
        return x

    def below(self, n):
        return self.next() % n

    def shuffle(self, items):
        for i in range(len(items) - 1, 0, -1):
            j = self.below(i + 1)
            items[i], items[j] = items[j], items[i]
        return items


def patch(k=0, c=0, m=0, y=0, lc=0, lm=0, extra=0):
    return (k, c, m, y, lc, lm, extra)


def cmy(levels):
    return [patch(c=c, m=m, y=y) for c, m, y in itertools.product(levels, repeat=3)]


def with_extra(patches, extra):
    return [p[:6] + (extra,) for p in patches]


WHITE = patch()


def sample(gen, candidates, count):
    """count distinct candidates, drawn in the generator's order."""
    pool = gen.shuffle(list(candidates))
    if len(pool) < count:
        raise SystemExit("not enough combinations")
    return pool[:count]


def table_g(gen):
    full = with_extra(cmy([0, 51, 102, 153, 204, 255]), 0)
    fine = [0, 9, 18, 36, 55, 73, 91, 109, 128, 146, 164, 182, 200, 219, 237, 255]
    return full + with_extra(sample(gen, cmy(fine), 624), 1)


def one_white_and(gen, levels, count):
    others = [p for p in cmy(levels) if p != WHITE]
    return [WHITE] + with_extra(sample(gen, others, count - 1), 1)


def table_i(gen):
    return one_white_and(gen, [0, 8, 16, 24, 32] + list(range(48, 241, 16)) + [255], 780)


def table_h(gen):
    return one_white_and(gen, [0, 16, 32, 48, 64, 92, 128, 160, 192, 255], 270)


def table_8(gen):
    combos = sample(gen, [patch(k, c, m, y) for k, c, m, y in itertools.product(STEP32, repeat=4)],
                    181 + 308 + 58)
    both, light_only, dark_only = combos[:181], combos[181:489], combos[489:]
    return with_extra(both + light_only, 1) + with_extra(both + dark_only, 0)


def table_3(gen):
    others = [p for p in cmy(STEP16) if p != WHITE]
    return sample(gen, others, 571) + [WHITE]


def table_4(gen):
    others = [patch(k, c, m, y) for k, c, m, y in itertools.product(STEP16, repeat=4)]
    return [WHITE] + sample(gen, [p for p in others if p != WHITE], 623)


def table_6(gen):
    # 17^6 combinations: drawn one ink at a time, distinct ones kept.
    seen, rows = {WHITE}, [WHITE]
    while len(rows) < 728:
        p = tuple(STEP16[gen.below(len(STEP16))] for _ in range(6)) + (0,)
        if p not in seen:
            seen.add(p)
            rows.append(p)
    return rows


def table_c(gen):
    rows = with_extra(cmy([0, 32, 64, 160, 255]), 1) + [WHITE] + with_extra([WHITE] * 2, 1)
    return rows


def table_z450(gen):
    rows = [patch(c=c, m=m, y=y, extra=1) for c, m, y in itertools.product(
        [0, 53, 93, 129, 162, 194, 225, 255], [0, 53, 93, 129, 162, 194, 225, 255],
        [0, 60, 105, 146, 184, 220, 255])]
    return rows + [WHITE] + with_extra([WHITE], 1)


def table_z1014(gen):
    levels = [0, 43, 76, 105, 133, 159, 184, 208, 232, 255]
    return with_extra(cmy(levels), 1) + [WHITE] * 9 + with_extra([WHITE] * 5, 1)


# name, letter, patches, per column, maker, seed, first row, last row
TABLES = [
    ("G", "G", 840, 30, table_g, 0x47383430, None, None),
    ("I", "I", 780, 30, table_i, 0x49373830, None, None),
    ("H", "H", 270, 18, table_h, 0x48323730, None, None),
    ("8", "8", 728, 26, table_8, 0x38373238, None, None),
    ("3", "3", 572, 26, table_3, 0x33353732, None, WHITE),
    ("4", "4", 624, 26, table_4, 0x34363234, None, None),
    ("6", "6", 728, 26, table_6, 0x36373238, None, None),
    ("C", "C", 128, 8, table_c, 0x43313238, patch(0, 0, 255, 160, 0, 0, 1), None),
    ("Z450", "Z", 450, 18, table_z450, 0x5a343530, patch(0, 255, 162, 105, 0, 0, 1), None),
    ("Z1014", "Z", 1014, 39, table_z1014, 0x5a313031, None, None),
]


def preview(p):
    k, c, m, y, lc, lm = p[:6]
    return (255 - min(255, k + c + lc // 2), 255 - min(255, k + m + lm // 2), 255 - min(255, k + y))


def make(entry):
    name, letter, count, per_column, maker, seed, first, last = entry
    gen = Generator(seed)
    rows = gen.shuffle(maker(gen))
    if first is not None:
        rows.remove(first)
        rows.insert(0, first)
    if last is not None:
        rows.remove(last)
        rows.append(last)
    if len(rows) != count:
        raise SystemExit("table %s: %d patches, %d expected" % (name, len(rows), count))
    return rows


def file_text(entry, rows):
    name, letter, count, per_column = entry[:4]
    out = ["; Patch table %s of the profiling charts (letter %s): %d patches, %d a column." % (name, letter, count, per_column),
           "; Columns: K C M Y c m, preview R G B, extra value. Made once by",
           "; data/tools/make_patch_tables.py; printed charts are measured in this order, so the",
           "; file is kept as it is and only checked."]
    for p in rows:
        out.append(" ".join(str(v) for v in p[:6] + preview(p) + (p[6],)))
    return "\n".join(out) + "\n"


def path_of(directory, entry):
    return os.path.join(directory, "profile_%s.txt" % entry[0])


def read_rows(path):
    rows = []
    with open(path, encoding="ascii") as f:
        for number, line in enumerate(f, 1):
            if line.startswith(";") or not line.strip():
                continue
            values = line.split()
            if len(values) != 10 or not all(v.isdigit() and int(v) <= 255 for v in values):
                raise SystemExit("%s:%d: a row is ten values 0..255" % (path, number))
            rows.append(tuple(int(v) for v in values))
    return rows


def check(directory):
    failed = False
    for entry in TABLES:
        path = path_of(directory, entry)
        if not os.path.exists(path):
            print("%s: missing" % path, file=sys.stderr)
            failed = True
            continue
        with open(path, encoding="ascii") as f:
            if f.read() != file_text(entry, make(entry)):
                print("%s: differs from its rule (the table is never changed once charts are measured)" % path,
                      file=sys.stderr)
                failed = True
    if failed:
        raise SystemExit(1)


def create(directory):
    os.makedirs(directory, exist_ok=True)
    for entry in TABLES:
        path = path_of(directory, entry)
        if os.path.exists(path):
            continue
        with open(path, "w", encoding="ascii") as f:
            f.write(file_text(entry, make(entry)))
        print("made %s" % path)


def source(directory, target):
    check(directory)
    out = ["// Made by data/tools/make_patch_tables.py from data/patches.",
           '#include "calibration/profile_tables.h"', "", "namespace {", ""]
    for entry in TABLES:
        rows = read_rows(path_of(directory, entry))
        out.append("const uint8_t rows_%s[%d][10] = {" % (entry[0], len(rows)))
        for r in rows:
            out.append("    {%s}," % ", ".join(str(v) for v in r))
        out.append("};")
        out.append("")
    out.append("} // namespace")
    out.append("")
    out.append("const profile_patch_table profile_patch_tables[PROFILE_TABLE_COUNT] = {")
    for name, letter, count, per_column, *_ in TABLES:
        out.append('    {"%s", \'%s\', %d, %d, rows_%s},' % (name, letter, count, per_column, name))
    out.append("};")
    os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
    with open(target, "w", encoding="ascii") as f:
        f.write("\n".join(out) + "\n")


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
