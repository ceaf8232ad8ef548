#!/usr/bin/env python3
"""Gives the maps their kill feed: the feed's networked object, the HUD panel its lines go to, the single
kill notice, and the line template (content/templates/KillFeedRow.json).

Idempotent: run from the repository root after a map is regenerated: python3 content/tools/add_kill_feed.py
"""
import json
import os

import map_scenes

ROOT = os.path.join(os.path.dirname(__file__), "..")
FEED_VIEW_ID = 2  # the match object is 1


def rect(size, pos, anchor=(0.5, 0.5)):
    return {"type": "RectTransform", "fields": {"anchorMin": list(anchor), "anchorMax": list(anchor),
                                                 "pivot": [0.5, 0.5], "sizeDelta": size, "anchoredPosition": pos}}


def text(name, ident, size, pos, font, align="MiddleCenter"):
    return {"name": name, "id": ident, "transform": rect(size, pos),
            "components": [{"type": "Text", "fields": {"text": "", "fontSize": font, "alignment": align}}]}


def row_template():
    return {"object": {
        "name": "KillFeedRow",
        "transform": rect([420, 26], [0, 0]),
        "components": [
            {"type": "CanvasGroup", "id": "alpha"},
            {"type": "vg_KillFeedUI", "fields": {
                "KillerText": {"$ref": "killer", "component": "Text"},
                "WeaponText": {"$ref": "weapon", "component": "Text"},
                "KilledText": {"$ref": "killed", "component": "Text"},
                "KillTypeImage": {"$ref": "headshot"},
                "Alpha": {"$ref": "alpha"}}},
        ],
        "children": [
            text("Killer", "killer", [150, 24], [-135, 0], 15, "MiddleRight"),
            text("Weapon", "weapon", [120, 24], [0, 0], 13),
            text("Killed", "killed", [150, 24], [135, 0], 15, "MiddleLeft"),
            {"name": "HeadShot", "id": "headshot", "active": False, "transform": rect([18, 18], [70, 0]),
             "components": [{"type": "Image", "fields": {"color": "FF3030FF", "sprite": "Headshot"}}]},
        ],
    }}


def hud_children():
    panel = {"name": "KillFeedPanel", "id": "killFeedPanel", "transform": rect([420, 220], [420, 200]),
             "components": [{"type": "VerticalLayoutGroup"}]}
    notice = {"name": "LocalKill", "id": "localKill", "active": False, "transform": rect([420, 110], [0, 140]),
              "components": [{"type": "CanvasGroup", "id": "localKillAlpha"},
                             {"type": "vg_LocalKillUI", "fields": {
                                 "NameText": {"$ref": "localKillName", "component": "Text"},
                                 "ValueText": {"$ref": "localKillValue", "component": "Text"},
                                 "ExtraText": {"$ref": "localKillExtra", "component": "Text"},
                                 "Alpha": {"$ref": "localKillAlpha"}}}],
              "children": [text("Name", "localKillName", [400, 30], [0, 35], 22),
                           text("Value", "localKillValue", [400, 28], [0, 5], 18),
                           text("Extra", "localKillExtra", [400, 44], [0, -35], 14)]}
    return [panel, notice]


def patch_map(scene):
    objects = scene["objects"]
    if not any(o.get("name") == "KillFeed" for o in objects):
        at = next(i for i, o in enumerate(objects) if o.get("name") == "MatchObject") + 1
        objects.insert(at, {"name": "KillFeed", "components": [
            {"type": "NetworkView", "fields": {"ViewId": FEED_VIEW_ID}}, {"type": "vg_KillFeed"}]})
    hud = next(o for o in objects if o.get("name") == "RoomHUD")
    names = {c.get("name") for c in hud.get("children", [])}
    for child in hud_children():
        if child["name"] not in names:
            hud["children"].append(child)
    ui = next(c for c in hud["components"] if c["type"] == "vg_UIReferences")
    ui["fields"].update({"KillfeedTemplate": {"$template": "KillFeedRow"},
                         "KillfeedPanel": {"$ref": "killFeedPanel"},
                         "LocalKillIndividual": {"$ref": "localKill"}})


def main():
    with open(os.path.join(ROOT, "templates", "KillFeedRow.json"), "w") as f:
        json.dump(row_template(), f, indent=1)
        f.write("\n")
    map_scenes.patch_maps(patch_map)


if __name__ == "__main__":
    main()
