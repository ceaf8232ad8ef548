#!/usr/bin/env python3
"""Gives each scoreboard panel of the maps a header naming its columns, lined up with the columns of
content/templates/ScoreboardRow.json. The header stays out of the panel's layout (the rows are re-sorted
by sibling index), and the panel's layout starts the rows below it.

Idempotent: run from the repository root after a map is regenerated:
python3 content/tools/add_scoreboard_headers.py
"""
import json
import os

ROOT = os.path.join(os.path.dirname(__file__), "..")
MAPS = ["Harbor", "Citadel"]
PANELS = ["Team1Panel", "Team2Panel", "FFAPanel"]
HEADER_HEIGHT = 30
# name, text, width, x of the column's centre in the row (as ScoreboardRow places it), alignment
COLUMNS = [("NameHeader", "PLAYER", 240, -150, "MiddleLeft"), ("KillsHeader", "KILLS", 60, 40, "MiddleCenter"),
           ("DeathsHeader", "DEATHS", 60, 110, "MiddleCenter"), ("ScoreHeader", "SCORE", 60, 180, "MiddleCenter")]
ROW_WIDTH = 540


def rect(size, pos, anchor=(0.5, 0.5), pivot=(0.5, 0.5)):
    return {"type": "RectTransform", "fields": {"anchorMin": list(anchor), "anchorMax": list(anchor),
                                                 "pivot": list(pivot), "sizeDelta": size, "anchoredPosition": pos}}


def header(panel_name):
    # Placed where the layout puts the first row (the panel's top-left corner).
    return {"name": "ColumnHeaders", "id": panel_name + "Headers",
            "transform": rect([ROW_WIDTH, HEADER_HEIGHT], [0, 0], anchor=(0, 1), pivot=(0, 1)),
            "components": [{"type": "LayoutElement", "fields": {"ignoreLayout": True}},
                           {"type": "Image", "fields": {"color": "FFFFFF26", "raycastTarget": False}}],
            "children": [{"name": n, "transform": rect([w, HEADER_HEIGHT - 2], [x, 0]),
                          "components": [{"type": "Text", "fields": {
                              "text": t, "fontSize": 14, "alignment": a, "color": "E6E6E6FF",
                              "raycastTarget": False}}]}
                         for n, t, w, x, a in COLUMNS]}


def patch(o):
    if o.get("name") in PANELS:
        o["children"] = [c for c in o.get("children", []) if c.get("name") != "ColumnHeaders"]
        o["children"].append(header(o["name"]))
        for c in o.get("components", []):
            if c["type"] == "VerticalLayoutGroup":
                c.setdefault("fields", {})["padding"] = {"top": HEADER_HEIGHT + 2}
    for c in o.get("children", []):
        patch(c)


def main():
    for name in MAPS:
        path = os.path.join(ROOT, "scenes", name + ".json")
        with open(path) as f:
            data = json.load(f)
        for o in data["objects"]:
            patch(o)
        with open(path, "w") as f:
            json.dump(data, f, indent=1)
            f.write("\n")


if __name__ == "__main__":
    main()
