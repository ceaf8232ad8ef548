#!/usr/bin/env python3
"""Gives the maps the kill camera's HUD panel (killer, health, weapon, respawn count) and spectator mode: a
free camera under the match object, a button beside the team choice that switches it on and a panel with the way back.

Idempotent: run from the repository root after a map is regenerated: python3 content/tools/add_kill_cam.py
"""
import map_scenes
from add_match_features import add_component, put_children, rect, text


def kill_cam_panel():
    name = text("KillerName", "killCamKiller", [300, 30], [0, 40], 22, "MiddleCenter")
    health = text("KillerHealth", "killCamHealth", [300, 24], [0, 12], 16, "MiddleCenter")
    gun = text("GunName", "killCamGun", [300, 22], [0, -14], 14, "MiddleCenter")
    icon = {"name": "GunIcon", "id": "killCamGunIcon", "transform": rect([96, 32], [0, -44]),
            "components": [{"type": "Image", "fields": {"color": "FFFFFFFF", "preserveAspect": True}}]}
    spectating = text("Spectating", "killCamSpectating", [300, 40], [0, 96], 18, "MiddleCenter")
    count = text("RespawnCount", "respawnCount", [300, 26], [0, -78], 18, "MiddleCenter")
    return {"name": "KillCam", "id": "killCamPanel", "active": False,
            "transform": rect([320, 230], [0, 150], (0.5, 0), (0.5, 0)),
            "components": [{"type": "Image", "fields": {"color": "00000099"}},
                           {"type": "vg_KillCamUI", "id": "killCamUI", "fields": {
                               "KillerNameText": {"$ref": "killCamKiller", "component": "Text"},
                               "KillerHealthText": {"$ref": "killCamHealth", "component": "Text"},
                               "GunNameText": {"$ref": "killCamGun", "component": "Text"},
                               "GunImage": {"$ref": "killCamGunIcon", "component": "Image"},
                               "KillCamSpectatingText": {"$ref": "killCamSpectating", "component": "Text"}}}],
            "children": [spectating, name, health, gun, icon, count]}


def button(name, ident, label, pos, method, argument):
    return {"name": name, "id": ident, "transform": rect([220, 50], pos),
            "components": [{"type": "Image", "fields": {"color": "3A4A5AFF"}},
                           {"type": "Button", "fields": {"onClick": [
                               {"target": {"$ref": "hud"}, "method": method, "argument": argument}]}}],
            "children": [text("Label", ident + "Label", [220, 50], [0, 0], 18, "MiddleCenter", value=label)]}


def spectator_camera():
    return {"name": "SpectatorCamera", "transform": {"position": [0, 12, -30]},
            "components": [{"type": "Camera", "enabled": False,
                            "fields": {"fieldOfView": 60, "nearClipPlane": 0.1, "farClipPlane": 800, "depth": 30}},
                           {"type": "vg_SpectatorCamera", "enabled": False}]}


def patch_map(scene):
    objects = scene["objects"]
    hud = next(o for o in objects if o.get("name") == "RoomHUD")
    put_children(hud, [kill_cam_panel()])
    join = next(c for c in hud["children"] if c["name"] == "JoinButtons")
    put_children(join, [button("Spectate", "spectateButton", "SPECTATE", [0, -60], "SpectatorMode", True)])
    panel = next(c for c in hud["children"] if c["name"] == "Spectator")
    panel["components"] = [{"type": "Image", "fields": {"color": "00000000"}}]
    label = text("SpectatingLabel", "spectatingLabel", [400, 30], [0, -30], 20, "MiddleCenter", (0.5, 1), (0.5, 1),
                 value="SPECTATING  [WASD] MOVE  [Q/E] UP/DOWN  [SPACE] POINTER")
    put_children(panel, [label, button("Back", "spectatorBack", "BACK", [0, -300], "SpectatorMode", False)])
    ui = next(c for c in hud["components"] if c["type"] == "vg_UIReferences")
    ui["fields"].update({"KillCamUI": {"$ref": "killCamUI"},
                         "RespawnCountText": {"$ref": "respawnCount", "component": "Text"},
                         "RoomMenu": {"$ref": "roomMenu"},
                         "SpectatorButton": {"$ref": "spectateButton"}})
    match = next(o for o in objects if o.get("name") == "MatchObject")
    menu_component = next(c for c in match["components"] if c["type"] == "vg_RoomMenu")
    menu_component["id"] = "roomMenu"
    put_children(match, [spectator_camera()])


def main():
    map_scenes.patch_maps(patch_map)


if __name__ == "__main__":
    main()
