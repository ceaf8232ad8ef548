#!/usr/bin/env python3
"""Gives the maps their voice-chat object (it removes itself when GameData turns voice chat off).

Idempotent: run from the repository root after a map is regenerated: python3 content/tools/add_voice_chat.py
"""
import map_scenes


def patch_map(scene):
    objects = scene["objects"]
    if any(o.get("name") == "VoiceChat" for o in objects):
        return
    at = next(i for i, o in enumerate(objects) if o.get("name") == "KillFeed") + 1
    objects.insert(at, {"name": "VoiceChat", "components": [{"type": "vg_VoiceChat", "fields": {"TeamOnly": False}}]})


def main():
    map_scenes.patch_maps(patch_map)


if __name__ == "__main__":
    main()
