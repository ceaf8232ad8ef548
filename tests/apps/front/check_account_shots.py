#!/usr/bin/env python3
"""Checks the account screens that play_against_server.sh shot, and the account on the server.

Each shot must be a drawn 1280x720 frame (not one flat colour) whose widget report shows, on screen, the
texts a player must see there. Then the account's totals are read back with a sign-in request: the match
that the results screen showed was added once.
"""
import json
import struct
import sys
import urllib.parse
import urllib.request
import zlib

OUT, PORT = sys.argv[1], sys.argv[2]
failures = []


def fail(why):
    failures.append(why)
    print("  " + why)


def png(path):
    """Width, height and the number of distinct byte values in the image data (a flat frame has few)."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return 0, 0, 0
    width, height = struct.unpack(">II", data[16:24])
    idat, at = b"", 8
    while at < len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"IDAT":
            idat += data[at + 8:at + 8 + size]
        at += 12 + size
    return width, height, len(set(zlib.decompress(idat)))


def shown(report, width, height):
    """Texts of the report's text widgets whose rectangle is on screen, by path."""
    out = {}
    for w in report["widgets"]:
        r = w.get("rect", [0, 0, 0, 0])
        if w.get("kind") == "Text" and r[2] > 0 and r[3] > 0 and r[0] < width and r[1] < height:
            out[w["path"]] = w.get("text", "")
    return out


def texts_of(name):
    path = "%s/%s.png" % (OUT, name)
    try:
        width, height, distinct = png(path)
        report = json.load(open(path + ".json"))
    except OSError as e:
        fail("%s: %s" % (name, e))
        return {}
    if (width, height) != (1280, 720):
        fail("%s: %dx%d, not 1280x720" % (name, width, height))
    if distinct < 32:
        fail("%s: the frame is (nearly) blank" % name)
    return shown(report, width, height)


def expect(name, texts, suffix, want):
    got = [t for p, t in texts.items() if p.endswith(suffix)]
    ok = any(want(t) for t in got) if callable(want) else want in got
    if not ok:
        fail("%s: %s shows %r" % (name, suffix, got))


def first_line(t):
    return (t.strip().split("\n") or [""])[0]


def number(t):
    return first_line(t).lstrip("+").isdigit()


screens = {
    "login": [("SignInPanel/Title", "SIGN IN"), ("SignInButton/Label", "SIGN IN"),
              ("GuestButton/Label", "PLAY AS GUEST")],
    "ranking": [("RankingPanel/Title", "RANKING"), ("RankingRow/PlayerNameText", "Pilot"),
                ("RankingRow/RankText", "1")],
    "profile": [("ProfilePanel/Title", "PROFILE"), ("ProfileNameText", "Pilot"), ("ProfileCoins", number)],
    "results": [("ResultsTitle", "MATCH RESULTS"), ("ResultsPlayerName", "Pilot"), ("ResultsTotalScore", number)],
    "admin": [("AdminWindow/Title", "ADMINISTRATION"), ("SearchButton/Label", "SEARCH"),
              ("Statistics/PlayersCount", "1"), ("Statistics/BannedCount", "0")],
}
total = None
for name, wants in screens.items():
    texts = texts_of(name)
    for suffix, want in wants:
        expect(name, texts, suffix, want)
    if name == "results":
        scores = [t for p, t in texts.items() if p.endswith("ResultsTotalScore") and number(t)]
        total = int(first_line(scores[0])) if scores else None

# The totals as the server has them: the results screen's total score was added once.
form = urllib.parse.urlencode({"name": "pilot", "password": "pilot-pass-1"}).encode()
body = urllib.request.urlopen("http://127.0.0.1:%s/orva/vg_Login.php" % PORT, form, timeout=10).read().decode()
fields = body.split("|")
if len(fields) != 12 or "success" not in fields[0]:
    fail("sign-in answer: %r" % body)
else:
    score, play_time = int(fields[5]), int(fields[6])
    print("account pilot: score %d, play time %d s; results showed %s" % (score, play_time, total))
    if total is None or score != total:
        fail("the account's score %d is not the results' total %s" % (score, total))
    if play_time <= 0:
        fail("no play time saved")
sys.exit(1 if failures else 0)
