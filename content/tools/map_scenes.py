"""The shipped maps' scene files, read and written back the one way every map tool keeps them."""
import json
import os

ROOT = os.path.join(os.path.dirname(__file__), "..")
MAPS = ["Harbor", "Citadel"]


def patch_maps(patch):
    """Calls patch(scene) on each map's scene and writes the result back in place."""
    for name in MAPS:
        path = os.path.join(ROOT, "scenes", name + ".json")
        with open(path) as f:
            scene = json.load(f)
        patch(scene)
        with open(path, "w") as f:
            json.dump(scene, f, indent=1)
            f.write("\n")
