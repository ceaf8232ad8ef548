#!/usr/bin/env python3
"""Writes the game's generated art: surface textures (content/render/), the surface material table,
and the models with their texture atlas (content/models/).

Deterministic: the same run writes the same bytes, so the files are committed and a test checks that
they match this generator. Run it after changing any of the art: python3 content/tools/make_art.py
(--out DIR writes elsewhere, for that check).
"""
import argparse
import json
import os
import sys

sys.dont_write_bytecode = True  # no cache files in the content tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import art_models  # noqa: E402
import art_textures  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Colour multiplies the texture; one texture repeat covers tileMetres.
SURFACE_TABLE = {
    "Wood": {"texture": "render/textures/Wood.png", "color": [1.0, 1.0, 1.0], "tileMetres": 2.0},
    "Concrete": {"texture": "render/textures/Concrete.png", "color": [1.0, 1.0, 1.0], "tileMetres": 4.0},
    "Metal": {"texture": "render/textures/Metal.png", "color": [1.0, 1.0, 1.0], "tileMetres": 2.0},
    "Dirt": {"texture": "render/textures/Dirt.png", "color": [1.0, 1.0, 1.0], "tileMetres": 4.0},
    "Water": {"texture": "render/textures/Water.png", "color": [1.0, 1.0, 1.0], "tileMetres": 6.0},
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(ROOT), help="content folder to write into")
    out = parser.parse_args().out
    textures = os.path.join(out, "render", "textures")
    models = os.path.join(out, "models")
    os.makedirs(textures, exist_ok=True)
    os.makedirs(models, exist_ok=True)
    for name, make in sorted(art_textures.SURFACES.items()):
        art_textures.write_png(os.path.join(textures, name + ".png"), 128, 128, make())
    with open(os.path.join(out, "render", "Surfaces.json"), "w") as f:
        f.write(json.dumps(SURFACE_TABLE, indent=1, sort_keys=True) + "\n")
    art_textures.write_png(os.path.join(models, "Atlas.png"), 64, 64, art_textures.atlas())
    for name, model in sorted(art_models.all_models().items()):
        with open(os.path.join(models, name + ".gltf"), "w") as f:
            f.write(model.text())


if __name__ == "__main__":
    main()
