#!/usr/bin/env python3
"""Draws the game's icons into one atlas (content/ui/Icons.png): the nine weapons (kill feed, HUD
loadout, pick-up prompt), the head-shot mark, the stand and crouch states, the lock, the death mark and
the touch buttons, the name plate's talking and far marks, and a flag's three states in capture the flag; writes content/ui/Sprites.json, which also lists the map previews
(make_map_previews.py).

White shapes on transparency, so a widget's colour tints them. Deterministic: a test compares the
committed files with a fresh run. Run from anywhere: python3 content/tools/make_icons.py [--out DIR]
"""
import argparse
import json
import math
import os

from pngwrite import Canvas, write_png

CELL = 48
COLUMNS = 8
W = (1, 1, 1, 1)


def gun(c, ox, oy, length, barrel, stock=True, mag=True, scope=False, grip=True, drum=False):
    """A side view of a gun facing right, scaled to the cell."""
    top, bottom = 18, 26
    start = 24 - length / 2
    c.rect(start + 8, top, start + length - barrel, bottom, W, ox, oy)      # receiver
    c.rect(start + length - barrel, top + 2, start + length, top + 5, W, ox, oy)  # barrel
    if stock:
        c.polygon([(start, top + 1), (start + 9, top + 1), (start + 9, bottom), (start, bottom + 4)], W, ox, oy)
    if grip:
        g = start + length * 0.42
        c.polygon([(g, bottom), (g + 5, bottom), (g + 3, bottom + 10), (g - 2, bottom + 10)], W, ox, oy)
    if mag:
        m = start + length * 0.58
        c.polygon([(m, bottom), (m + 5, bottom), (m + 7, bottom + 11), (m + 2, bottom + 11)], W, ox, oy)
    if drum:
        c.circle(start + length * 0.6, bottom + 5, 5, W, ox, oy)
    if scope:
        c.rect(start + length * 0.35, top - 6, start + length * 0.7, top - 2, W, ox, oy)
        c.rect(start + length * 0.45, top - 2, start + length * 0.5, top, W, ox, oy)


def pistol(c, ox, oy):
    c.rect(12, 16, 36, 22, W, ox, oy)
    c.polygon([(14, 22), (21, 22), (19, 36), (12, 36)], W, ox, oy)
    c.rect(21, 22, 25, 26, W, ox, oy)


def knife(c, ox, oy):
    c.polygon([(20, 22), (42, 20), (36, 26), (20, 26)], W, ox, oy)
    c.rect(8, 21, 20, 27, W, ox, oy)
    c.rect(18, 18, 21, 30, W, ox, oy)


def grenade(c, ox, oy):
    c.circle(24, 28, 11, W, ox, oy)
    c.rect(20, 13, 28, 18, W, ox, oy)
    c.polygon([(28, 14), (36, 10), (37, 13), (29, 17)], W, ox, oy)


def bottle(c, ox, oy):
    c.polygon([(17, 20), (31, 20), (32, 40), (16, 40)], W, ox, oy)
    c.rect(21, 10, 27, 20, W, ox, oy)
    c.polygon([(22, 3), (26, 3), (28, 8), (24, 11), (20, 8)], W, ox, oy)  # the flame


def skull(c, ox, oy):
    c.circle(24, 20, 13, W, ox, oy)
    c.rect(17, 28, 31, 38, W, ox, oy)
    c.circle(19, 20, 4, (0, 0, 0, 1), ox, oy)
    c.circle(29, 20, 4, (0, 0, 0, 1), ox, oy)


def headshot(c, ox, oy):
    for r, a in ((16, 1), (12, 0)):
        c.circle(24, 24, r, (1, 1, 1, a) if a else (0, 0, 0, 1), ox, oy)
    c.circle(24, 24, 4, W, ox, oy)
    for dx, dy in ((0, -1), (0, 1), (-1, 0), (1, 0)):
        c.rect(24 + dx * 10 - 1.5 + (0 if dx else 0), 24 + dy * 10 - 1.5, 24 + dx * 21 + 1.5, 24 + dy * 21 + 1.5, W, ox, oy)


def person(c, ox, oy, crouch=False):
    if crouch:
        c.circle(24, 16, 5, W, ox, oy)
        c.polygon([(18, 22), (30, 22), (32, 32), (16, 32)], W, ox, oy)
        c.polygon([(16, 32), (34, 32), (36, 40), (14, 40)], W, ox, oy)
    else:
        c.circle(24, 8, 5, W, ox, oy)
        c.rect(18, 14, 30, 28, W, ox, oy)
        c.rect(18, 28, 23, 42, W, ox, oy)
        c.rect(25, 28, 30, 42, W, ox, oy)


def lock(c, ox, oy):
    c.rect(13, 22, 35, 40, W, ox, oy)
    c.rect(15, 10, 19, 22, W, ox, oy)
    c.rect(29, 10, 33, 22, W, ox, oy)
    c.rect(15, 8, 33, 12, W, ox, oy)


def arrow_up(c, ox, oy):
    c.polygon([(24, 8), (38, 24), (30, 24), (30, 40), (18, 40), (18, 24), (10, 24)], W, ox, oy)


def crosshair(c, ox, oy):
    c.circle(24, 24, 5, W, ox, oy)
    for x0, y0, x1, y1 in ((22, 4, 26, 16), (22, 32, 26, 44), (4, 22, 16, 26), (32, 22, 44, 26)):
        c.rect(x0, y0, x1, y1, W, ox, oy)


def reload(c, ox, oy):
    pts = []
    for i in range(19):
        a = math.radians(40 + i * 15)
        pts.append((24 + 15 * math.cos(a), 24 + 15 * math.sin(a)))
    for a, b in zip(pts, pts[1:]):  # a thick arc as little quads
        c.polygon([a, b, (24 + (b[0] - 24) * 0.7, 24 + (b[1] - 24) * 0.7), (24 + (a[0] - 24) * 0.7, 24 + (a[1] - 24) * 0.7)], W, ox, oy)
    end = pts[0]
    c.polygon([(end[0] + 7, end[1] - 4), (end[0] - 5, end[1] - 6), (end[0] + 1, end[1] + 6)], W, ox, oy)


def pause(c, ox, oy):
    c.rect(14, 10, 21, 38, W, ox, oy)
    c.rect(27, 10, 34, 38, W, ox, oy)


def rows(c, ox, oy):
    for y in (12, 22, 32):
        c.rect(8, y, 40, y + 5, W, ox, oy)


def kit(c, ox, oy):
    c.rect(8, 14, 40, 38, W, ox, oy)
    c.rect(20, 10, 28, 14, W, ox, oy)
    c.rect(21, 18, 27, 34, (0, 0, 0, 1), ox, oy)
    c.rect(16, 23, 32, 29, (0, 0, 0, 1), ox, oy)


def bubble(c, ox, oy):
    c.rect(8, 10, 40, 32, W, ox, oy)
    c.polygon([(14, 32), (24, 32), (12, 42)], W, ox, oy)


def swap(c, ox, oy):
    c.polygon([(8, 16), (30, 16), (30, 10), (40, 19), (30, 28), (30, 22), (8, 22)], W, ox, oy)
    c.polygon([(40, 30), (18, 30), (18, 24), (8, 33), (18, 42), (18, 36), (40, 36)], W, ox, oy)


def speaker(c, ox, oy):
    c.rect(6, 18, 14, 30, W, ox, oy)
    c.polygon([(14, 18), (24, 8), (24, 40), (14, 30)], W, ox, oy)
    for r in (9, 16):  # sound waves: thick arcs as little quads
        pts = [(24 + r * math.cos(math.radians(a)), 24 + r * math.sin(math.radians(a))) for a in range(-50, 51, 10)]
        for a, b in zip(pts, pts[1:]):
            c.polygon([a, b, (24 + (b[0] - 24) * (r - 3) / r, 24 + (b[1] - 24) * (r - 3) / r),
                       (24 + (a[0] - 24) * (r - 3) / r, 24 + (a[1] - 24) * (r - 3) / r)], W, ox, oy)


def flag(c, ox, oy, state):
    """A flag on its pole: standing (home), leaning with speed marks (taken), or lying (dropped)."""
    if state == "home":
        c.rect(9, 41, 25, 44, W, ox, oy)   # foot
        c.rect(15, 5, 18, 42, W, ox, oy)   # pole
        c.polygon([(18, 6), (40, 13), (18, 21)], W, ox, oy)
    elif state == "taken":
        c.polygon([(22, 44), (25, 44), (35, 6), (32, 5)], W, ox, oy)  # the pole, leaning forward
        c.polygon([(34, 6), (44, 22), (30, 20)], W, ox, oy)
        for y in (14, 22, 30):  # speed marks behind it
            c.rect(4, y, 4 + (30 - y) // 2 + 10, y + 3, W, ox, oy)
    else:
        c.rect(4, 38, 44, 41, W, ox, oy)   # the pole on the ground
        c.rect(40, 34, 44, 45, W, ox, oy)  # its foot, on its side
        c.polygon([(6, 38), (14, 22), (22, 38)], W, ox, oy)
        for x in (28, 33):  # a countdown's dots: it goes home by itself
            c.circle(x, 30, 2, W, ox, oy)


def marker(c, ox, oy):
    c.polygon([(8, 10), (40, 10), (24, 38)], W, ox, oy)
    c.polygon([(16, 15), (32, 15), (24, 29)], (0, 0, 0, 1), ox, oy)


ICONS = [
    ("IconAR7", lambda c, x, y: gun(c, x, y, 42, 10)),
    ("IconP9", pistol),
    ("IconFrag", grenade),
    ("IconKnife", knife),
    ("IconK12", lambda c, x, y: gun(c, x, y, 44, 16, mag=False)),
    ("IconSR3", lambda c, x, y: gun(c, x, y, 46, 16, scope=True)),
    ("IconMXBurst", lambda c, x, y: gun(c, x, y, 40, 8)),
    ("IconHornet", lambda c, x, y: gun(c, x, y, 34, 6, stock=False, mag=False, drum=True)),
    ("IconMolotov", bottle),
    ("Headshot", headshot),
    ("DeathIcon", skull),
    ("StandIcon", person),
    ("CrouchIcon", lambda c, x, y: person(c, x, y, crouch=True)),
    ("Lock", lock),
    ("TouchFire", crosshair),
    ("TouchAim", lambda c, x, y: (c.circle(24, 24, 16, W, x, y), c.circle(24, 24, 12, (0, 0, 0, 1), x, y),
                                  crosshair(c, x, y))),
    ("TouchJump", arrow_up),
    ("TouchCrouch", lambda c, x, y: person(c, x, y, crouch=True)),
    ("TouchReload", reload),
    ("TouchGrenade", grenade),
    ("TouchPause", pause),
    ("TouchScoreboard", rows),
    ("TouchKit", kit),
    ("TouchChat", bubble),
    ("TouchSwitch", swap),
    ("Talking", speaker),
    ("MateFar", marker),
    ("FlagHome", lambda c, x, y: flag(c, x, y, "home")),
    ("FlagTaken", lambda c, x, y: flag(c, x, y, "taken")),
    ("FlagDropped", lambda c, x, y: flag(c, x, y, "dropped")),
]


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", default=root, help="content folder to write ui/ into")
    args = parser.parse_args()
    out = os.path.join(args.out, "ui")
    os.makedirs(out, exist_ok=True)
    rows_needed = (len(ICONS) + COLUMNS - 1) // COLUMNS
    width, height = COLUMNS * CELL, rows_needed * CELL
    canvas = Canvas(width, height, samples=3)
    sprites = {}
    for i, (name, draw) in enumerate(ICONS):
        x, y = (i % COLUMNS) * CELL, (i // COLUMNS) * CELL
        draw(canvas, x, y)
        sprites[name] = [x, y, CELL, CELL]
    # Black marks cut holes: keep only the white, as coverage in alpha.
    for p in canvas.px:
        lum = (p[0] + p[1] + p[2]) / 3
        p[3] *= lum
        p[0] = p[1] = p[2] = 1.0
    write_png(os.path.join(out, "Icons.png"), width, height, canvas.bytes())
    pages = [{"file": "Icons.png", "width": width, "height": height, "sprites": sprites}]
    previews = os.path.join(out, "Previews.json")  # written by make_map_previews.py
    if os.path.exists(previews):
        with open(previews) as f:
            pages += json.load(f)["pages"]
    with open(os.path.join(out, "Sprites.json"), "w") as f:
        json.dump({"pages": pages}, f, indent=1, sort_keys=True)
        f.write("\n")


if __name__ == "__main__":
    main()
