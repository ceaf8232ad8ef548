"""The soldier's body as the player and bot templates share it: the layer other peers' bodies sit on, the body
parts' hit boxes and the team colours their models wear."""

REMOTE_LAYER = 9  # "Remote"

# name, collider, centre (root space), size fields; they follow the 2 m capsule, whose centre is the root
BODY_PARTS = [
    ("Pelvis", "BoxCollider", [0, -0.15, 0], {"size": [0.38, 0.3, 0.24]}),
    ("Chest", "BoxCollider", [0, 0.3, 0], {"size": [0.44, 0.5, 0.26]}),
    ("Head", "SphereCollider", [0, 0.72, 0], {"radius": 0.14}),
    ("LeftLeg", "CapsuleCollider", [-0.11, -0.62, 0], {"radius": 0.09, "height": 0.72}),
    ("RightLeg", "CapsuleCollider", [0.11, -0.62, 0], {"radius": 0.09, "height": 0.72}),
    ("LeftArm", "CapsuleCollider", [-0.3, 0.28, 0], {"radius": 0.06, "height": 0.56}),
    ("RightArm", "CapsuleCollider", [0.3, 0.28, 0], {"radius": 0.06, "height": 0.56}),
]

# Team 1 and team 2 (GameData's Team1Color / Team2Color).
TEAM_COLOURS = [[0.18, 0.42, 1.0, 1], [0.25, 0.81, 0.31, 1]]


def hit_box_object(name, collider, centre, shape, tag, marker):
    """One kinematic hit box: its collider, a rigid body and the component that tells what was hit."""
    return {
        "name": name,
        "tag": tag,
        "layer": REMOTE_LAYER,
        "transform": {"position": centre},
        "components": [
            {"type": collider, "fields": shape},
            {"type": "Rigidbody", "fields": {"isKinematic": True, "mass": 8}},
            marker,
        ],
    }
