#!/usr/bin/env python3
"""Lays out panels of the room HUD ("RoomHUD") in every map scene: the settings panel and the texts
of the round-over panel.

The settings controls call the HUD's setters (each change is stored and applied at once);
vg_SettingsPanel puts the stored values on them whenever the panel opens. Only these panels are
rewritten, so the rest of each map file stays as it is.
Run it after changing the layout: python3 content/tools/make_room_hud.py
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_main_menu as ui  # noqa: E402  (the widget builders of the lobby screens)

ROOT = ui.ROOT
HUD = {"$ref": "hud"}
MAPS = ["Harbor", "Citadel"]


def hud_call(method, dynamic=True):
    return ui.call(method, dynamic=dynamic, target=HUD)


def rewire(widget, method):
    # The lobby builders call the lobby; here every change goes to the HUD.
    for c in widget.get("components", []):
        f = c.get("fields", {})
        if "onValueChanged" in f:
            f["onValueChanged"] = [hud_call(method)]
    for child in widget.get("children", []):
        rewire(child, method)
    return widget


def row(y, h=52):
    return ui.at(0, y, 720, h)


def options_panel():
    sliders = [
        ("Volume", "VOLUME", "SetVolume", "roomVolume", 0, 1, 1, dict(scale=100, suffix="%")),
        ("EffectsVolume", "EFFECTS", "SetEffectsVolume", "roomEffects", 0, 1, 1, dict(scale=100, suffix="%")),
        ("Sensitivity", "SENSITIVITY", "SetSensitivity", "roomSens", 1, 20, 5, dict(decimals=1)),
        ("AimSensitivity", "AIM SENSITIVITY", "SetAimSensitivity", "roomAimSens", 1, 20, 2, dict(decimals=1)),
        ("WeaponFov", "WEAPON FOV", "SetWeaponFov", "roomFov", 40, 90, 60, dict(whole=True)),
    ]
    children = [ui.text("OptionsTitle", "SETTINGS", ui.at(0, 245, 300, 40), 24)]
    children.append(rewire(ui.dropdown("Quality", "QUALITY", row(200), "SetQuality", "roomQuality"), "SetQuality"))
    for i, (name, caption, method, id, lo, hi, value, extra) in enumerate(sliders):
        children.append(rewire(ui.slider(name, caption, row(145 - 55 * i), method, id, lo, hi, value, **extra), method))
    toggles = [("FrameRateToggle", "SHOW FRAME RATE", "SetFrameRate", "roomFrameRate"),
               ("MotionBlurToggle", "MOTION BLUR", "SetMotionBlur", "roomMotionBlur"),
               ("MuteVoiceToggle", "MUTE VOICE", "SetMuteVoice", "roomMuteVoice"),
               ("PushToTalkToggle", "PUSH TO TALK", "SetPushToTalk", "roomPushToTalk")]
    for i, (name, caption, method, id) in enumerate(toggles):
        x = -185 if i % 2 == 0 else 185
        y = -132 - 56 * (i // 2)
        children.append(rewire(ui.toggle(name, caption, ui.at(x, y, 350, 52), method, id), method))
    children.append(ui.button("Back", "BACK", ui.at(0, -250, 220, 50), [ui.call("ActiveScoreboard", target=HUD)]))
    fields = {"QualityDropdown": {"$ref": "roomQuality", "component": "Dropdown"}}
    for name, _, _, id, *_ in sliders:
        fields[name + "Slider"] = {"$ref": id, "component": "Slider"}
    for name, _, _, id in toggles:
        fields[name] = {"$ref": id, "component": "Toggle"}
    return {"name": "Options", "id": "options", "active": False,
            "transform": ui.at(0, 0, 800, 580),
            "components": [{"type": "Image", "fields": {"color": "101820E8"}},
                           {"type": "vg_SettingsPanel", "fields": fields}],
            "children": children}


def replace_options(node, panel):
    for i, child in enumerate(node.get("children", [])):
        if child.get("name") == "Options" and child.get("id") == "options":
            keep_active = child.get("active", True)
            node["children"][i] = dict(panel)
            if keep_active:
                node["children"][i].pop("active", None)
            return True
        if replace_options(child, panel):
            return True
    return False


def player_ui_children():
    # The local player's widgets over the 3D view. The crosshair, hit marker and damage indicator are the
    # room HUD's own (make_items.py); the names stay in GENERATED so that older copies are taken out.
    overlay = ui.image("DamageOverlay", ui.stretch(), "C0101000", id="hudDamageOverlay")
    overlay["components"][0]["fields"]["raycastTarget"] = False
    bar = ui.image("HealthBar", ui.rect((0.36, 0), (0.96, 0), (0, 12), (0, 14)), "30D040FF", id="hudHealthBar",
                   extra=[])
    bar["components"][0]["fields"].update({"type": "Filled", "fillMethod": "Horizontal", "fillOrigin": 0})
    health = ui.image("HealthPanel", ui.rect((0, 0), (0, 0), (260, 64), (150, 52)), "101820FF", children=[
        ui.text("HealthText", "100", ui.rect((0, 0), (0.34, 1), (0, 0), (0, 0)), 30, id="hudHealthText"),
        ui.text("HealthCaption", "HEALTH", ui.rect((0.36, 0.45), (1, 1)), 16, "MiddleLeft"),
        bar])
    ammo = ui.image("AmmoPanel", ui.rect((1, 0), (1, 0), (220, 64), (-130, 52)), "101820FF", children=[
        ui.text("AmmoText", "", ui.rect((0, 0), (0.58, 0.62), (-8, 0), (0, 0)), 26, "MiddleRight", id="hudAmmoText"),
        ui.text("ClipText", "", ui.rect((0.6, 0), (1, 0.62), (-12, 0), (-6, 0)), 18, "MiddleLeft", id="hudClipText"),
        ui.text("AmmoCaption", "AMMO", ui.rect((0, 0.6), (0.5, 1), (-16, 0), (8, 0)), 14, "MiddleLeft"),
        ui.text("FireModeText", "", ui.rect((0.5, 0.6), (1, 1), (-16, 0), (-8, 0)), 14, "MiddleRight",
                id="hudFireModeText")])
    return [overlay, health, ammo]


def player_hud_component():
    return {"type": "vg_PlayerHud", "fields": {
        "HealthText": {"$ref": "hudHealthText", "component": "Text"},
        "AmmoText": {"$ref": "hudAmmoText", "component": "Text"},
        "ClipText": {"$ref": "hudClipText", "component": "Text"},
        "FireModeText": {"$ref": "hudFireModeText", "component": "Text"},
        "HealthBar": {"$ref": "hudHealthBar", "component": "Image"},
        "DamageOverlay": {"$ref": "hudDamageOverlay", "component": "Image"}}}


GENERATED = {"DamageOverlay", "Crosshair", "HitMarker", "DamageIndicator", "HealthPanel", "AmmoPanel"}


def fill_player_ui(node):
    for child in node.get("children", []):
        if child.get("name") == "PlayerUI":
            kept = [c for c in child.get("children", []) if c.get("name") not in GENERATED]
            child["children"] = player_ui_children() + kept
            child["components"] = [c for c in child["components"] if c["type"] != "vg_PlayerHud"]
            child["components"].append(player_hud_component())
            # The HUD spans the screen over the touch layer: its backdrop must let presses through.
            for c in child["components"]:
                if c["type"] == "Image":
                    c.setdefault("fields", {})["raycastTarget"] = False
            return True
    return False


def fit_final_texts(node):
    # The round-over lines span the panel and shrink to fit a long winner name.
    for child in node.get("children", []):
        if child.get("name") in ("FinalLabel", "FinalWinner"):
            child["transform"]["fields"]["sizeDelta"] = [760, 50]
            for c in child.get("components", []):
                if c["type"] == "Text":
                    size = c["fields"].get("fontSize", 28)
                    c["fields"].update({"resizeTextForBestFit": True, "resizeTextMinSize": 14,
                                        "resizeTextMaxSize": size, "horizontalOverflow": "Overflow"})
        fit_final_texts(child)


def main():
    for name in MAPS:
        path = os.path.join(ROOT, "scenes", name + ".json")
        with open(path) as f:
            scene = json.load(f)
        if not any(replace_options(o, options_panel()) for o in scene["objects"]):
            sys.exit(name + ": no Options panel under RoomHUD")
        for o in scene["objects"]:
            if o.get("name") == "RoomHUD":
                fit_final_texts(o)
                if not fill_player_ui(o):
                    sys.exit(name + ": no PlayerUI under RoomHUD")
        with open(path, "w") as f:
            json.dump(scene, f, indent=1)
            f.write("\n")


if __name__ == "__main__":
    main()
