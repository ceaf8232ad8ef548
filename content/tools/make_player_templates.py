#!/usr/bin/env python3
"""Writes the two player templates (content/templates/Player1.json, Player2.json).

One networked character: the first-person part (camera, movement) for the owner, the third-person body with
its hit boxes for every other peer. Hit-box sizes follow the 2 m capsule, whose centre is the root.
Run from the repository root: python3 content/tools/make_player_templates.py
"""
import json
import os

from soldier_body import BODY_PARTS, REMOTE_LAYER, TEAM_COLOURS as COLOURS, hit_box_object
from sound_names import DEATH, HITS, INJURED

# Added to the weapon's damage where a part is hit (none for the limbs).
MULTIPLIERS = {"Pelvis": 1, "Chest": 2, "Head": 20}

# name, collider, centre (root space), size fields, multiplier, head
HIT_BOXES = [("HeadBox" if name == "Head" else name, collider, centre, shape, MULTIPLIERS.get(name, 0), name == "Head")
             for name, collider, centre, shape in BODY_PARTS]


def hit_box(name, collider, centre, shape, multiplier, head):
    box = {"name": name, "id": name}
    box.update(hit_box_object(name, collider, centre, shape, "BodyPart",
                              {"type": "vg_BodyPart", "fields": {"multiplier": multiplier, "TakeHeatShot": head}}))
    if name == "RightArm":
        box["children"] = [{"name": "RightHand", "id": "RightHand", "transform": {"position": [0, -0.28, 0.05]}}]
    return box


# The team colour a template's models wear.
TEAM_COLOURS = {"Player1": COLOURS[0], "Player2": COLOURS[1]}


def body_model(colour):
    # The drawn soldier, feet at the capsule's bottom (content/models); its gun is the active one of
    # TPWeapons (make_weapons.py gives each its model).
    return {
        "name": "BodyModel",
        "transform": {"position": [0, -1, 0]},
        "components": [{"type": "ModelRenderer", "fields": {"model": "Soldier", "color": colour}}],
    }


def view_model(colour):
    # First-person arms, drawn only by the camera they hang under; the gun is WeaponHolder's active one.
    return {
        "name": "ViewModel",
        "components": [{"type": "ModelRenderer", "fields": {
            "model": "Arms", "color": colour, "clip": "idle", "castShadows": False}}],
    }


def player(name):
    colour = TEAM_COLOURS[name]
    body = {
        "name": "RemoteBody",
        "id": "RemoteBody",
        "layer": REMOTE_LAYER,
        "components": [
            # The states the body's animations read; the soldier model plays the clip each state names.
            {"type": "Animator", "fields": {"controller": {"$asset": "SoldierAnimator"}}},
            {"type": "vg_PlayerAnimations", "id": "BodyAnimation",
             "fields": {"PlayerRoot": {"$ref": "root"}, "FootStepLibrary": {"$asset": "FootSteps"}}},
            {
                "type": "vg_BodyPartManager",
                "id": "BodyManager",
                "fields": {
                    "PlayerAnimation": {"$ref": "BodyAnimation"},
                    "RightHand": {"$ref": "RightHand"},
                    "PelvisBone": {"$ref": "Pelvis"},
                },
            },
            {"type": "vg_DrawName", "id": "NamePlate"},
            # Head toward the streamed look target, hands on the weapon, feet on the ground.
            {"type": "vg_PlayerIK", "fields": {
                "Target": {"$ref": "HeadTarget"}, "HeadBone": {"$ref": "HeadBox"},
                "RightUpperArm": {"$ref": "RightArm"}, "LeftFoot": {"$ref": "LeftFoot"},
                "RightFoot": {"$ref": "RightFoot"}}},
        ],
        "children": [hit_box(*b) for b in HIT_BOXES] + [body_model(colour)] + [
            {"name": side + "Foot", "id": side + "Foot", "transform": {"position": [x, -0.95, 0.05]}}
            for side, x in (("Left", -0.11), ("Right", 0.11))],
    }
    camera_root = {
        "name": "CameraRoot",
        "id": "CameraRoot",
        "transform": {"position": [0, 0.7, 0]},
        "children": [
            {
                "name": "Head",
                "id": "Head",
                # Where the body looks: streamed to the copies, which turn their head toward it.
                "children": [{"name": "HeadTarget", "id": "HeadTarget", "transform": {"position": [0, 0, 10]}}],
            },
            view_model(colour),
        ],
        "components": [
            {
                "type": "Camera",
                "id": "ViewCamera",
                "enabled": False,
                "fields": {"fieldOfView": 60, "nearClipPlane": 0.05, "farClipPlane": 500},
            }
        ],
    }
    return {
        "object": {
            "name": name,
            "id": "root",
            "tag": "Player",
            "layer": 8,
            "components": [
                {"type": "CharacterController", "fields": {"height": 2, "radius": 0.5, "stepOffset": 0.3, "slopeLimit": 45}},
                {
                    "type": "vg_FirstPersonController",
                    "id": "Movement",
                    "fields": {
                        "m_CrouchSpeed": 2.5,
                        "m_JumpSpeed": 6,
                        "m_StickToGroundForce": 10,
                        "m_GravityMultiplier": 2,
                        "m_StepInterval": 5,
                        "m_RunStepInterval": 3,
                        "m_JumpSound": "Jump",
                        "m_LandSound": "Land",
                        "FootStepLibrary": {"$asset": "FootSteps"},
                        "StandIcon": "StandIcon",
                        "CrouchIcon": "CrouchIcon",
                        "CameraRoot": {"$ref": "CameraRoot"},
                        "HeatRoot": {"$ref": "Head"},
                    },
                },
                {"type": "vg_PlayerCamera", "id": "PlayerCameraSwitch", "fields": {"View": {"$ref": "ViewCamera"}}},
                {
                    "type": "vg_PlayerSettings",
                    "fields": {
                        "LocalOnlyScripts": [{"$ref": "Movement"}, {"$ref": "PlayerCameraSwitch"}],
                        "LocalObjects": {"$ref": "CameraRoot"},
                        "RemoteObjects": {"$ref": "RemoteBody"},
                        "PlayerCamera": {"$ref": "ViewCamera"},
                    },
                },
                {"type": "AudioSource", "fields": {"playOnAwake": False, "volume": 0.5}},
                {"type": "vg_PlayerDamageManager", "fields": {"BodyManager": {"$ref": "BodyManager"},
                                                              "KillCamTemplate": {"$template": "KillCam"},
                                                              "HitsSound": HITS, "InjuredSounds": INJURED,
                                                              "DeathSound": DEATH}},
                {
                    "type": "vg_PlayerSync",
                    "fields": {"HeatTarget": {"$ref": "HeadTarget"}, "m_PlayerAnimation": {"$ref": "BodyAnimation"}},
                },
            ],
            "children": [camera_root, body],
        }
    }


def kill_cam():
    """The victim's camera from death to respawn, drawn above the room and first-person cameras."""
    return {
        "object": {
            "name": "KillCam",
            "components": [
                {"type": "Camera", "fields": {"fieldOfView": 60, "nearClipPlane": 0.05, "farClipPlane": 500,
                                              "depth": 20}},
                {"type": "SceneCamera", "fields": {"depth": 20}},
                {"type": "vg_KillCam"},
            ],
        }
    }


def main():
    out = os.path.join(os.path.dirname(__file__), "..", "templates")
    for name, template in (("Player1", player("Player1")), ("Player2", player("Player2")), ("KillCam", kill_cam())):
        with open(os.path.join(out, name + ".json"), "w") as f:
            json.dump(template, f, indent=1)
            f.write("\n")


if __name__ == "__main__":
    main()
