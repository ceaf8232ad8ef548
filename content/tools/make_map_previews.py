#!/usr/bin/env python3
"""Renders each map's preview (content/ui/<Map>Preview.png) from the map itself: its collision boxes seen
from above, lowest first, coloured by surface tag and lit by height, with the team spawns marked; writes
content/ui/Previews.json for make_icons.py, which lists the previews among the sprites.

Run after changing a map, then make_icons.py: python3 content/tools/make_map_previews.py [--out DIR]
"""
import argparse
import json
import math
import os

from pngwrite import Canvas, write_png

MAPS = ["Harbor", "Citadel"]
WIDTH, HEIGHT, MARGIN = 256, 160, 8
SURFACES = {"Wood": (0.55, 0.38, 0.22), "Concrete": (0.62, 0.62, 0.6), "Metal": (0.45, 0.5, 0.56),
            "Dirt": (0.5, 0.42, 0.3), "Water": (0.2, 0.4, 0.65)}
OTHER = (0.4, 0.4, 0.4)
TEAMS = {"Delta": (0.18, 0.42, 1.0), "Recon": (0.25, 0.81, 0.31)}


def rotation(euler):
    """Euler degrees applied z, then x, then y (the engine's order), as a function on points."""
    x, y, z = (math.radians(a) for a in euler)

    def apply(p):
        px, py, pz = p
        px, py = px * math.cos(z) - py * math.sin(z), px * math.sin(z) + py * math.cos(z)
        py, pz = py * math.cos(x) - pz * math.sin(x), py * math.sin(x) + pz * math.cos(x)
        px, pz = px * math.cos(y) + pz * math.sin(y), -px * math.sin(y) + pz * math.cos(y)
        return (px, py, pz)
    return apply


def walk(objects, parent, boxes, spawns):
    for o in objects:
        t = o.get("transform", {})
        if t.get("type") == "RectTransform":
            continue
        pos = t.get("position", [0, 0, 0])
        rot = rotation(t.get("rotation", [0, 0, 0]))

        def world(p, rot=rot, pos=pos):
            q = rot(p)
            return parent((q[0] + pos[0], q[1] + pos[1], q[2] + pos[2]))
        for c in o.get("components", []):
            if c["type"] == "BoxCollider" and not c.get("fields", {}).get("isTrigger"):
                sx, sy, sz = c.get("fields", {}).get("size", [1, 1, 1])
                cx, cy, cz = c.get("fields", {}).get("center", [0, 0, 0])
                corners = [world((cx + dx * sx / 2, cy + dy * sy / 2, cz + dz * sz / 2))
                           for dx in (-1, 1) for dy in (-1, 1) for dz in (-1, 1)]
                boxes.append((o.get("tag", ""), corners))
            if c["type"] == "vg_SpawnPoint":
                spawns.append((c.get("fields", {}).get("m_Team", ""), world((0, 0, 0))))
        walk(o.get("children", []), world, boxes, spawns)


def hull(points):
    pts = sorted(set(points))
    if len(pts) < 3:
        return pts

    def cross(o, a, b):
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])
    lower, upper = [], []
    for p in pts:
        while len(lower) >= 2 and cross(lower[-2], lower[-1], p) <= 0:
            lower.pop()
        lower.append(p)
    for p in reversed(pts):
        while len(upper) >= 2 and cross(upper[-2], upper[-1], p) <= 0:
            upper.pop()
        upper.append(p)
    return lower[:-1] + upper[:-1]


def render(scene):
    boxes, spawns = [], []
    walk(scene["objects"], lambda p: p, boxes, spawns)
    xs = [c[0] for _, cs in boxes for c in cs]
    zs = [c[2] for _, cs in boxes for c in cs]
    x0, x1, z0, z1 = min(xs), max(xs), min(zs), max(zs)
    scale = min((WIDTH - 2 * MARGIN) / (x1 - x0), (HEIGHT - 2 * MARGIN) / (z1 - z0))
    ox = (WIDTH - (x1 - x0) * scale) / 2
    oz = (HEIGHT - (z1 - z0) * scale) / 2

    def to_px(x, z):  # north (+z) up
        return (ox + (x - x0) * scale, HEIGHT - (oz + (z - z0) * scale))
    canvas = Canvas(WIDTH, HEIGHT, samples=2)
    canvas.rect(0, 0, WIDTH, HEIGHT, (0.12, 0.14, 0.17, 1))
    tops = [max(c[1] for c in cs) for _, cs in boxes]
    lo, hi = min(tops), max(tops)
    for (tag, corners), top in sorted(zip(boxes, tops), key=lambda b: b[1]):
        shape = hull([to_px(c[0], c[2]) for c in corners])
        if len(shape) < 3:
            continue
        light = 0.7 + 0.5 * ((top - lo) / (hi - lo) if hi > lo else 0)
        base = SURFACES.get(tag, OTHER)
        shadow = [(x + 2, y + 2) for x, y in shape]
        canvas.polygon(shadow, (0, 0, 0, 0.35))
        canvas.polygon(shape, tuple(min(1.0, v * light) for v in base) + (1,))
    for team, (x, _, z) in spawns:
        if team in TEAMS:
            px, py = to_px(x, z)
            canvas.circle(px, py, 3.2, (1, 1, 1, 1))
            canvas.circle(px, py, 2.2, TEAMS[team] + (1,))
    return canvas


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", default=root, help="content folder to write ui/ into")
    args = parser.parse_args()
    out = os.path.join(args.out, "ui")
    os.makedirs(out, exist_ok=True)
    pages = []
    for name in MAPS:
        with open(os.path.join(root, "scenes", name + ".json")) as f:
            scene = json.load(f)
        file = name + "Preview.png"
        write_png(os.path.join(out, file), WIDTH, HEIGHT, render(scene).bytes())
        pages.append({"file": file, "width": WIDTH, "height": HEIGHT,
                      "sprites": {name + "Preview": [0, 0, WIDTH, HEIGHT]}})
    with open(os.path.join(out, "Previews.json"), "w") as f:
        json.dump({"pages": pages}, f, indent=1, sort_keys=True)
        f.write("\n")


if __name__ == "__main__":
    main()
