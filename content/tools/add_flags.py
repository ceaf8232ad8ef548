#!/usr/bin/env python3
"""Gives the capture-the-flag map its two flags: under one object that exists only in CTF rooms, each flag
with its networked object, trigger sphere and icon anchor, standing on the map's flag anchors.

Idempotent: run from the repository root after a map is regenerated: python3 content/tools/add_flags.py
"""
import json
import os

ROOT = os.path.join(os.path.dirname(__file__), "..")
MAPS = ["Citadel"]
FLAG_VIEW_IDS = {"Delta": 20, "Recon": 21}  # 1 match, 2 kill feed
TRIGGER_RADIUS = 1.5
RETURN_SECONDS = 20
# GameData's Team1Color / Team2Color; the flag's object stands a metre up, the model's foot on the ground.
FLAG_COLOURS = {"Delta": [0.18, 0.42, 1.0, 1], "Recon": [0.25, 0.81, 0.31, 1]}


def anchor(objects, name):
    for o in objects:
        if o["name"] == "Anchors":
            for group in o.get("children", []):
                if group["name"] == "Flags":
                    for a in group["children"]:
                        if a["name"] == name:
                            return a["transform"]["position"]
    raise SystemExit("no flag anchor " + name)


def flag(team, position):
    ident = team.lower() + "Flag"
    return {
        "name": team + "Flag",
        "id": ident,
        "transform": {"position": position},
        "components": [
            {"type": "NetworkView", "fields": {"ViewId": FLAG_VIEW_IDS[team]}},
            {"type": "SphereCollider", "id": ident + "Sphere",
             "fields": {"radius": TRIGGER_RADIUS, "isTrigger": True}},
            {"type": "vg_FlagInfo", "fields": {
                "Team": team, "ReturnTime": RETURN_SECONDS,
                "IconTarget": {"$ref": ident + "Icon"},
                "SpheCollider": {"$ref": ident + "Sphere"}}},
        ],
        "children": [{"name": "Icon", "id": ident + "Icon", "transform": {"position": [0, 2.5, 0]}},
                     {"name": "Model", "transform": {"position": [0, -1, 0]},
                      "components": [{"type": "ModelRenderer", "fields": {
                          "model": "Flag", "color": FLAG_COLOURS[team]}}]}],
    }


def main():
    for name in MAPS:
        path = os.path.join(ROOT, "scenes", name + ".json")
        scene = json.load(open(path))
        objects = scene["objects"]
        holder = {
            "name": "CaptureTheFlag",
            "components": [{"type": "vg_GameModeObject", "fields": {"m_GameMode": "CTF"}}],
            "children": [flag(t, anchor(objects, t + "Flag")) for t in ("Delta", "Recon")],
        }
        at = next((i for i, o in enumerate(objects) if o["name"] == "CaptureTheFlag"), None)
        if at is None:
            objects.append(holder)
        else:
            objects[at] = holder
        with open(path, "w") as f:
            json.dump(scene, f, indent=1)
            f.write("\n")


if __name__ == "__main__":
    main()
