#!/usr/bin/env python3
"""Gives the maps the in-room match features' HUD and components: the room chat (its text and input on the
HUD, the chat on the match object), the kick vote (its networked object and panel), the idle and ping
warnings and the idle watch.

Idempotent: run from the repository root after a map is regenerated:
python3 content/tools/add_match_features.py
"""
import map_scenes
KICK_VIEW_ID = 22  # 1 match, 2 kill feed, 20 and 21 the flags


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


def kick_panel():
    return {"name": "KickVote", "id": "kickWindow", "active": False,
            "transform": rect([300, 150], [-12, -120], (1, 1), (1, 1)),
            "components": [{"type": "Image", "fields": {"color": "00000099"}},
                           {"type": "vg_KickVotationUI", "fields": {
                               "Window": {"$ref": "kickWindow"},
                               "TitleText": {"$ref": "kickTitle", "component": "Text"},
                               "VotingText": {"$ref": "kickQuestion", "component": "Text"},
                               "YesText": {"$ref": "kickYes", "component": "Text"},
                               "NoText": {"$ref": "kickNo", "component": "Text"},
                               "VoteConfirmation": {"$ref": "kickConfirm", "component": "Text"},
                               "KeyInfoUI": {"$ref": "kickKeys"}}}],
            "children": [text("Title", "kickTitle", [280, 22], [0, 55], 13, "MiddleCenter"),
                         text("Question", "kickQuestion", [280, 26], [0, 28], 16, "MiddleCenter"),
                         text("Yes", "kickYes", [60, 24], [-50, 0], 16, "MiddleCenter"),
                         text("No", "kickNo", [60, 24], [50, 0], 16, "MiddleCenter"),
                         text("Confirmation", "kickConfirm", [280, 22], [0, -28], 13, "MiddleCenter"),
                         text("Keys", "kickKeys", [280, 22], [0, -55], 12, "MiddleCenter",
                              value="[F1] YES    [F2] NO")]}


def warnings():
    afk = text("AFKText", "afkText", [600, 30], [0, 60], 18, "MiddleCenter")
    afk["active"] = False
    ping = text("PingWarning", "pingUI", [600, 26], [0, 95], 15, "MiddleCenter",
                value="<color=#FF5050FF>YOUR PING IS TOO HIGH FOR THIS ROOM</color>")
    ping["active"] = False
    return [afk, ping]


# Replaced where they stand, new ones appended: a rerun never reorders what others added.
def put_children(parent, children):
    kids = parent.setdefault("children", [])
    for child in children:
        at = next((i for i, c in enumerate(kids) if c["name"] == child["name"]), None)
        if at is None:
            kids.append(child)
        else:
            kids[at] = child


def add_component(obj, component):
    comps = obj["components"]
    at = next((i for i, c in enumerate(comps) if c["type"] == component["type"]), None)
    if at is None:
        comps.append(component)
    else:
        comps[at] = component


def patch_map(scene):
    objects = scene["objects"]
    hud = next(o for o in objects if o.get("name") == "RoomHUD")
    put_children(hud, chat_children() + [kick_panel()] + warnings())
    ui = next(c for c in hud["components"] if c["type"] == "vg_UIReferences")
    ui["fields"].update({"ChatInputField": {"$ref": "chatInput"},
                         "ChatText": {"$ref": "chatText", "component": "Text"},
                         "AFKText": {"$ref": "afkText", "component": "Text"},
                         "PingUI": {"$ref": "pingUI"}})
    match = next(o for o in objects if o.get("name") == "MatchObject")
    add_component(match, {"type": "vg_ChatRoom"})
    add_component(match, {"type": "vg_AFK"})
    kick = {"name": "KickVotation", "components": [
        {"type": "NetworkView", "fields": {"ViewId": KICK_VIEW_ID}}, {"type": "vg_KickVotation"}]}
    at = next((i for i, o in enumerate(objects) if o.get("name") == "KickVotation"), None)
    if at is None:
        objects.insert(objects.index(match) + 1, kick)
    else:
        objects[at] = kick


def main():
    map_scenes.patch_maps(patch_map)


if __name__ == "__main__":
    main()
