#!/usr/bin/env python3
"""Gives the maps the results screen of a single match: a vg_GameFinish under the room HUD and its
panel (hidden until the end countdown is over), drawn above the round-over panel.

Idempotent: run from the repository root after a map is regenerated: python3 content/tools/add_results_screen.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_main_menu as ui  # noqa: E402  (the widget builders of the lobby screens)
import map_scenes  # noqa: E402

RESULTS = {"$ref": "gameFinish"}


def line(name, y, ident, size=26, x=0, w=560):
    return ui.text(name, "", ui.at(x, y, w, 44), size, "MiddleLeft", id=ident)


def results_object():
    panel = ui.image("ResultsPanel", ui.stretch(), "0A1018F2", id="resultsContent", active=False, children=[
        ui.text("ResultsTitle", "MATCH RESULTS", ui.at(0, 300, 800, 60), 40),
        ui.text("ResultsPlayerName", "", ui.at(0, 245, 800, 44), 30, id="resultsName"),
        line("ResultsKills", 170, "resultsKills", x=-300),
        line("ResultsDeaths", 120, "resultsDeaths", x=-300),
        line("ResultsScore", 70, "resultsScore", x=-300),
        line("ResultsHeadshots", 20, "resultsHeadshots", x=-300),
        line("ResultsTimePlayed", -30, "resultsTime", x=-300),
        line("ResultsWinScore", -80, "resultsWin", x=-300),
        ui.text("ResultsKDR", "", ui.at(260, 140, 220, 100), 40, id="resultsKdr"),
        ui.text("ResultsTotalScore", "", ui.at(260, 10, 260, 110), 44, id="resultsTotal"),
        ui.text("ResultsCoins", "", ui.at(260, -110, 260, 110), 40, id="resultsCoins", color="FFD54FFF"),
        ui.button("ResultsLobbyButton", "LOBBY", ui.at(0, -270, 320, 80),
                  [ui.call("GoToLobby", target=RESULTS)], color="2E7D32FF"),
    ])
    fields = {
        "PlayerNameText": {"$ref": "resultsName"}, "KillsText": {"$ref": "resultsKills"},
        "DeathsText": {"$ref": "resultsDeaths"}, "ScoreText": {"$ref": "resultsScore"},
        "KDRText": {"$ref": "resultsKdr"}, "TimePlayedText": {"$ref": "resultsTime"},
        "WinScoreText": {"$ref": "resultsWin"}, "HeadshotsText": {"$ref": "resultsHeadshots"},
        "TotalScoreText": {"$ref": "resultsTotal"}, "CoinsText": {"$ref": "resultsCoins"},
        "Content": {"$ref": "resultsContent"},
    }
    return ui.obj("GameFinish", ui.stretch(), [{"type": "vg_GameFinish", "fields": fields}], [panel],
                  id="gameFinish")


def patch_map(scene):
    hud = next(o for o in scene["objects"] if o.get("name") == "RoomHUD")
    kids = [c for c in hud["children"] if c.get("name") != "GameFinish"]
    at = next(i for i, c in enumerate(kids) if c.get("name") == "Final") + 1
    kids.insert(at, results_object())
    hud["children"] = kids


def main():
    map_scenes.patch_maps(patch_map)


if __name__ == "__main__":
    main()
