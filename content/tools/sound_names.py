"""Which generated clip (content/sounds, make_sounds.py) each template field plays.

Shared by make_weapons.py and make_player_templates.py so the names live in one place.
"""

# vg_Gun sound fields per weapon object (make_weapons.py keys). ReloadSound3 is also the second sound
# after a shotgun or sniper shot (the pump, the bolt).
GUN_SOUNDS = {
    "AR7": {"FireSound": "Shot_Rifle", "ReloadSound": "Reload_Out", "ReloadSound2": "Reload_In",
            "ReloadSound3": "Reload_Bolt"},
    "P9": {"FireSound": "Shot_Pistol", "ReloadSound": "Reload_Out", "ReloadSound2": "Reload_In",
           "ReloadSound3": "Reload_Slide"},
    "FragGrenade": {"FireSound": "Throw", "TakeSound": "Grenade_Pin"},
    "Knife": {"FireSound": "Knife_Swing", "TakeSound": "Knife_Draw"},
    "K12": {"FireSound": "Shot_Shotgun", "ReloadSound2": "Reload_Shell", "ReloadSound3": "Shotgun_Pump"},
    "SR3": {"FireSound": "Shot_Sniper", "ReloadSound": "Reload_Out", "ReloadSound2": "Reload_In",
            "ReloadSound3": "Reload_Bolt"},
    "MXBurst": {"FireSound": "Shot_Burst", "ReloadSound": "Reload_Out", "ReloadSound2": "Reload_In",
                "ReloadSound3": "Reload_Bolt"},
    "Hornet": {"FireSound": "Shot_SMG", "ReloadSound": "Reload_Out", "ReloadSound2": "Reload_In",
               "ReloadSound3": "Reload_Slide"},
    "Molotov": {"FireSound": "Throw", "TakeSound": "Lighter"},
}
# Every gun but the knife and the throwables clicks when empty and is drawn with the same sound.
for _key, _fields in GUN_SOUNDS.items():
    _fields.setdefault("TakeSound", "Draw")
    if _key not in ("Knife", "FragGrenade", "Molotov"):
        _fields.setdefault("DryFireSound", "DryFire")

FIRE_MODE_SWITCH = "SwitchFire"
STEPS = {"default": ["Step_Concrete_%d" % i for i in range(1, 5)],
         "water": ["Step_Water_%d" % i for i in range(1, 4)],
         "metal": ["Step_Metal_%d" % i for i in range(1, 4)]}
HITS = ["Hit_1", "Hit_2", "Hit_3"]
INJURED = ["Hurt_1", "Hurt_2"]
DEATH = "Death"  # a player's or bot's last cry, where it falls
