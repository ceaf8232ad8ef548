#!/usr/bin/env python3
"""Gives the maps the in-room match features' HUD and components: the room chat (its text and input on the
HUD, the chat on the match object).

Idempotent: run from the repository root after a map is regenerated:
python3 content/tools/add_match_features.py
"""
import json
import os

ROOT = os.path.join(os.path.dirname(__file__), "..")
MAPS = ["Harbor", "Citadel"]


def rect(size, pos, anchor=(0.5, 0.5), pivot=(0.5, 0.5)):
    return {"type": "RectTransform", "fields": {"anchorMin": list(anchor), "anchorMax": list(anchor),
                                                 "pivot": list(pivot), "sizeDelta": size, "anchoredPosition": pos}}


def text(name, ident, size, pos, font, align="MiddleLeft", anchor=(0.5, 0.5), pivot=(0.5, 0.5), value=""):
    return {"name": name, "id": ident, "transform": rect(size, pos, anchor, pivot),
            "components": [{"type": "Text", "fields": {"text": value, "fontSize": font, "alignment": align}}]}


def chat_children():
    lines = text("ChatText", "chatText", [460, 150], [12, 150], 14, "LowerLeft", (0, 0), (0, 0))
    field = {"name": "ChatInput", "id": "chatInput", "active": False,
             "transform": rect([460, 28], [12, 112], (0, 0), (0, 0)),
             "components": [{"type": "Image", "fields": {"color": "00000099"}},
                            {"type": "InputField", "fields": {
                                "characterLimit": 160,
                                "textComponent": {"$ref": "chatInputText", "component": "Text"}}}],
             "children": [text("Text", "chatInputText", [448, 24], [0, 0], 14)]}
    return [lines, field]


def put_children(parent, children):
    names = {c["name"] for c in children}
    parent["children"] = [c for c in parent.get("children", []) if c["name"] not in names] + children


def add_component(obj, component):
    obj["components"] = [c for c in obj["components"] if c["type"] != component["type"]] + [component]


def patch_map(path):
    with open(path) as f:
        scene = json.load(f)
    objects = scene["objects"]
    hud = next(o for o in objects if o.get("name") == "RoomHUD")
    put_children(hud, chat_children())
    ui = next(c for c in hud["components"] if c["type"] == "vg_UIReferences")
    ui["fields"].update({"ChatInputField": {"$ref": "chatInput"},
                         "ChatText": {"$ref": "chatText", "component": "Text"}})
    match = next(o for o in objects if o.get("name") == "MatchObject")
    add_component(match, {"type": "vg_ChatRoom"})
    with open(path, "w") as f:
        json.dump(scene, f, indent=1)
        f.write("\n")


def main():
    for name in MAPS:
        patch_map(os.path.join(ROOT, "scenes", name + ".json"))


if __name__ == "__main__":
    main()
