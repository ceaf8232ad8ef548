#!/usr/bin/env python3
"""Writes the two bot templates (content/templates/BotTeam1.json, BotTeam2.json) and gives both maps their bot
manager (with the cover-point manager, on its own networked object) and cover points beside their covers,
containers and crates.

One bot: the navigation agent and the bot's mind, weapon and health on the root (at the capsule's centre, as
the player templates), a model with one kinematic hit box per body part, the aim point and the muzzle.
Idempotent: run from the repository root: python3 content/tools/make_bots.py
"""
import json
import os

from soldier_body import BODY_PARTS, REMOTE_LAYER, TEAM_COLOURS as COLOURS, hit_box_object
from sound_names import DEATH

ROOT = os.path.join(os.path.dirname(__file__), "..")
MAPS = ["Harbor", "Citadel"]
MANAGER_VIEW_ID = 11
DEFAULT_LAYER_MASK = 1  # line of sight is blocked by level geometry only

# name, collider, centre (root space), size fields, head
HIT_BOXES = [part + (part[0] == "Head",) for part in BODY_PARTS]

# The weapons a bot may draw: gun ID, magazine, seconds between shots, model. Damage is the gun's own.
BOT_WEAPONS = [(0, 30, 1.2, "Gun_AR-7"), (1, 12, 1.6, "Gun_P9"), (6, 24, 1.4, "Gun_MXBurst")]
TEAM_COLOURS = {"BotTeam1": COLOURS[0], "BotTeam2": COLOURS[1]}


def gun_damage():
    with open(os.path.join(ROOT, "data", "GameData.json")) as f:
        weapons = json.load(f)["fields"]["AllWeapons"]
    return [w.get("Damage", 20) for w in weapons]


def hit_box(name, collider, centre, shape, head):
    return hit_box_object(name, collider, centre, shape, "AI", {"type": "vg_AIHitBox", "fields": {"isHead": head}})


def bot(name):
    damage = gun_damage()
    weapons, models = [], []
    for i, (gun, bullets, rate, model) in enumerate(BOT_WEAPONS):
        models.append({"name": "Weapon%d" % i, "id": "weapon%d" % i, "active": False,
                       "transform": {"position": [0.25, 0.35, 0.4]},
                       "components": [{"type": "ModelRenderer", "fields": {"model": model}}]})
        weapons.append({"Name": model, "GunID": gun, "Bullets": bullets, "AttackRate": rate,
                        "Damage": damage[gun], "BulletName": "bullet",
                        "WeaponObject": {"$ref": "weapon%d" % i}, "FirePoint": {"$ref": "firePoint"}})
    model = {
        "name": "Model",
        "id": "model",
        "layer": REMOTE_LAYER,
        "components": [
            {"type": "Animator", "fields": {"controller": {"$asset": "SoldierAnimator"}}},
            {"type": "vg_AIAnimation"},
        ],
        "children": [hit_box(*b) for b in HIT_BOXES] + [
            {"name": "Body", "transform": {"position": [0, -1, 0]},
             "components": [{"type": "ModelRenderer", "fields": {"model": "Soldier", "color": TEAM_COLOURS[name]}}]},
        ] + models,
    }
    return {"object": {
        "name": name,
        "id": "root",
        "tag": "AI",
        "layer": REMOTE_LAYER,
        "components": [
            {"type": "NavMeshAgent", "fields": {"speed": 4, "angularSpeed": 360, "acceleration": 12,
                                                "stoppingDistance": 0.5, "baseOffset": 1}},
            {"type": "AudioSource", "id": "fireSource"},
            {"type": "vg_AIShooterAgent", "fields": {
                "ObstaclesLayer": DEFAULT_LAYER_MASK, "AimTarget": {"$ref": "aimTarget"},
                "FootStepSource": {"$ref": "fireSource"}, "FootSteps": ["Step_Concrete_1", "Step_Concrete_2", "Step_Concrete_3", "Step_Concrete_4"]}},
            {"type": "vg_AIShooterHealth", "fields": {"DeathIcon": "DeathIcon", "DeathSound": DEATH}},
            {"type": "vg_AIFlagGoal"},
            {"type": "vg_AIShooterWeapon", "fields": {
                "m_AIWeapons": weapons, "Grenade": "FragGrenade", "GrenadeFirePoint": {"$ref": "firePoint"},
                "FireSource": {"$ref": "fireSource"}}},
        ],
        "children": [
            model,
            {"name": "AimTarget", "id": "aimTarget", "transform": {"position": [0, 0.3, 0]}},
            {"name": "FirePoint", "id": "firePoint", "transform": {"position": [0.2, 0.45, 0.75]}},
            {"name": "NamePlate", "transform": {"position": [0, 1.2, 0]},
             "components": [{"type": "vg_DrawName", "fields": {"isBot": True}}]},
        ],
    }}


COVER_NAMES = ("Cover", "Container", "Crate", "Gate")


def world_boxes(objects, base=(0, 0, 0)):
    for o in objects:
        p = o.get("transform", {}).get("position", [0, 0, 0])
        w = [base[i] + p[i] for i in range(3)]
        rotated = "rotation" in o.get("transform", {})
        for c in o.get("components", []):
            f = c.get("fields", {})
            if c["type"] == "BoxCollider" and not f.get("isTrigger") and not rotated:
                yield o["name"], w, f.get("size", [1, 1, 1])
        yield from world_boxes(o.get("children", []), w)


def cover_points(objects):
    points = []
    for name, (x, y, z), (sx, sy, sz) in world_boxes(objects):
        if not name.startswith(COVER_NAMES) and not any(k in name for k in COVER_NAMES):
            continue
        low = sy < 1.8  # crouch behind what is lower than a standing bot
        gap = 0.9
        sides = [(x - sx / 2 - gap, z), (x + sx / 2 + gap, z)] if sx < sz else [(x, z - sz / 2 - gap), (x, z + sz / 2 + gap)]
        for i, (px, pz) in enumerate(sides):
            points.append({"name": "%s_%d" % (name, i), "transform": {"position": [round(px, 2), 0, round(pz, 2)]},
                           "components": [{"type": "vg_AICoverPoint", "fields": {"Crouch": low}}]})
    return points


DEATH_ICON_POOL = {"Name": "deathicon", "Template": {"$template": "DeathIcon"}, "Lenght": 8}


def components(objects):
    for o in objects:
        yield from o.get("components", [])
        yield from components(o.get("children", []))


def add_death_icon_pool(objects):
    """The scene's pool also holds the icons shown where a team-mate bot fell."""
    for c in components(objects):
        if c["type"] == "vg_ObjectPooling":
            entries = c.setdefault("fields", {}).setdefault("RegistreOnStart", [])
            if not any(e.get("Name") == "deathicon" for e in entries):
                entries.append(DEATH_ICON_POOL)


def add_to_map(name):
    path = os.path.join(ROOT, "scenes", name + ".json")
    with open(path) as f:
        scene = json.load(f)
    objects = [o for o in scene["objects"] if o["name"] not in ("BotManager", "CoverPoints")]
    manager = {"name": "BotManager", "components": [
        {"type": "NetworkView", "fields": {"ViewId": MANAGER_VIEW_ID}},
        {"type": "vg_AICovertPointManager"},
        {"type": "vg_AIMananger"},
    ]}
    covers = {"name": "CoverPoints", "children": cover_points(objects)}
    add_death_icon_pool(objects)
    scene["objects"] = objects + [manager, covers]
    with open(path, "w") as f:
        json.dump(scene, f, indent=1)
        f.write("\n")


def main():
    for name in TEAM_COLOURS:
        with open(os.path.join(ROOT, "templates", name + ".json"), "w") as f:
            json.dump(bot(name), f, indent=1)
            f.write("\n")
    with open(os.path.join(ROOT, "templates", "DeathIcon.json"), "w") as f:
        json.dump({"object": {"name": "DeathIcon", "components": [{"type": "vg_ClampIcon"}]}}, f, indent=1)
        f.write("\n")
    for m in MAPS:
        add_to_map(m)


if __name__ == "__main__":
    main()
