#!/usr/bin/env python3
"""Puts an icon from the atlas (make_icons.py) on each touch button of content/templates/TouchControls.json:
the button keeps its rectangle (what a finger hits) as a dark backing, and an Icon child draws the sprite.

Idempotent: python3 content/tools/add_touch_icons.py
"""
import json
import os

ROOT = os.path.join(os.path.dirname(__file__), "..")
ICONS = {"Fire": "TouchFire", "Aim": "TouchAim", "Reload": "TouchReload", "Jump": "TouchJump",
         "Crouch": "TouchCrouch", "Kit": "TouchKit", "Pause": "TouchPause", "Chat": "TouchChat",
         "PreviousWeapon": "TouchSwitch", "NextWeapon": "TouchSwitch"}
BACKING = [0.05, 0.06, 0.08, 0.45]


def icon(sprite):
    return {"name": "Icon",
            "transform": {"type": "RectTransform", "fields": {"anchorMin": [0.15, 0.15], "anchorMax": [0.85, 0.85],
                                                              "sizeDelta": [0, 0], "anchoredPosition": [0, 0]}},
            "components": [{"type": "Image", "fields": {"sprite": sprite, "color": [1, 1, 1, 0.9],
                                                        "raycastTarget": False}}]}


def main():
    path = os.path.join(ROOT, "templates", "TouchControls.json")
    with open(path) as f:
        data = json.load(f)
    for button in data["object"]["children"]:
        sprite = ICONS.get(button["name"])
        if not sprite:
            continue
        for c in button.get("components", []):
            if c["type"] == "Image":
                c.setdefault("fields", {})["color"] = BACKING
        button["children"] = [c for c in button.get("children", []) if c.get("name") != "Icon"] + [icon(sprite)]
    with open(path, "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
