#!/usr/bin/env python3
"""Writes the weapon objects of the player templates, the bullet / effect / projectile templates and
the object pool of each map.

Only the objects this script owns are replaced (CameraRoot/WeaponHolder and RemoteBody/TPWeapons in the
player templates, the ObjectPooling object of each map), so the rest of those files may change freely.
Run it after changing a weapon, and after make_player_templates.py (which rewrites the templates):
python3 content/tools/make_weapons.py
"""
import json
import os

from sound_names import FIRE_MODE_SWITCH, GUN_SOUNDS

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Per weapon object: gun ID (index into GameData.AllWeapons) and the settings of its vg_Gun.
HIP = [0.22, -0.22, 0.45]
AIM = [0.0, -0.12, 0.3]
GUNS = [
    (0, "AR7", {"bulletsPerClip": 30, "numberOfClips": 4, "maxNumberOfClips": 8, "bulletSpeed": 380,
                "baseSpread": 0.4, "maxSpread": 2.5, "spreadPerSecond": 0.08, "decreaseSpreadPerSec": 0.2,
                "RecoilAmount": 1.2, "RecoilSpeed": 6}),
    (1, "P9", {"bulletsPerClip": 12, "numberOfClips": 5, "maxNumberOfClips": 10, "bulletSpeed": 320,
               "baseSpread": 0.3, "maxSpread": 2, "spreadPerSecond": 0.3, "decreaseSpreadPerSec": 0.2,
               "RecoilAmount": 2, "RecoilSpeed": 6}),
    (2, "FragGrenade", {"bulletsPerClip": 1, "numberOfClips": 2, "maxNumberOfClips": 4, "bulletSpeed": 16,
                        "DelayFire": 0.4, "baseSpread": 0, "maxSpread": 0, "grenade": {"$template": "FragGrenade"}}),
    (3, "Knife", {"bulletsPerClip": 1, "numberOfClips": 0, "maxNumberOfClips": 0, "AutoReload": False,
                  "RecoilAmount": 0.5}),
    (4, "K12", {"bulletsPerClip": 8, "numberOfClips": 4, "maxNumberOfClips": 8, "pelletsPerShot": 8,
                "bulletSpeed": 260, "baseSpread": 2.5, "maxSpread": 4, "spreadPerSecond": 0.5,
                "decreaseSpreadPerSec": 0.2, "RecoilAmount": 4, "RecoilSpeed": 4}),
    (5, "SR3", {"bulletsPerClip": 5, "numberOfClips": 4, "maxNumberOfClips": 8, "bulletSpeed": 620,
                "baseSpread": 0.2, "maxSpread": 1.5, "spreadPerSecond": 0.5, "decreaseSpreadPerSec": 0.1,
                "RecoilAmount": 5, "RecoilSpeed": 3, "AimFog": 20}),
    (6, "MXBurst", {"bulletsPerClip": 30, "numberOfClips": 4, "maxNumberOfClips": 8, "roundsPerBurst": 3,
                    "lagBetweenShots": 0.08, "bulletSpeed": 350, "baseSpread": 0.4, "maxSpread": 2.2,
                    "spreadPerSecond": 0.1, "decreaseSpreadPerSec": 0.2, "RecoilAmount": 1.5, "RecoilSpeed": 6}),
    (7, "Hornet", {"bulletsPerClip": 35, "numberOfClips": 4, "maxNumberOfClips": 8, "bulletSpeed": 300,
                   "baseSpread": 0.6, "maxSpread": 3, "spreadPerSecond": 0.06, "decreaseSpreadPerSec": 0.2,
                   "RecoilAmount": 0.8, "RecoilSpeed": 7}),
    (8, "Molotov", {"bulletsPerClip": 1, "numberOfClips": 2, "maxNumberOfClips": 4, "bulletSpeed": 14,
                    "DelayFire": 0.4, "baseSpread": 0, "maxSpread": 0, "grenade": {"$template": "MolotovBomb"}}),
]
# Reach of a grenade's blast (receivers bound blast damage by the same figure).
BLAST_RADIUS = 6
# Class loadouts (gun IDs): primary, secondary, special (throw), knife.
LOADOUTS = {
    "m_AssaultClass": {"primary": 0, "secondary": 1, "Special": 2, "Knife": 3},
    "m_ReconClass": {"primary": 5, "secondary": 1, "Special": 2, "Knife": 3},
    "m_SupportClass": {"primary": 7, "secondary": 1, "Special": 8, "Knife": 3},
    "m_EngineerClass": {"primary": 4, "secondary": 1, "Special": 8, "Knife": 3},
}
ANIMATION = {"DrawLength": 0.4, "HideLength": 0.25, "ReloadLength": 1, "StartReloadLength": 0.3,
             "InsertSpeed": 0.45, "AfterReloadLength": 0.3}


def gun_model(key, first_person):
    # The gun's look from content/models (content/tools/make_art.py); a view model casts no shadow.
    name = {"AR7": "Gun_AR-7", "SR3": "Gun_SR-3"}.get(key, "Gun_" + key)
    fields = {"model": name}
    if first_person:
        fields["castShadows"] = False
    return {"type": "ModelRenderer", "fields": fields}


def gun_object(gun_id, key, fields):
    f = {"GunID": gun_id, "AimPosition": AIM, "muzzlePoint": {"$ref": "Muzzle" + key}}
    f.update(fields)
    f.update(GUN_SOUNDS.get(key, {}))
    components = [{"type": "AudioSource", "fields": {"playOnAwake": False}},
                  {"type": "vg_Gun", "id": "Gun" + key, "fields": f},
                  {"type": "vg_WeaponAnimation", "fields": dict(ANIMATION)}, gun_model(key, True)]
    if key == "SR3":
        components.append({"type": "vg_SniperScope", "fields": {"Scope": "SniperScope"}})
    return {"name": key, "id": "FP" + key, "active": False, "transform": {"position": HIP},
            "components": components,
            "children": [{"name": "Muzzle", "id": "Muzzle" + key, "transform": {"position": [0, 0.03, 0.45]}}]}


def holder():
    # The holder sits on the camera, so it also carries the look-to-take ray and the damage indicator.
    manager = dict(LOADOUTS)
    manager["TrowPoint"] = {"$ref": "TrowPoint"}
    return {"name": "WeaponHolder", "id": "WeaponHolder",
            "components": [{"type": "vg_GunManager", "fields": dict(manager, SwitchFireAudioClip=FIRE_MODE_SWITCH)},
                           {"type": "AudioSource", "fields": {"playOnAwake": False}},
                           {"type": "vg_SyncWeapon"}, {"type": "vg_Recoil"},
                           {"type": "vg_CameraRay", "fields": {"DistanceCheck": 2.5}},
                           {"type": "vg_DamageIndicator"}, {"type": "vg_WeaponBob"}, {"type": "vg_WeaponSway"},
                           {"type": "vg_ThrowKits", "fields": {"DropCallerTemplate": {"$template": "DropMarker"},
                                                               "InstancePoint": {"$ref": "TrowPoint"}}}],
            "children": [gun_object(*g) for g in GUNS] +
                        [{"name": "TrowPoint", "id": "TrowPoint", "transform": {"position": [0, -0.3, 0.8]}}]}


def third_person():
    guns = []
    for gun_id, key, fields in GUNS:
        f = {"LocalGun": {"$ref": "Gun" + key}, "MuzzleFlash": {"$ref": "TPMuzzle" + key},
             "LeftHandPosition": {"$ref": "TPGrip" + key}}
        if "grenade" in fields:
            f["Bullet"] = fields["grenade"]
        guns.append({"name": key, "id": "TP" + key, "active": False,
                     "components": [{"type": "AudioSource", "fields": {"playOnAwake": False, "spatialBlend": 1,
                                                                       "maxDistance": 80}},
                                    {"type": "vg_NetworkGun", "id": "NetGun" + key, "fields": f},
                                    gun_model(key, False)],
                     "children": [{"name": "Muzzle", "id": "TPMuzzle" + key, "active": False,
                                   "transform": {"position": [0, 0, 0.5]}},
                                  # where the body's left hand holds it
                                  {"name": "LeftHandGrip", "id": "TPGrip" + key,
                                   "transform": {"position": [0, -0.02, 0.25]}}]})
    return {"name": "TPWeapons", "id": "TPWeapons", "transform": {"position": [0.25, 0.35, 0.35]},
            "children": guns}


def replace_child(children, name, entry):
    for i, c in enumerate(children):
        if c.get("name") == name:
            children[i] = entry
            return
    children.append(entry)


def find(children, name):
    for c in children:
        if c.get("name") == name:
            return c
        hit = find(c.get("children", []), name)
        if hit:
            return hit
    return None


def write(path, data):
    with open(path, "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


def players():
    for name in ("Player1", "Player2"):
        path = os.path.join(ROOT, "templates", name + ".json")
        with open(path) as f:
            data = json.load(f)
        root = data["object"]
        camera = find(root["children"], "CameraRoot")
        camera.setdefault("children", [])
        replace_child(camera["children"], "WeaponHolder", holder())
        # The third-person weapons belong to the body the other peers see (the root before it exists).
        body = find(root["children"], "RemoteBody")
        for holder_list in (root["children"], body.get("children", []) if body else []):
            holder_list[:] = [c for c in holder_list if c.get("name") not in ("TPWeapons", "WeaponHold")
                              or c.get("components")]  # the body model's own WeaponHold stays
        (body.setdefault("children", []) if body else root["children"]).append(third_person())
        write(path, data)


def templates():
    write(os.path.join(ROOT, "templates", "Bullet.json"), {"object": {
        "name": "Bullet", "layer": 2, "components": [
            {"type": "vg_Bullet"},
            {"type": "ModelRenderer", "fields": {"model": "Projectile_Bullet", "castShadows": False}}]}})
    write(os.path.join(ROOT, "templates", "BulletDecal.json"), {"object": {"name": "BulletDecal"}})
    write(os.path.join(ROOT, "templates", "BloodHit.json"), {"object": {"name": "BloodHit"}})
    for name, kind, on_hit, model, explosion in (("FragGrenade", "Grenade", False, "Projectile_Grenade", "GrenadeBlast"),
                                                 ("MolotovBomb", "Molotov", True, "Projectile_Molotov", "FireArea")):
        write(os.path.join(ROOT, "templates", name + ".json"), {"object": {
            "name": name, "tag": "Projectile", "layer": 2,
            "components": [{"type": "SphereCollider", "fields": {"radius": 0.08}},
                           {"type": "Rigidbody", "fields": {"mass": 0.5}},
                           {"type": "vg_Projectile", "fields": {"m_Type": kind, "OnHit": on_hit, "TimeToExploit": 3,
                                                                "explosion": {"$template": explosion}}},
                           {"type": "ModelRenderer", "fields": {"model": model}}]}})
    # The explosions: a grenade's one-off blast, and a fire bomb's burning patch that goes out after 8 s.
    write(os.path.join(ROOT, "templates", "GrenadeBlast.json"), {"object": {
        "name": "GrenadeBlast", "components": [
            {"type": "vg_Blast", "fields": {"explosionRadius": BLAST_RADIUS, "DisappearIn": 3}}]}})
    write(os.path.join(ROOT, "templates", "FireArea.json"), {"object": {
        "name": "FireArea", "layer": 2, "components": [
            {"type": "SphereCollider", "fields": {"radius": 2.5, "isTrigger": True}},
            {"type": "vg_DamageArea", "fields": {"m_Type": "Repeting", "Damage": 5, "LifeTime": 8}}]}})


POOLS = [("bullet", "Bullet", 80), ("blood", "BloodHit", 24), ("decal", "BulletDecal", 24),
         ("decalw", "BulletDecal", 24), ("decalc", "BulletDecal", 24), ("decalm", "BulletDecal", 24),
         ("decals", "BulletDecal", 24), ("decalwt", "BulletDecal", 12)]


def maps():
    pool = {"name": "ObjectPooling", "components": [{"type": "vg_ObjectPooling", "fields": {"RegistreOnStart": [
        {"Name": n, "Template": {"$template": t}, "Lenght": c} for n, t, c in POOLS]}}]}
    for name in ("Harbor", "Citadel"):
        path = os.path.join(ROOT, "scenes", name + ".json")
        with open(path) as f:
            data = json.load(f)
        replace_child(data["objects"], "ObjectPooling", pool)
        write(path, data)


if __name__ == "__main__":
    players()
    templates()
    maps()
