#!/usr/bin/env python3
"""Writes what lies about in the maps (weapons, supply kits and the drop hub) and the HUD's combat feedback: the weapon pick-up templates and
their GameData entries, the pick-up hub and the placed weapons of each map, and the crosshair, hit
marker and damage indicator of each map's room HUD.

Only the objects this script owns are replaced (by name), so the rest of each file may change freely.
Run it after make_weapons.py: python3 content/tools/make_items.py
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_main_menu as ui  # noqa: E402  (the widget builders)
import make_weapons as weapons  # noqa: E402

ROOT = weapons.ROOT
MAPS = ["Harbor", "Citadel"]
# Scene networked objects keep fixed view ids (the match object is 1, the kill feed 2).
# The flags of capture the flag hold 20 and 21; the pick-up hub, item manager and drop dispatcher 40-42.
PICKUP_HUB_VIEW = 40

# Weapon lying at each map's "Pickups" anchors, in anchor order (gun IDs).
PLACED = [4, 5, 7, 6]


def read(path):
    with open(path) as f:
        return json.load(f)


def pickup_name(key):
    return "PickUp" + key


def pickup_template(gun_id, key, fields):
    clips = min(fields.get("numberOfClips", 2), 4)
    return {"object": {
        "name": pickup_name(key), "layer": 2,
        "components": [
            {"type": "Rigidbody", "fields": {"mass": 1}},
            {"type": "BoxCollider", "fields": {"size": [0.15, 0.15, 0.7]}},
            {"type": "SphereCollider", "fields": {"radius": 1.2, "isTrigger": True}},
            {"type": "vg_GunPickUp", "fields": {"GunID": gun_id, "m_DetectMode": "Trigger", "DestroyIn": 15,
                                                # placed weapons stay; a drop says whether it expires
                                                "AutoDestroy": False,
                                                "Info": {"Clips": clips, "Bullets": fields.get("bulletsPerClip", 1)}}},
            weapons.gun_model(key, False)]}}


def pickups():
    for gun_id, key, fields in weapons.GUNS:
        weapons.write(os.path.join(ROOT, "templates", pickup_name(key) + ".json"),
                      pickup_template(gun_id, key, fields))
    path = os.path.join(ROOT, "data", "GameData.json")
    data = read(path)
    for gun_id, key, _ in weapons.GUNS:
        data["fields"]["AllWeapons"][gun_id]["PickUpTemplate"] = {"$template": pickup_name(key)}
    with open(path, "w") as f:  # the asset keeps its own two-space layout
        json.dump(data, f, indent=2)
        f.write("\n")


def anchors(scene, group):
    for o in scene["objects"]:
        if o.get("name") == "Anchors":
            for g in o.get("children", []):
                if g.get("name") == group:
                    return [c["transform"]["position"] for c in g.get("children", [])]
    return []


def pickup_hub(scene):
    placed = []
    by_id = {g[0]: g for g in weapons.GUNS}
    for i, at in enumerate(anchors(scene, "Pickups")):
        gun_id, key, _ = by_id[PLACED[i % len(PLACED)]]
        placed.append({"name": "Placed" + pickup_name(key) + str(i + 1), "template": pickup_name(key),
                       "transform": {"position": [at[0], at[1] + 0.4, at[2]]}})
    return {"name": "PickUpManager", "components": [
        {"type": "NetworkView", "fields": {"ViewId": PICKUP_HUB_VIEW}},
        {"type": "vg_PickGunManager", "fields": {"ForceImpulse": 350}}], "children": placed}


# ---- the HUD's combat feedback ----

def bar(name, anchor, size, pos, color="FFFFFFE6"):
    return ui.image(name, ui.rect(anchor, anchor, size, pos), color=color, extra=None)


def cross_style(name, gap_bars=True, dot=False, active=True, static=False, normal=50):
    children = []
    if gap_bars:
        children += [bar("Top", (0.5, 1), (3, 12), (0, 0)), bar("Bottom", (0.5, 0), (3, 12), (0, 0)),
                     bar("Left", (0, 0.5), (12, 3), (0, 0)), bar("Right", (1, 0.5), (12, 3), (0, 0))]
    if dot:
        children.append(bar("Dot", (0.5, 0.5), (4, 4), (0, 0)))
    return ui.obj(name, ui.stretch(), [{"type": "vg_UCrosshairInfo", "id": "style" + name,
                                        "fields": {"isStatic": static, "NormalScaleAmount": normal}}],
                  children, active=active)


def crosshair():
    styles = [cross_style("Rifle"), cross_style("Knife", gap_bars=False, dot=True, static=True, normal=20),
              cross_style("Shotgun", dot=True), cross_style("Throw", gap_bars=False, dot=True, static=True)]
    root = ui.obj("CrosshairRoot", ui.at(0, 0, 50, 50), [{"type": "CanvasGroup"}], styles, id="crossRoot")
    marks = [ui.obj("Mark" + str(i), ui.rect(a, a, (10, 3), (0, 0)),
                    [{"type": "Image", "fields": {"color": "FFFFFFFF"}}]) for i, a in
             enumerate([(0, 0), (1, 0), (0, 1), (1, 1)])]
    for m, angle in zip(marks, (45, -45, -45, 45)):
        m["transform"]["rotation"] = [0, 0, angle]
    marker = ui.obj("HitMarker", ui.at(0, 0, 16, 16), [{"type": "CanvasGroup", "fields": {"alpha": 0}}], marks,
                    id="hitMarker")
    arrow = ui.obj("DamageIndicatorPivot", ui.at(0, 0, 10, 10), [], [
        ui.obj("Arrow", ui.at(0, 150, 60, 14), [{"type": "Image", "fields": {"color": "E03A2EFF"}},
                                                {"type": "CanvasGroup", "fields": {"alpha": 0}}], id="damageArrow")],
        id="damagePivot")
    fields = {"Crosshairs": [{"$ref": "style" + s["name"]} for s in styles],
              "RootContent": {"$ref": "crossRoot"}, "HitMarkerRoot": {"$ref": "hitMarker"},
              "HitMarkerColor": "FF4A3AFF"}
    return ui.obj("Crosshair", ui.stretch(), [{"type": "vg_UCrosshair", "fields": fields}],
                  [root, marker, arrow])


# ---- supply kits and drops ----
ITEM_MANAGER_VIEW = 41
DROP_HUB_VIEW = 42


def kit_templates():
    for name, kit, model, fields in (("MedKit", "vg_MedicalKit", "Kit_Health", {"m_amount": 25}),
                                     ("AmmoKit", "vg_AmmoKit", "Kit_Ammo", {"Bullets": 30, "Clips": 3,
                                                                              "Projectiles": 2})):
        weapons.write(os.path.join(ROOT, "templates", name + ".json"), {"object": {
            "name": name, "layer": 2, "components": [
                {"type": "SphereCollider", "fields": {"radius": 1, "isTrigger": True}},
                {"type": kit, "fields": fields}, {"type": "ModelRenderer", "fields": {"model": model}}]}})
    weapons.write(os.path.join(ROOT, "templates", "DropMarker.json"), {"object": {
        "name": "DropMarker", "tag": "Projectile", "layer": 2, "components": [
            {"type": "SphereCollider", "fields": {"radius": 0.08}}, {"type": "Rigidbody", "fields": {"mass": 0.5}},
            {"type": "vg_DropCaller"}, {"type": "ModelRenderer", "fields": {"model": "Projectile_Grenade"}}]}})
    weapons.write(os.path.join(ROOT, "templates", "DropDelivery.json"), {"object": {
        "name": "DropDelivery", "components": [
            {"type": "vg_DropDelivery", "fields": {"PackageHolder": {"$ref": "package"},
                                                   "CircleTransform": {"$ref": "circle"}}}],
        "children": [{"name": "Package", "id": "package",
                      "components": [{"type": "ModelRenderer", "fields": {"model": "Pickup_Ammo"}}]},
                     {"name": "Circle", "id": "circle"}]}})


def item_manager(scene):
    spots = anchors(scene, "Kits")
    kits = [{"name": ("MedKit" if i % 2 == 0 else "AmmoKit") + str(i + 1),
             "template": "MedKit" if i % 2 == 0 else "AmmoKit",
             "transform": {"position": [at[0], at[1] + 0.5, at[2]]}} for i, at in enumerate(spots)]
    return {"name": "ItemManager", "tag": "ItemManager", "components": [
        {"type": "NetworkView", "fields": {"ViewId": ITEM_MANAGER_VIEW}},
        {"type": "vg_ItemManager", "fields": {"TimeToRespawn": 15}}], "children": kits}


def drop_hub():
    return {"name": "DropDispacher", "transform": {"position": [0, 60, 0]}, "components": [
        {"type": "NetworkView", "fields": {"ViewId": DROP_HUB_VIEW}},
        {"type": "vg_DropDispacher", "fields": {
            "DropDeliveryTemplate": {"$template": "DropDelivery"}, "DeliveryTime": 10,
            "AvailableDrops": [{"Name": "Medical", "Template": {"$template": "MedKit"}},
                               {"Name": "Ammo", "Template": {"$template": "AmmoKit"}}]}}]}


def replace_child(children, name, entry):
    weapons.replace_child(children, name, entry)


def maps():
    for name in MAPS:
        path = os.path.join(ROOT, "scenes", name + ".json")
        scene = read(path)
        replace_child(scene["objects"], "PickUpManager", pickup_hub(scene))
        replace_child(scene["objects"], "ItemManager", item_manager(scene))
        replace_child(scene["objects"], "DropDispacher", drop_hub())
        hud = next(o for o in scene["objects"] if o.get("name") == "RoomHUD")
        replace_child(hud.setdefault("children", []), "Crosshair", crosshair())
        weapons.write(path, scene)


if __name__ == "__main__":
    pickups()
    kit_templates()
    maps()
