"""Low-poly models built from boxes, written as glTF 2.0 (one .gltf with its buffer embedded).

Coordinates are glTF's: metres, +Y up, the model faces +Z (so its right hand is at -X). Materials whose
name starts with "Team" take the character's team colour in the game; the rest keep the atlas colours.
"""
import base64
import json
import math
import struct

from art_textures import swatch_uv

# Atlas swatches (column, row), see art_textures.atlas.
CLOTH, SKIN, HAIR, BOOTS = (0, 0), (1, 0), (2, 0), (3, 0)
GUNMETAL, WOOD, POLYMER, BRASS = (0, 1), (1, 1), (2, 1), (3, 1)
KITWHITE, KITRED, OLIVE, GLASS = (0, 2), (1, 2), (2, 2), (3, 2)
VEST, BELT, GRENADE, FLAME = (0, 3), (1, 3), (2, 3), (3, 3)

FACES = [  # normal, then four corners as (+/-1) signs of x, y, z, counter-clockwise seen from outside
    ((1, 0, 0), [(1, -1, -1), (1, 1, -1), (1, 1, 1), (1, -1, 1)]),
    ((-1, 0, 0), [(-1, -1, 1), (-1, 1, 1), (-1, 1, -1), (-1, -1, -1)]),
    ((0, 1, 0), [(-1, 1, -1), (-1, 1, 1), (1, 1, 1), (1, 1, -1)]),
    ((0, -1, 0), [(-1, -1, 1), (-1, -1, -1), (1, -1, -1), (1, -1, 1)]),
    ((0, 0, 1), [(-1, -1, 1), (1, -1, 1), (1, 1, 1), (-1, 1, 1)]),
    ((0, 0, -1), [(1, -1, -1), (-1, -1, -1), (-1, 1, -1), (1, 1, -1)]),
]


class Mesh:
    """Triangles of one material, each vertex fully bound to one joint."""

    def __init__(self):
        self.positions, self.normals, self.uvs, self.joints, self.indices = [], [], [], [], []

    def box(self, centre, size, swatch, joint=0):
        u0, v0 = swatch_uv(*swatch)
        inset = 0.09
        corners_uv = [(u0 - inset, v0 + inset), (u0 + inset, v0 + inset), (u0 + inset, v0 - inset),
                      (u0 - inset, v0 - inset)]
        for normal, corners in FACES:
            base = len(self.positions)
            for (sx, sy, sz), uv in zip(corners, corners_uv):
                self.positions.append((centre[0] + sx * size[0] / 2, centre[1] + sy * size[1] / 2,
                                       centre[2] + sz * size[2] / 2))
                self.normals.append(normal)
                self.uvs.append(uv)
                self.joints.append(joint)
            self.indices += [base, base + 1, base + 2, base, base + 2, base + 3]


class Gltf:
    def __init__(self, name):
        self.name = name
        self.buffer = bytearray()
        self.doc = {"asset": {"version": "2.0", "generator": "orva content/tools/make_art.py"},
                    "scene": 0, "scenes": [{"nodes": []}], "nodes": [], "meshes": [], "materials": [],
                    "accessors": [], "bufferViews": [], "buffers": [], "animations": [], "skins": [],
                    "images": [{"uri": "Atlas.png"}], "samplers": [{"magFilter": 9729, "minFilter": 9987}],
                    "textures": [{"source": 0, "sampler": 0}]}

    def material(self, name):
        self.doc["materials"].append({"name": name, "pbrMetallicRoughness": {
            "baseColorTexture": {"index": 0}, "metallicFactor": 0.0, "roughnessFactor": 0.9}})
        return len(self.doc["materials"]) - 1

    def accessor(self, values, kind, component=5126, target=None, bounds=False):
        width = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT4": 16}[kind]
        while len(self.buffer) % 4:
            self.buffer.append(0)
        offset = len(self.buffer)
        flat = [c for v in values for c in (v if isinstance(v, (tuple, list)) else (v,))]
        fmt = {5126: "f", 5125: "I", 5121: "B"}[component]
        self.buffer += struct.pack("<%d%s" % (len(flat), fmt), *flat)
        view = {"buffer": 0, "byteOffset": offset, "byteLength": len(self.buffer) - offset}
        if target:
            view["target"] = target
        self.doc["bufferViews"].append(view)
        acc = {"bufferView": len(self.doc["bufferViews"]) - 1, "componentType": component, "count": len(values),
               "type": kind}
        if bounds:
            acc["min"] = [round(min(v[i] for v in values), 6) for i in range(width)]
            acc["max"] = [round(max(v[i] for v in values), 6) for i in range(width)]
        self.doc["accessors"].append(acc)
        return len(self.doc["accessors"]) - 1

    def node(self, name, translation=(0, 0, 0), parent=None):
        self.doc["nodes"].append({"name": name, "translation": [round(c, 6) for c in translation]})
        index = len(self.doc["nodes"]) - 1
        if parent is None:
            self.doc["scenes"][0]["nodes"].append(index)
        else:
            self.doc["nodes"][parent].setdefault("children", []).append(index)
        return index

    def primitive(self, mesh, material, skinned):
        attrs = {"POSITION": self.accessor(mesh.positions, "VEC3", target=34962, bounds=True),
                 "NORMAL": self.accessor(mesh.normals, "VEC3", target=34962),
                 "TEXCOORD_0": self.accessor(mesh.uvs, "VEC2", target=34962)}
        if skinned:
            attrs["JOINTS_0"] = self.accessor([(j, 0, 0, 0) for j in mesh.joints], "VEC4", 5121, target=34962)
            attrs["WEIGHTS_0"] = self.accessor([(1.0, 0.0, 0.0, 0.0)] * len(mesh.joints), "VEC4", target=34962)
        return {"attributes": attrs, "indices": self.accessor(mesh.indices, "SCALAR", 5125, target=34963),
                "material": material, "mode": 4}

    def mesh_node(self, name, primitives, parent=None, skin=None):
        self.doc["meshes"].append({"name": name, "primitives": primitives})
        index = self.node(name, parent=parent)
        self.doc["nodes"][index]["mesh"] = len(self.doc["meshes"]) - 1
        if skin is not None:
            self.doc["nodes"][index]["skin"] = skin
        return index

    def skin(self, joints, inverse_binds):
        self.doc["skins"].append({"joints": joints, "inverseBindMatrices": self.accessor(inverse_binds, "MAT4")})
        return len(self.doc["skins"]) - 1

    def animation(self, name, channels):
        """channels: list of (node, path, [(time, value tuple)])."""
        anim = {"name": name, "samplers": [], "channels": []}
        for node, path, keys in channels:
            times = self.accessor([round(t, 6) for t, _ in keys], "SCALAR", bounds=False)
            self.doc["accessors"][times]["min"] = [round(keys[0][0], 6)]
            self.doc["accessors"][times]["max"] = [round(keys[-1][0], 6)]
            values = self.accessor([tuple(round(c, 6) for c in v) for _, v in keys],
                                   "VEC4" if path == "rotation" else "VEC3")
            anim["samplers"].append({"input": times, "output": values, "interpolation": "LINEAR"})
            anim["channels"].append({"sampler": len(anim["samplers"]) - 1, "target": {"node": node, "path": path}})
        self.doc["animations"].append(anim)

    def text(self):
        self.doc = {k: v for k, v in self.doc.items() if v != []}
        self.doc["buffers"] = [{"byteLength": len(self.buffer),
                                "uri": "data:application/octet-stream;base64," + base64.b64encode(
                                    bytes(self.buffer)).decode("ascii")}]
        return json.dumps(self.doc, indent=1, sort_keys=True) + "\n"


def rot(axis, degrees):
    """Unit quaternion (x, y, z, w) about a principal axis."""
    h = math.radians(degrees) / 2
    s = math.sin(h)
    q = [0.0, 0.0, 0.0, math.cos(h)]
    q["xyz".index(axis)] = s
    return tuple(q)


def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz)


# ---- the soldier ------------------------------------------------------------------------------

SKELETON = [  # name, parent, offset from the parent joint
    ("hips", None, (0, 0.95, 0)),
    ("spine", "hips", (0, 0.15, 0)),
    ("chest", "spine", (0, 0.25, 0)),
    ("neck", "chest", (0, 0.2, 0)),
    ("head", "neck", (0, 0.08, 0)),
    ("arm_l", "chest", (0.21, 0.12, 0)),
    ("forearm_l", "arm_l", (0, -0.28, 0)),
    ("hand_l", "forearm_l", (0, -0.26, 0)),
    ("arm_r", "chest", (-0.21, 0.12, 0)),
    ("forearm_r", "arm_r", (0, -0.28, 0)),
    ("hand_r", "forearm_r", (0, -0.26, 0)),
    ("thigh_l", "hips", (0.1, -0.05, 0)),
    ("shin_l", "thigh_l", (0, -0.42, 0)),
    ("foot_l", "shin_l", (0, -0.4, 0)),
    ("thigh_r", "hips", (-0.1, -0.05, 0)),
    ("shin_r", "thigh_r", (0, -0.42, 0)),
    ("foot_r", "shin_r", (0, -0.4, 0)),
]


def soldier_parts():
    """(joint, centre relative to the joint, size, swatch, team cloth?)"""
    parts = [
        ("hips", (0, 0, 0), (0.34, 0.2, 0.2), CLOTH, True),
        ("hips", (0, 0.08, 0), (0.36, 0.06, 0.22), BELT, False),
        ("spine", (0, 0.08, 0), (0.36, 0.2, 0.2), CLOTH, True),
        ("chest", (0, 0.02, 0), (0.44, 0.3, 0.24), CLOTH, True),
        ("chest", (0, -0.02, 0.015), (0.4, 0.34, 0.26), VEST, False),
        ("neck", (0, 0.04, 0), (0.1, 0.08, 0.1), SKIN, False),
        ("head", (0, 0.12, 0), (0.22, 0.24, 0.24), SKIN, False),
        ("head", (0, 0.22, -0.005), (0.26, 0.1, 0.27), OLIVE, False),
        ("head", (0, 0.13, 0.121), (0.16, 0.04, 0.01), HAIR, False),
    ]
    for side in "lr":
        parts += [
            ("arm_" + side, (0, -0.14, 0), (0.11, 0.3, 0.11), CLOTH, True),
            ("forearm_" + side, (0, -0.13, 0), (0.1, 0.27, 0.1), CLOTH, True),
            ("hand_" + side, (0, -0.05, 0), (0.08, 0.1, 0.09), SKIN, False),
            ("thigh_" + side, (0, -0.21, 0), (0.15, 0.44, 0.16), CLOTH, True),
            ("shin_" + side, (0, -0.2, 0), (0.13, 0.42, 0.14), CLOTH, True),
            ("foot_" + side, (0, -0.04, 0.05), (0.13, 0.08, 0.26), BOOTS, False),
        ]
    return parts


AIM_L = qmul(rot("x", -75), rot("z", -25))
AIM_R = qmul(rot("x", -80), rot("z", 15))
FORE_AIM = rot("x", -20)
IDENTITY = (0.0, 0.0, 0.0, 1.0)


def soldier_clips():
    """name -> {joint: {"rotation"|"translation": [(t, value)]}}"""

    def aim(extra=None):
        base = {"arm_l": {"rotation": [(0, AIM_L)]}, "arm_r": {"rotation": [(0, AIM_R)]},
                "forearm_l": {"rotation": [(0, FORE_AIM)]}, "forearm_r": {"rotation": [(0, FORE_AIM)]}}
        base.update(extra or {})
        return base

    def gait(period, swing, knee, lean):
        keys = [i / 4 * period for i in range(5)]
        phase = [0, 1, 0, -1, 0]
        thigh_l = [(t, rot("x", -swing * p)) for t, p in zip(keys, phase)]
        thigh_r = [(t, rot("x", swing * p)) for t, p in zip(keys, phase)]
        shin_l = [(t, rot("x", knee * max(0, -p) + knee * 0.2)) for t, p in zip(keys, phase)]
        shin_r = [(t, rot("x", knee * max(0, p) + knee * 0.2)) for t, p in zip(keys, phase)]
        bob = [(t, (0, 0.95 - 0.03 * abs(p), 0)) for t, p in zip(keys, [1, 0, 1, 0, 1])]
        return aim({"thigh_l": {"rotation": thigh_l}, "thigh_r": {"rotation": thigh_r},
                    "shin_l": {"rotation": shin_l}, "shin_r": {"rotation": shin_r},
                    "hips": {"translation": bob}, "spine": {"rotation": [(0, rot("x", lean))]}})

    clips = {
        "idle": aim({"chest": {"rotation": [(0, rot("x", 0)), (1, rot("x", 2)), (2, rot("x", 0))]}}),
        "walk": gait(1.0, 25, 30, 3),
        "run": gait(0.6, 45, 60, 12),
        "crouch": aim({"hips": {"translation": [(0, (0, 0.62, 0)), (1, (0, 0.62, 0))]},
                       "thigh_l": {"rotation": [(0, rot("x", -75))]}, "thigh_r": {"rotation": [(0, rot("x", -60))]},
                       "shin_l": {"rotation": [(0, rot("x", 105))]}, "shin_r": {"rotation": [(0, rot("x", 95))]},
                       "spine": {"rotation": [(0, rot("x", 18))]}}),
        "jump": aim({"thigh_l": {"rotation": [(0, IDENTITY), (0.2, rot("x", -45))]},
                     "thigh_r": {"rotation": [(0, IDENTITY), (0.2, rot("x", -30))]},
                     "shin_l": {"rotation": [(0, IDENTITY), (0.2, rot("x", 70))]},
                     "shin_r": {"rotation": [(0, IDENTITY), (0.2, rot("x", 55))]}}),
        "fire": aim({"chest": {"rotation": [(0, IDENTITY), (0.05, rot("x", -5)), (0.2, IDENTITY)]},
                     "arm_r": {"rotation": [(0, AIM_R), (0.05, qmul(AIM_R, rot("x", 8))), (0.2, AIM_R)]}}),
        "reload": aim({"arm_l": {"rotation": [(0, AIM_L), (0.5, rot("x", -30)), (1.1, rot("x", -30)), (1.6, AIM_L)]},
                       "head": {"rotation": [(0, IDENTITY), (0.4, rot("x", 15)), (1.2, rot("x", 15)), (1.6, IDENTITY)]}}),
        "death": {"hips": {"translation": [(0, (0, 0.95, 0)), (0.6, (0, 0.5, -0.3)), (1.0, (0, 0.15, -0.6))],
                           "rotation": [(0, IDENTITY), (0.6, rot("x", -50)), (1.0, rot("x", -88))]},
                  "arm_l": {"rotation": [(0, AIM_L), (1.0, rot("z", 70))]},
                  "arm_r": {"rotation": [(0, AIM_R), (1.0, rot("z", -70))]},
                  "thigh_l": {"rotation": [(0, IDENTITY), (1.0, rot("x", -20))]},
                  "shin_l": {"rotation": [(0, IDENTITY), (1.0, rot("x", 30))]}},
    }
    return clips


def add_clips(g, clips, node_of):
    for name in sorted(clips):
        channels = []
        for joint in sorted(clips[name]):
            for path in sorted(clips[name][joint]):
                keys = clips[name][joint][path]
                if len(keys) == 1:  # held: one key at 0 and the same at the clip's end
                    keys = [keys[0], (max(k[0] for j in clips[name].values() for p in j.values() for k in p) or 0.5,
                                      keys[0][1])]
                channels.append((node_of[joint], path, keys))
        g.animation(name, channels)


def soldier():
    g = Gltf("Soldier")
    cloth, gear = g.material("TeamCloth"), g.material("Gear")
    node_of, world = {}, {}
    for name, parent, offset in SKELETON:
        node_of[name] = g.node(name, offset, node_of[parent] if parent else None)
        p = world[parent] if parent else (0, 0, 0)
        world[name] = (p[0] + offset[0], p[1] + offset[1], p[2] + offset[2])
    joint_index = {name: i for i, (name, _, _) in enumerate(SKELETON)}
    meshes = {True: Mesh(), False: Mesh()}
    for joint, centre, size, swatch, team in soldier_parts():
        w = world[joint]
        meshes[team].box((w[0] + centre[0], w[1] + centre[1], w[2] + centre[2]), size, swatch, joint_index[joint])
    binds = []
    for name, _, _ in SKELETON:
        x, y, z = world[name]
        binds.append((1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -x, -y, -z, 1))  # column-major translation
    skin = g.skin([node_of[n] for n, _, _ in SKELETON], binds)
    g.mesh_node("Body", [g.primitive(meshes[True], cloth, True), g.primitive(meshes[False], gear, True)], skin=skin)
    add_clips(g, soldier_clips(), node_of)
    return g


# ---- guns, arms, pick-ups -----------------------------------------------------------------------

GUNS = {  # model name -> boxes (centre, size, swatch); the grip is at the origin, the muzzle towards +Z
    "Gun_AR-7": [((0, 0.03, 0.1), (0.05, 0.08, 0.36), GUNMETAL), ((0, 0.05, 0.42), (0.025, 0.025, 0.3), GUNMETAL),
                 ((0, 0.01, -0.17), (0.04, 0.09, 0.22), POLYMER), ((0, -0.07, 0.15), (0.035, 0.12, 0.06), POLYMER),
                 ((0, -0.05, 0), (0.035, 0.1, 0.04), POLYMER), ((0, 0.09, 0.12), (0.02, 0.03, 0.08), GUNMETAL)],
    "Gun_P9": [((0, 0.045, 0.06), (0.035, 0.04, 0.18), GUNMETAL), ((0, -0.03, 0), (0.032, 0.1, 0.045), POLYMER)],
    "Gun_FragGrenade": [((0, 0.02, 0.04), (0.07, 0.08, 0.07), GRENADE), ((0, 0.07, 0.04), (0.03, 0.03, 0.03), GUNMETAL),
                        ((0.03, 0.06, 0.04), (0.01, 0.05, 0.015), GUNMETAL)],
    "Gun_Knife": [((0, 0, 0), (0.03, 0.035, 0.1), POLYMER), ((0, 0.005, 0.06), (0.05, 0.045, 0.012), GUNMETAL),
                  ((0, 0.01, 0.15), (0.006, 0.03, 0.17), KITWHITE)],
    "Gun_K12": [((0, 0.03, 0.12), (0.05, 0.08, 0.3), GUNMETAL), ((0, 0.05, 0.5), (0.035, 0.035, 0.5), GUNMETAL),
                ((0, 0.01, 0.38), (0.05, 0.05, 0.16), WOOD), ((0, 0.0, -0.17), (0.045, 0.1, 0.24), WOOD),
                ((0, -0.05, 0), (0.035, 0.1, 0.04), WOOD)],
    "Gun_SR-3": [((0, 0.03, 0.12), (0.05, 0.08, 0.4), GUNMETAL), ((0, 0.05, 0.6), (0.025, 0.025, 0.55), GUNMETAL),
                 ((0, 0.11, 0.12), (0.045, 0.045, 0.26), POLYMER), ((0, 0.0, -0.2), (0.045, 0.1, 0.28), WOOD),
                 ((0, -0.05, 0), (0.035, 0.1, 0.04), WOOD), ((0, -0.05, 0.14), (0.03, 0.06, 0.05), GUNMETAL)],
    "Gun_MXBurst": [((0, 0.03, 0.05), (0.06, 0.1, 0.5), POLYMER), ((0, 0.05, 0.36), (0.025, 0.025, 0.16), GUNMETAL),
                    ((0, 0.11, 0.1), (0.03, 0.03, 0.2), GUNMETAL), ((0, -0.06, -0.1), (0.035, 0.12, 0.06), GUNMETAL),
                    ((0, -0.05, 0), (0.035, 0.1, 0.04), POLYMER)],
    "Gun_Hornet": [((0, 0.03, 0.06), (0.05, 0.08, 0.24), GUNMETAL), ((0, 0.04, 0.24), (0.03, 0.03, 0.12), GUNMETAL),
                   ((0, -0.09, 0.0), (0.03, 0.16, 0.04), POLYMER), ((0, 0.02, -0.1), (0.035, 0.05, 0.12), POLYMER)],
    "Gun_Molotov": [((0, 0.04, 0.04), (0.065, 0.14, 0.065), GLASS), ((0, 0.13, 0.04), (0.03, 0.05, 0.03), GLASS),
                    ((0, 0.17, 0.04), (0.025, 0.05, 0.025), FLAME)],
}

PROPS = {
    "Kit_Health": [((0, 0.12, 0), (0.5, 0.24, 0.35), KITWHITE), ((0, 0.245, 0), (0.3, 0.01, 0.08), KITRED),
                   ((0, 0.245, 0), (0.08, 0.01, 0.24), KITRED)],
    "Kit_Ammo": [((0, 0.12, 0), (0.5, 0.24, 0.3), OLIVE), ((0, 0.245, 0), (0.4, 0.01, 0.06), BRASS),
                 ((0, 0.25, 0), (0.1, 0.02, 0.1), GUNMETAL)],
    "Pickup_Ammo": [((0, 0.08, 0), (0.3, 0.16, 0.2), OLIVE), ((0, 0.165, 0), (0.2, 0.01, 0.05), BRASS)],
    "Projectile_Grenade": GUNS["Gun_FragGrenade"],
    "Projectile_Molotov": GUNS["Gun_Molotov"],
    "Projectile_Bullet": [((0, 0, 0), (0.012, 0.012, 0.06), BRASS)],
}


def rigid(name, boxes, material="Gun"):
    g = Gltf(name)
    m = g.material(material)
    mesh = Mesh()
    for centre, size, swatch in boxes:
        mesh.box(centre, size, swatch)
    g.mesh_node(name, [g.primitive(mesh, m, False)])
    return g


def arms():
    """First-person arms in the camera's space: the eye at the origin looking along +Z."""
    g = Gltf("Arms")
    cloth, gear = g.material("TeamCloth"), g.material("Gear")
    root = g.node("arms", (0, 0, 0))
    # Around the gun the weapon objects hold at the hip (0.22 right, 0.22 down, 0.45 ahead in the engine).
    grip = g.node("grip", (-0.22, -0.22, 0.45), root)
    sleeves, hands = Mesh(), Mesh()
    sleeves.box((-0.25, -0.33, 0.3), (0.085, 0.085, 0.3), CLOTH)
    sleeves.box((-0.08, -0.32, 0.58), (0.08, 0.08, 0.3), CLOTH)
    hands.box((-0.22, -0.27, 0.45), (0.06, 0.07, 0.08), SKIN)
    hands.box((-0.2, -0.2, 0.72), (0.06, 0.05, 0.08), SKIN)
    prims = [g.primitive(sleeves, cloth, False), g.primitive(hands, gear, False)]
    g.doc["meshes"].append({"name": "ArmsMesh", "primitives": prims})
    g.doc["nodes"][root]["mesh"] = 0
    del grip
    add_clips(g, {
        "idle": {"arms": {"translation": [(0, (0, 0, 0)), (1, (0, -0.006, 0)), (2, (0, 0, 0))]}},
        "fire": {"arms": {"translation": [(0, (0, 0, 0)), (0.04, (0, 0.005, -0.04)), (0.15, (0, 0, 0))],
                          "rotation": [(0, IDENTITY), (0.04, rot("x", -4)), (0.15, IDENTITY)]}},
        "reload": {"arms": {"translation": [(0, (0, 0, 0)), (0.4, (0, -0.12, 0)), (1.2, (0, -0.12, 0)), (1.6, (0, 0, 0))],
                            "rotation": [(0, IDENTITY), (0.4, rot("z", 30)), (1.2, rot("z", 30)), (1.6, IDENTITY)]}},
    }, {"arms": root})
    return g


def flag():
    """A capture-the-flag flag: a pole standing on its foot at the origin, the cloth flying toward +X in two
    panels (a fold) of a team material, so each side's flag takes its colour from the renderer."""
    g = Gltf("Flag")
    pole_m, cloth_m = g.material("Prop"), g.material("TeamFlag")
    pole, cloth = Mesh(), Mesh()
    pole.box((0, 0.03, 0), (0.4, 0.06, 0.4), GUNMETAL)
    pole.box((0, 1.25, 0), (0.06, 2.5, 0.06), GUNMETAL)
    pole.box((0, 2.54, 0), (0.1, 0.08, 0.1), BRASS)
    cloth.box((0.27, 2.15, 0), (0.48, 0.6, 0.03), KITWHITE)
    cloth.box((0.74, 2.12, 0.05), (0.46, 0.56, 0.03), KITWHITE)
    g.mesh_node("Flag", [g.primitive(pole, pole_m, False), g.primitive(cloth, cloth_m, False)])
    return g


def all_models():
    models = {"Soldier": soldier(), "Arms": arms(), "Flag": flag()}
    for name, boxes in GUNS.items():
        models[name] = rigid(name, boxes)
    for name, boxes in PROPS.items():
        models[name] = rigid(name, boxes, "Prop")
    return models
