#!/usr/bin/env python3
"""Gives the maps their voice-chat object (it removes itself when GameData turns voice chat off).

Idempotent: run from the repository root after a map is regenerated: python3 content/tools/add_voice_chat.py
"""
import json
import os

ROOT = os.path.join(os.path.dirname(__file__), "..")
MAPS = ["Harbor", "Citadel"]


def patch_map(path):
    with open(path) as f:
        scene = json.load(f)
    objects = scene["objects"]
    if any(o.get("name") == "VoiceChat" for o in objects):
        return
    at = next(i for i, o in enumerate(objects) if o.get("name") == "KillFeed") + 1
    objects.insert(at, {"name": "VoiceChat", "components": [{"type": "vg_VoiceChat", "fields": {"TeamOnly": False}}]})
    with open(path, "w") as f:
        json.dump(scene, f, indent=1)
        f.write("\n")


def main():
    for name in MAPS:
        patch_map(os.path.join(ROOT, "scenes", name + ".json"))


if __name__ == "__main__":
    main()
