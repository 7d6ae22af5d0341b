#!/usr/bin/env python3
"""Writes the colour match data of the bundled printers.

The values are synthetic but follow a simple, written-down printer model so that tables,
curves and patches are consistent with each other and plausible:

Colour table (a grid over RGB input, 9 or 17 points per axis, each grid point standing for
the positions 0..16 of the full 17-step grid):
  1. c, m, y = 1 - r, 1 - g, 1 - b (0..1).
  2. Grey component g = min(c, m, y). Black starts at 35 % grey:
     k = ((g - 0.35) / 0.65) ** 1.2 for g > 0.35, else 0; the colours give up 40 % of it:
     c' = c - 0.4 k (m', y' alike, never below 0). Ink sets without black (the contone
     C, M, Y printers) keep the full c, m, y.
  3. Six-ink sets split cyan and magenta into a light and a dark ink: the light ink carries
     the colour up to 45 % (light = c' / 0.45, at most 1) and falls away above it
     (light = 1 - 0.7 (c' - 0.45) / 0.55); the dark ink starts at 25 %
     (dark = (c' - 0.25) / 0.75, at least 0).
  4. The total of all inks is limited to the printer's ink limit (280 % Epson, 300 % HP)
     by scaling every ink down alike.
  5. A file value is 255 minus the ink amount on the 0..255 scale (the reader stores
     255 - value for every ink set but RGB).

Curves (17 steps of the ink from 0 to 100 %), all monotonic:
  density  d(t) = 1000 (1 - exp(-3.2 t)) / (1 - exp(-3.2)), lighter inks reach less;
  L values L(t) = 10 (L_paper - (L_paper - L_solid) t ** 0.8), in tenths;
  H values for the dark and light inks fall from 1000 to 1000 - d(t); yellow rises as d(t).

Patches: K, C, M, Y, light cyan and light magenta amounts printed on a glossy paper, every
ink on the levels 0, 32, ..., 224, 255, so that both the colour model and the patch method
of the colour engine can use them: paper white, the solids, the 32 reference combinations,
nine-level single-ink ramps, the 9x9x9 CMY cube, black levels 64..255 over a 5x5x5 CMY cube
and, for six inks, light cyan x light magenta (five levels each) over a 3x3x3 CMY cube; no
combination twice, at most 2000 per section. The reflectance of each RGB band follows
Yule-Nielsen (n = 1.8) with dot gain, so the colours are not a polynomial of the inks:
each ink at amount a covers g = a + 0.4 a (1 - a) of the paper and multiplies the band by
(1 - g + g (1 - a_ink,band) ** (1 / n)) ** n, on a paper of reflectance 0.92; that is turned
into XYZ (tenths) with the sRGB primaries for 6500 K and scaled by the white of 5000 K and
8000 K; the additive part (m0) is the optical brightener, 18 tenths on bare paper falling
with the ink cover.

Page printers (the PCL XL and PostScript lasers) get 8-bit samples that their own
interpreters render, with linear curves: an RGB printer the colours themselves (C, M, Y as the
inverse of R, G, B), a CMYK printer the separation above with a 300 % toner limit, and the
black toner grey by luminance (0.299 R + 0.587 G + 0.114 B).

Input colour space: widegamut.qfd, an ICC version 2 RGB display profile with the Wide Gamut
RGB primaries (red 0.7347 0.2653, green 0.1152 0.8264, blue 0.1566 0.0177), D50 white and
gamma 2.2.

Image files: srgb.qfd, an ICC version 2 RGB output profile of sRGB, describes the paper of
the image-file printers.

Run from the repository root: python3 data/tools/make_colormatch.py [--check]
(--check opens the written ICC profile with Little CMS, when its library is installed).
"""

import math
import os
import struct
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "share")
COLORS = os.path.join(ROOT, "colors")
PROFILES = os.path.join(ROOT, "profiles")
ACME = os.path.join(ROOT, "oem", "acme")

STEPS = 17


def ramp(f):
    return [f(i / (STEPS - 1)) for i in range(STEPS)]


def density_curve(strength=1.0):
    k = 3.2
    return ramp(lambda t: round(strength * 1000 * (1 - math.exp(-k * t)) / (1 - math.exp(-k))))


def lvalue_curve(paper=95.0, solid=15.0):
    return ramp(lambda t: round(10 * (paper - (paper - solid) * t ** 0.8)))


def hvalue_curve(ink, strength=1.0):
    d = density_curve(strength)
    if ink == "y":
        return d
    return [1000 - v for v in d]


def line(name, values):
    return "%s=%s\n" % (name, ",".join(str(v) for v in values))


# ---- colour table model ----

def separate(r, g, b, inks, limit):
    c, m, y = 1 - r, 1 - g, 1 - b
    grey = min(c, m, y)
    # Black replaces part of the colours only where the ink set has a black ink.
    k = ((grey - 0.35) / 0.65) ** 1.2 if grey > 0.35 and "k" in inks else 0.0
    c, m, y = (max(0.0, v - 0.4 * k) for v in (c, m, y))
    amounts = {"k": k, "y": y}

    def split(v):
        light = v / 0.45 if v <= 0.45 else 1 - 0.7 * (v - 0.45) / 0.55
        dark = max(0.0, (v - 0.25) / 0.75)
        return min(1.0, light), dark

    if "c2" in inks:
        amounts["c2"], amounts["c"] = split(c)
        amounts["m2"], amounts["m"] = split(m)
    else:
        amounts["c"], amounts["m"] = c, m
    total = sum(amounts[i] for i in inks)
    if total > limit:
        scale = limit / total
        amounts = {i: v * scale for i, v in amounts.items()}
    return [amounts[i] for i in inks]


def grid_lines(size, cell, levels=None):
    """The "r%dg%d" lines of a table: each line runs over b and, per b, over cell(r, g, b),
    the file values of one grid point (positions 0..16 of the full grid)."""
    if levels is None:
        step = 16 // (size - 1)
        levels = list(range(0, 17, step))[:size]
    out = []
    for ri, rp in enumerate(levels):
        for gi, gp in enumerate(levels):
            values = []
            for bp in levels:
                values.extend(cell(rp, gp, bp))
            out.append(line("r%dg%d" % (ri, gi), values))
    return "".join(out)


def grid_section(size, inks, limit, levels=None):
    """The grid of the separation model above."""
    def cell(rp, gp, bp):
        return [255 - round(255 * a) for a in separate(rp / 16, gp / 16, bp / 16, inks, limit)]
    return grid_lines(size, cell, levels)


# ---- patches ----

# Absorption of each ink in the red, green and blue bands.
ABSORB = {
    "k": (0.93, 0.93, 0.92), "c": (0.88, 0.35, 0.10), "m": (0.12, 0.85, 0.30),
    "y": (0.02, 0.10, 0.86), "c2": (0.42, 0.15, 0.04), "m2": (0.05, 0.40, 0.13),
}
PATCH_INKS = ["k", "c", "m", "y", "c2", "m2"]
YULE_NIELSEN = 1.8
DOT_GAIN = 0.4
# sRGB primaries to XYZ (6500 K white), and the white points of the three illuminants.
RGB2XYZ = ((0.4124, 0.3576, 0.1805), (0.2126, 0.7152, 0.0722), (0.0193, 0.1192, 0.9505))
WHITES = ((96.42, 100.0, 82.52), (95.05, 100.0, 108.88), (95.28, 100.0, 121.42))


def patch_values(amounts):
    bands = []
    for band in range(3):
        refl = 0.92
        for ink, a in zip(PATCH_INKS, amounts):
            a /= 255
            cover = a + DOT_GAIN * a * (1 - a)
            solid = (1 - ABSORB[ink][band]) ** (1 / YULE_NIELSEN)
            refl *= (1 - cover + cover * solid) ** YULE_NIELSEN
        bands.append(refl)
    xyz65 = [sum(RGB2XYZ[row][col] * bands[col] for col in range(3)) * 100 for row in range(3)]
    values = []
    for white in WHITES:
        for i in range(3):
            values.append(round(10 * xyz65[i] * white[i] / WHITES[1][i]))
    cover = sum(amounts) / (255 * 2)
    m0 = [max(0, round(18 * (1 - min(1.0, cover)) * (1.0 if i % 3 == 2 else 0.3)))
          for i in range(9)]
    return values, m0


# The 32 reference combinations the colour engine looks for (K, C, M, Y, light cyan, light
# magenta).
REFERENCES = [
    (0, 0, 0, 0), (32, 0, 0, 0), (64, 0, 0, 0), (96, 0, 0, 0), (128, 0, 0, 0), (160, 0, 0, 0),
    (192, 0, 0, 0), (224, 0, 0, 0), (255, 0, 0, 0), (160, 160, 0, 0), (160, 0, 160, 0),
    (160, 0, 0, 160), (160, 64, 0, 0), (160, 0, 64, 0), (160, 0, 0, 64), (64, 64, 0, 0),
    (64, 0, 64, 0), (64, 0, 0, 64), (64, 64, 64, 0), (64, 64, 0, 64), (64, 0, 64, 64),
    (64, 160, 0, 0), (64, 0, 160, 0), (64, 0, 0, 160), (0, 64, 0, 0), (64, 255, 0, 0),
    (0, 64, 64, 0), (0, 255, 255, 0), (0, 0, 64, 0), (64, 0, 255, 0), (0, 255, 0, 255),
    (0, 0, 255, 255),
]
NINE = (0, 32, 64, 96, 128, 160, 192, 224, 255)
FIVE = (0, 64, 128, 192, 255)
THREE = (0, 128, 255)


def patch_set(six_inks):
    inks = 6 if six_inks else 4
    patches, seen = [], set()

    def add(p):
        p = tuple(p) + (0,) * (6 - len(p))
        if p not in seen:
            seen.add(p)
            patches.append(p)

    add(())
    for i in range(inks):
        add((0,) * i + (255,))
    for r in REFERENCES:
        add(r)
    for i in range(inks):
        for v in NINE[1:]:
            add((0,) * i + (v,))
    for c in NINE:
        for m in NINE:
            for y in NINE:
                add((0, c, m, y))
    for k in FIVE[1:]:
        for c in FIVE:
            for m in FIVE:
                for y in FIVE:
                    add((k, c, m, y))
    if six_inks:
        for lc in FIVE:
            for lm in FIVE:
                for c in THREE:
                    for m in THREE:
                        for y in THREE:
                            add((0, c, m, y, lc, lm))
    assert len(patches) <= 2000
    return patches


def patch_section(patches):
    data, m0data = [], []
    for p in patches:
        values, m0 = patch_values(p)
        device = list(p) + [0]
        data.append("".join("%02X" % d for d in device) +
                    "".join("%04X" % (v & 0xFFFF) for v in values))
        m0data.append("".join("%02X" % v for v in m0))
    out = ["Numdata=%d\n" % len(patches)]
    for i in range(0, len(data), 4):
        out.append(line("Data%d" % (i // 4), data[i:i + 4]))
    for i in range(0, len(m0data), 4):
        out.append(line("M0Data%d" % (i // 4), m0data[i:i + 4]))
    return "".join(out)


# ---- curves sections ----

SIX = ["k", "c", "m", "y", "c2", "m2"]
FOUR = ["k", "c", "m", "y"]
STRENGTH = {"k": 1.0, "c": 0.95, "m": 0.95, "y": 0.8, "c2": 0.45, "m2": 0.45}
SOLID_L = {"k": 12.0, "c": 55.0, "m": 48.0, "y": 88.0, "c2": 76.0, "m2": 72.0}


def channels_item(inks):
    return "Channels=%s\n" % ",".join(i.upper() for i in inks)


def per_channel(prefix, inks, curve):
    return "".join(line(prefix + ink, curve(ink)) for ink in inks)


def density_items(inks, prefix="Density_"):
    return per_channel(prefix, inks, lambda i: density_curve(STRENGTH[i]))


def lvalue_items(inks):
    return per_channel("LValues_", inks, lambda i: lvalue_curve(solid=SOLID_L[i]))


def hvalue_items(inks):
    return per_channel("HValues_", inks, lambda i: hvalue_curve(i[0], STRENGTH[i]))


def light_split(inks):
    out = ""
    for ink in ("c2", "m2"):
        if ink in inks:
            out += "Level_%s=30\nUp_%s=25\nHold_%s=45\nDown_%s=100\n" % ((ink,) * 4)
    return out


def ranges(inks, kind="DRange_"):
    dmax = {"k": 1850, "c": 1450, "m": 1400, "y": 1050, "c2": 650, "m2": 620}
    return "".join("%s%s=60,%d\n" % (kind, ink, dmax[ink]) for ink in inks)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


HEADER = ("; Generated by data/tools/make_colormatch.py: synthetic values from the printer model\n"
          "; written down there. Do not edit by hand; change the generator and run it again.\n")


def epson_photo_black():
    inks = SIX
    t = HEADER + "[quillforge_match_table]\nName=PhotoStudio 6C, photo black\nPrinter=PS6C\n\n"
    # Print modes: one curve kind each.
    t += "; Draft: gamma curves, one-bit dots.\n[pk_360]\n" + channels_item(inks)
    t += "Gamma=100\nGamma_k=110\nGamma_c2=90\nGamma_m2=90\nMax=100\nSaturation=100\n"
    t += light_split(inks) + "Bits=1\n\n"
    t += "; Normal: measured densities, two-bit dots with three drop sizes.\n[pk_720]\n"
    t += channels_item(inks) + "Gamma=100\n" + density_items(inks) + "Max_k=95\n"
    t += light_split(inks) + "Bits=2\nLevels=0,40,70,100\nLevelnumbers=0,1,2,3\n\n"
    t += "; Fine: L values; the light inks have two drop sizes only.\n[pk_1440]\n"
    t += channels_item(inks) + "Gamma=100\n" + lvalue_items(inks) + light_split(inks)
    t += "Bits=2\nLevels=0,35,65,100\nLevels_c2=0,50,100\nLevels_m2=0,50,100\n\n"
    # One plane a channel: the weave of the Epson family takes each channel's line whole.
    t += "; Photo on glossy paper: H values.\n[pk_glossy_2880]\n"
    t += channels_item(inks) + "Gamma=100\n" + hvalue_items(inks) + light_split(inks)
    t += "Bits=2\nPassMode=4\nLevels=0,33,66,100\n\n"
    t += ("; Measured linearisation of the draft quality of cartridge 0: replaces the mode's\n"
          "; curves for that cartridge and quality.\n[Linearization]\nCartridge=0\nQuality=0\n")
    t += "Channels=k,c,m,y,c2,m2\nLinmode=Density\n" + density_items(inks) + "\n"
    # Papers.
    t += "; Plain paper: a 9-point grid, UCR and density ranges.\n[plain]\n" + channels_item(inks)
    t += "Ucr_Up=40\nUcr_Down=95\nUcr_Add=10\nGamma=100\nSaturation=95\n" + ranges(inks)
    t += "TableSize=9\n" + grid_section(9, inks, 2.8) + "\n"
    # No "Grey_" curves in a colour paper's section: any of them sends every pixel of the
    # page through the grey curves.
    t += "; Glossy paper: a 17-point grid.\n[glossy]\n"
    t += channels_item(inks) + "Gamma=100\nSaturation=105\n" + ranges(inks)
    t += "TableSize=17\n" + grid_section(17, inks, 2.8) + "\n"
    t += "; Matte paper: measured patches with their brightener part.\n[matte]\nName=Matte\n"
    t += channels_item(inks) + "Format=4\nProfileMaxInk=280,0\nDatafileVersion=2\n"
    t += "DefaultMaxInk=280\nDefaultBrightInk=100\nDefaultBlackStart=70\nDefaultBlackAdd=50\n"
    t += ranges(inks) + patch_section(patch_set(True)) + "\n"
    t += ("; Fine art paper: a 9-point grid on uneven positions, finer in the highlights.\n"
          "[fineart]\n") + channels_item(inks) + ranges(inks)
    levels = [0, 1, 2, 4, 6, 8, 10, 13, 16]
    t += "TableSize=9\n" + line("Levels", levels) + grid_section(9, inks, 2.6, levels) + "\n"
    t += "; CD/DVD: four inks only, a 9-point grid.\n[cd]\n" + channels_item(FOUR)
    t += "Saturation=90\nTableSize=9\n" + grid_section(9, FOUR, 2.2)
    return t


def epson_matte_black():
    inks = SIX
    t = HEADER + "[quillforge_match_table]\nName=PhotoStudio 6C, matte black\nPrinter=PS6C\n\n"
    t += "; The black channel prints with the matte black ink.\n"
    t += "[mk_720]\n" + channels_item(inks) + "Channel_Rename=k,k0\nGamma=100\nGamma_k=105\n"
    t += light_split(inks) + "Bits=2\nLevels=0,40,70,100\n\n"
    t += "[mk_1440]\n" + channels_item(inks) + "Channel_Rename=k,k0\nGamma=100\n"
    t += density_items(inks)
    t += light_split(inks) + "Bits=2\nLevels=0,35,65,100\n\n"
    t += "[plain]\n" + channels_item(inks) + "Ucr_Up=45\n" + ranges(inks)
    t += "TableSize=9\n" + grid_section(9, inks, 2.6) + "\n"
    t += "[glossy]\n" + channels_item(inks) + ranges(inks)
    t += "TableSize=9\n" + grid_section(9, inks, 2.6) + "\n"
    t += "[matte]\n" + channels_item(inks) + ranges(inks)
    t += "TableSize=17\n" + grid_section(17, inks, 2.8) + "\n"
    t += "[fineart]\nName=Velvet\n" + channels_item(inks) + "Format=4\nProfileMaxInk=260,0\n"
    t += ranges(inks) + patch_section(patch_set(True)) + "\n"
    t += "[cd]\n" + channels_item(FOUR) + "TableSize=9\n" + grid_section(9, FOUR, 2.2)
    return t


def canon_photo():
    inks = SIX
    t = HEADER + "[quillforge_match_table]\nName=PixelJet P9, six inks\nPrinter=PJ9\n\n"
    t += "; Standard: two-bit dots of three levels on every ink, packed five to a byte.\n"
    t += "[pj_600]\n" + channels_item(inks) + "Gamma=100\n" + density_items(inks)
    t += light_split(inks) + "Bits=2\nLevels=0,50,100\nLevelnumbers=0,1,2\n\n"
    t += "; High: the same dots at twice the resolution.\n[pj_1200]\n" + channels_item(inks)
    t += "Gamma=100\n" + lvalue_items(inks) + light_split(inks)
    t += "Bits=2\nLevels=0,50,100\nLevelnumbers=0,1,2\n\n"
    t += "[plain]\n" + channels_item(inks) + "Ucr_Up=45\n" + ranges(inks)
    t += "TableSize=9\n" + grid_section(9, inks, 2.6) + "\n"
    t += "[glossy]\n" + channels_item(inks) + "Saturation=105\n" + ranges(inks)
    t += "TableSize=17\n" + grid_section(17, inks, 2.8) + "\n"
    return t


def contone(name, printer, modes):
    """Contone inks C, M, Y (the inverse of R, G, B): one print mode a (section, bits) pair."""
    inks = ["c", "m", "y"]
    t = HEADER + "[quillforge_match_table]\nName=%s\nPrinter=%s\n\n" % (name, printer)
    for section, bits in modes:
        t += "[%s]\nChannels=C,M,Y\nGamma=100\nBits=%d\n\n" % (section, bits)
    t += "[photo]\nChannels=C,M,Y\nSaturation=100\n" + ranges(inks)
    t += "TableSize=9\n" + grid_section(9, inks, 3.0)
    return t


def hp_colour():
    inks = FOUR
    t = HEADER + "[quillforge_match_table]\nName=InkDesk D500, black and colour\nPrinter=D500\n\n"
    t += "; Draft: gamma curves.\n[cmyk_300]\n" + channels_item(inks) + "Gamma=100\nGamma_y=95\n"
    t += "Bits=1\n\n"
    t += "; Normal: measured densities.\n[cmyk_600]\n" + channels_item(inks) + "Gamma=100\n"
    t += density_items(inks)
    t += "Max_k=95\nBits=1\n\n"
    t += "; Best on photo paper: L values, two-bit dots with two drop sizes, sent as two planes.\n"
    t += "[cmyk_photo_1200]\n"
    t += channels_item(inks) + "Gamma=100\n" + lvalue_items(inks) + "Bits=2\nPlanes=2\n"
    t += "Levels=0,50,100\n\n"
    t += "[plain]\n" + channels_item(inks) + "Ucr_Up=50\nUcr_Hold=60\n" + ranges(inks)
    t += "TableSize=9\n" + grid_section(9, inks, 3.0) + "\n"
    t += "[matte]\n" + channels_item(inks) + ranges(inks)
    t += "TableSize=9\n" + grid_section(9, inks, 3.0) + "\n"
    t += "[photo]\n" + channels_item(inks) + "Saturation=110\n" + ranges(inks)
    t += "TableSize=17\n" + grid_section(17, inks, 3.0) + "\n"
    t += "; Film: measured patches, no brightener lines.\n[film]\nName=Film\n"
    t += channels_item(inks) + "Format=3\nProfileMaxInk=240,0\nDefaultMaxInk=240\n"
    text = patch_section(patch_set(False))
    t += "".join(l for l in text.splitlines(True) if not l.startswith("M0Data"))
    return t


def hp_large_format():
    """The roll printer takes RGB contone rows and screens them itself: 8-bit C, M, Y."""
    inks = ["c", "m", "y"]
    t = HEADER + "[quillforge_match_table]\nName=DesignRoll R44, contone\nPrinter=R44\n\n"
    for section in ("rgb_300", "rgb_600"):
        t += "[%s]\nChannels=C,M,Y\nGamma=100\nBits=8\n\n" % section
    for paper in ("plain", "matte"):
        t += "[%s]\nChannels=C,M,Y\n" % paper + ranges(inks)
        t += "TableSize=9\n" + grid_section(9, inks, 3.0) + "\n"
    return t


def hp_black():
    t = HEADER + "[quillforge_match_table]\nName=InkDesk D500, black only\nPrinter=D500\n\n"
    t += "[cmyk_300]\nChannels=K\nGamma=100\nBits=1\n\n"
    t += "[cmyk_600]\nChannels=K\nGamma=100\n" + density_items(["k"]) + "Bits=1\n\n"
    for paper in ("plain", "matte", "photo", "film"):
        t += "[%s]\nChannels=K\nTableSize=9\n" % paper + grid_section(9, ["k"], 1.0) + "\n"
    return t


def acme_black():
    t = HEADER + "[quillforge_match_table]\nName=LabJet L2\nPrinter=L2\n\n"
    t += "[k_300]\nChannels=K\nGamma=100\nGamma_k=115\nBits=1\n\n"
    t += "[label]\nChannels=K\nTableSize=9\n" + grid_section(9, ["k"], 1.0)
    return t


def studio_satin_profile():
    inks = SIX
    t = HEADER + "[Tintwell_Profile]\nName=Studio Satin 300\nPrinter=Epson_PhotoStudio_6C\n"
    t += "Creationdate=04-Mar-2026 10:15\n\n"
    t += "[Color_Profile]\nName=Studio Satin 300\n" + channels_item(inks) + "Format=4\n"
    t += "ProfileMaxInk=260,0\nDatafileVersion=2\nDefaultMaxInk=260\nGamma=100\n"
    t += "Saturation=100\nUcr_Up=40\n" + ranges(inks) + patch_section(patch_set(True)) + "\n"
    t += "; Measured for cartridge 0 at quality 3, the profile's own.\n"
    t += "[Linearization]\nCartridge=0\nQuality=3\nChannels=k,c,m,y,c2,m2\nLinmode=Density\n"
    t += density_items(inks)
    return t


def office_recycled_profile():
    inks = FOUR
    t = HEADER + "[Quillforge_Profile]\nName=Office Recycled\nPrinter=HP_InkDesk_D500\n\n"
    t += "; A copy of the plain paper: curves and table come from the colour match file.\n"
    t += "[Color_Profile]\nName=Office Recycled\nProfilestate=8\n" + channels_item(inks) + "\n"
    t += "[Linearization]\nCartridge=0\nQuality=1\nChannels=k,c,m,y\nLinmode=HValues\n"
    t += hvalue_items(inks) + "\n"
    # The printer settings the profile was measured with (a short opaque blob).
    import base64
    public = bytes(range(0, 96))
    private = b"InkDesk D500 Office Recycled " + bytes(range(200, 235))
    t += "[Devmode]\nPublicLen=%d\nPrivateLen=%d\n" % (len(public), len(private))
    for i in range(0, len(public), 48):
        t += "PublicData%d=%s\n" % (i // 48, base64.b64encode(public[i:i + 48]).decode())
    t += "PrivateData0=%s\n" % base64.b64encode(private).decode()
    return t


def luminance_grid(size):
    """A one-ink grid: black by the luminance of the colour."""
    return grid_lines(size,
                      lambda r, g, b: [round(255 * (0.299 * r + 0.587 * g + 0.114 * b) / 16)])


def identity_grid(size):
    """A C, M, Y grid whose inks are the inverse of R, G, B (a file value is the colour)."""
    return grid_lines(size, lambda r, g, b: [min(255, round(255 * v / 16)) for v in (r, g, b)])


LASER_PAPERS = (("plain", 100), ("glossy", 105))


def laser_colour(name, printer, inks):
    """A page printer's colour toner: 8-bit samples that its own interpreter renders, linear
    curves. RGB printers get the inverse of the colours, CMYK printers the separation of the
    model above with a 300 % toner limit."""
    t = HEADER + "[quillforge_match_table]\nName=%s\nPrinter=%s\n\n" % (name, printer)
    t += "[laser_600]\n" + channels_item(inks) + "Gamma=100\nBits=8\n\n"
    for paper, saturation in LASER_PAPERS:
        t += "[%s]\n" % paper + channels_item(inks) + "Saturation=%d\nTableSize=9\n" % saturation
        t += identity_grid(9) if len(inks) == 3 else grid_section(9, inks, 3.0)
        t += "\n"
    return t


def laser_black(name, printer, bits):
    """A page printer's black toner: grey by luminance, 1-bit dots or 8-bit samples."""
    t = HEADER + "[quillforge_match_table]\nName=%s\nPrinter=%s\n\n" % (name, printer)
    t += "[laser_600]\nChannels=K\nGamma=100\nBits=%d\n\n" % bits
    for paper, _ in LASER_PAPERS:
        t += "[%s]\nChannels=K\nTableSize=9\n" % paper + luminance_grid(9) + "\n"
    return t


def image_contone():
    """The image descriptions' table: contone cyan, magenta and yellow that are the inverse of
    red, green and blue (a file value is the RGB value itself), linear curves. The paper is
    described by the sRGB output profile srgb.qfd: colour matching converts the page into
    sRGB, and without matching the values go into the file unchanged (data version 3: the
    inks are the file's samples, without the ink curve of a printing press)."""
    inks = ["c", "m", "y"]
    t = HEADER + "[quillforge_match_table]\nName=Image files, contone\nPrinter=IMAGE\n\n"
    for dpi in (150, 300, 600, 720):
        t += "[image_%d]\n" % dpi + channels_item(inks) + "Gamma=100\nBits=8\n\n"
    t += "; 16-bit samples.\n[image16_720]\n" + channels_item(inks) + "Gamma=100\nBits=16\n\n"
    t += "[image]\n" + channels_item(inks) + "Format=2\nICCfilename=srgb\nDatafileVersion=3\n"
    return t


# ---- ICC profile ----

def s15(v):
    return struct.pack(">i", int(round(v * 65536)))


def xyz_tag(x, y, z):
    return b"XYZ " + b"\0" * 4 + s15(x) + s15(y) + s15(z)


def text_desc(text):
    t = text.encode("ascii") + b"\0"
    return (b"desc" + b"\0" * 4 + struct.pack(">I", len(t)) + t +
            b"\0" * 4 + b"\0" * 4 + b"\0" * 2 + b"\0" + b"\0" * 67)


def text_tag(text):
    return b"text" + b"\0" * 4 + text.encode("ascii") + b"\0"


def curve_gamma(g):
    return b"curv" + b"\0" * 4 + struct.pack(">I", 1) + struct.pack(">H", int(round(g * 256)))


def primaries_to_xyz(prim, white):
    # Columns: XYZ of each primary scaled so that R + G + B = white.
    cols = [(x / y, 1.0, (1 - x - y) / y) for x, y in prim]
    m = [[cols[c][r] for c in range(3)] for r in range(3)]
    det = (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]))
    inv = [[(m[(j + 1) % 3][(i + 1) % 3] * m[(j + 2) % 3][(i + 2) % 3] -
             m[(j + 1) % 3][(i + 2) % 3] * m[(j + 2) % 3][(i + 1) % 3]) / det
            for j in range(3)] for i in range(3)]
    s = [sum(inv[i][k] * white[k] for k in range(3)) for i in range(3)]
    return [[cols[c][r] * s[c] for r in range(3)] for c in range(3)]


def icc_profile():
    d50 = (0.9642, 1.0, 0.8249)
    prim = [(0.7347, 0.2653), (0.1152, 0.8264), (0.1566, 0.0177)]
    rgb = primaries_to_xyz(prim, d50)
    tags = [
        (b"desc", text_desc("Wide Gamut RGB (Quillforge sample)")),
        (b"cprt", text_tag("No copyright, use freely")),
        (b"wtpt", xyz_tag(*d50)),
        (b"rXYZ", xyz_tag(*rgb[0])),
        (b"gXYZ", xyz_tag(*rgb[1])),
        (b"bXYZ", xyz_tag(*rgb[2])),
        (b"rTRC", curve_gamma(2.2)),
        (b"gTRC", curve_gamma(2.2)),
        (b"bTRC", curve_gamma(2.2)),
    ]
    offset = 128 + 4 + 12 * len(tags)
    table, data = b"", b""
    for sig, body in tags:
        while (offset + len(data)) % 4:
            data += b"\0"
        table += sig + struct.pack(">II", offset + len(data), len(body))
        data += body
    body = struct.pack(">I", len(tags)) + table + data
    while len(body) % 4:
        body += b"\0"
    size = 128 + len(body)
    header = (struct.pack(">I", size) + b"\0\0\0\0" + struct.pack(">I", 0x02100000) +
              b"mntrRGB XYZ " + struct.pack(">6H", 2026, 3, 4, 10, 15, 0) + b"acsp" +
              b"\0" * 4 + struct.pack(">I", 0) + b"\0" * 8 + b"\0" * 8 +
              struct.pack(">I", 0) + s15(d50[0]) + s15(d50[1]) + s15(d50[2]) + b"\0" * 4 +
              b"\0" * 16 + b"\0" * 28)
    assert len(header) == 128
    return header + body


def curve_table(f, n=1024):
    body = b"".join(struct.pack(">H", int(round(65535 * f(i / (n - 1))))) for i in range(n))
    return b"curv" + b"\0" * 4 + struct.pack(">I", n) + body


def srgb_decode(v):
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4


def icc_file(desc, cls, white, colorants, trc):
    """An ICC version 2 RGB matrix profile: white point, colorants (XYZ of each primary,
    D50) and one tone curve tag body for all three channels."""
    tags = [
        (b"desc", text_desc(desc)),
        (b"cprt", text_tag("No copyright, use freely")),
        (b"wtpt", xyz_tag(*white)),
        (b"rXYZ", xyz_tag(*colorants[0])),
        (b"gXYZ", xyz_tag(*colorants[1])),
        (b"bXYZ", xyz_tag(*colorants[2])),
        (b"rTRC", trc),
        (b"gTRC", trc),
        (b"bTRC", trc),
    ]
    offset = 128 + 4 + 12 * len(tags)
    table, data = b"", b""
    for sig, body in tags:
        while (offset + len(data)) % 4:
            data += b"\0"
        table += sig + struct.pack(">II", offset + len(data), len(body))
        data += body
    body = struct.pack(">I", len(tags)) + table + data
    while len(body) % 4:
        body += b"\0"
    size = 128 + len(body)
    d50 = (0.9642, 1.0, 0.8249)
    header = (struct.pack(">I", size) + b"\0\0\0\0" + struct.pack(">I", 0x02100000) +
              cls + b"RGB XYZ " + struct.pack(">6H", 2026, 3, 4, 10, 15, 0) + b"acsp" +
              b"\0" * 4 + struct.pack(">I", 0) + b"\0" * 8 + b"\0" * 8 +
              struct.pack(">I", 0) + s15(d50[0]) + s15(d50[1]) + s15(d50[2]) + b"\0" * 4 +
              b"\0" * 16 + b"\0" * 28)
    assert len(header) == 128
    return header + body


def srgb_profile():
    """The output space of the image-file printers: sRGB (IEC 61966-2-1) with its colorants
    adapted to D50 (Bradford) and its tone curve sampled at 1024 points."""
    colorants = [(0.4361, 0.2225, 0.0139), (0.3851, 0.7169, 0.0971), (0.1431, 0.0606, 0.7141)]
    return icc_file("sRGB output (Quillforge image files)", b"prtr", (0.9642, 1.0, 0.8249),
                    colorants, curve_table(srgb_decode))


def check_icc(path):
    import ctypes
    import ctypes.util
    name = ctypes.util.find_library("lcms2") or "liblcms2.so.2"
    lcms = ctypes.CDLL(name)
    lcms.cmsOpenProfileFromFile.restype = ctypes.c_void_p
    lcms.cmsCreate_sRGBProfile.restype = ctypes.c_void_p
    lcms.cmsCreateTransform.restype = ctypes.c_void_p
    lcms.cmsCreateTransform.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p,
                                        ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint32]
    lcms.cmsDoTransform.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p,
                                    ctypes.c_uint32]
    lcms.cmsCloseProfile.argtypes = [ctypes.c_void_p]
    lcms.cmsDeleteTransform.argtypes = [ctypes.c_void_p]
    profile = lcms.cmsOpenProfileFromFile(path.encode(), b"r")
    if not profile:
        raise SystemExit("Little CMS cannot open " + path)
    srgb = lcms.cmsCreate_sRGBProfile()
    type_rgb_8 = (4 << 16) | (3 << 3) | 1
    xform = lcms.cmsCreateTransform(profile, type_rgb_8, srgb, type_rgb_8, 1, 0)
    if not xform:
        raise SystemExit("Little CMS cannot build a transform from " + path)
    src = (ctypes.c_uint8 * 6)(255, 255, 255, 0, 0, 0)
    dst = (ctypes.c_uint8 * 6)()
    lcms.cmsDoTransform(xform, src, dst, 2)
    print("lcms: white ->", list(dst[:3]), "black ->", list(dst[3:]))
    lcms.cmsDeleteTransform(xform)
    lcms.cmsCloseProfile(profile)
    lcms.cmsCloseProfile(srgb)


def main():
    write(os.path.join(COLORS, "PS6C_PK.qfm"), epson_photo_black())
    write(os.path.join(COLORS, "PS6C_MK.qfm"), epson_matte_black())
    write(os.path.join(COLORS, "D500_CMYK.qfm"), hp_colour())
    write(os.path.join(COLORS, "PJ9_CMYK.qfm"), canon_photo())
    write(os.path.join(COLORS, "PC1_RGB.qfm"),
          contone("PhotoCard 1, dye sublimation", "PC1",
                  [("pc_300", 8), ("pc_300_16", 16), ("pc_600", 8)]))
    write(os.path.join(COLORS, "PJL2_RGB.qfm"),
          contone("PosterJet L2, contone", "PJL2", [("pl_600", 8), ("pl_600_16", 16)]))
    write(os.path.join(COLORS, "D500_K.qfm"), hp_black())
    write(os.path.join(COLORS, "R44_RGB.qfm"), hp_large_format())
    write(os.path.join(COLORS, "IMG.qfm"), image_contone())
    write(os.path.join(COLORS, "CL600_RGB.qfm"),
          laser_colour("ColorLaser CL600, colour toner", "CL600", ["c", "m", "y"]))
    write(os.path.join(COLORS, "CL600_K.qfm"), laser_black("ColorLaser CL600, black toner",
                                                            "CL600", 1))
    write(os.path.join(COLORS, "PS800_CMYK.qfm"),
          laser_colour("PageStudio PS800, colour toner", "PS800", FOUR))
    write(os.path.join(COLORS, "PS800_K.qfm"), laser_black("PageStudio PS800, black toner",
                                                            "PS800", 8))
    write(os.path.join(ACME, "L2_K.qfm"), acme_black())
    write(os.path.join(PROFILES, "studio_satin_300.qfr"), studio_satin_profile())
    write(os.path.join(PROFILES, "office_recycled.qfr"), office_recycled_profile())
    icc = os.path.join(PROFILES, "widegamut.qfd")
    with open(icc, "wb") as f:
        f.write(icc_profile())
    srgb = os.path.join(PROFILES, "srgb.qfd")
    with open(srgb, "wb") as f:
        f.write(srgb_profile())
    if "--check" in sys.argv:
        check_icc(icc)
        check_icc(srgb)


if __name__ == "__main__":
    main()
