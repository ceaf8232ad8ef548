#!/bin/bash
# orva sim in capture the flag with players and bots: the flags are taken (by bots as well as players) and
# captured, every device saw the same flag events in the same order, and the scoreboards agree.
set -u
orva=$1; shift
out=$("$orva" sim "$@" 2>&1) || { echo "$out"; echo "FAIL: the run failed"; exit 1; }
echo "$out"
fail() { echo "FAIL: $1"; exit 1; }
echo "$out" | grep -Eq "^killfeed: device1 \(Sim\) [A-Za-z0-9]+ Has capture Flag" || fail "no capture"
# Players are named Sim, Sim2...; anyone else taking a flag is a bot.
echo "$out" | grep -E "^killfeed: device1 \(Sim\) [A-Za-z0-9]+ Obtained at the (Delta|Recon) flag" |
    grep -Evq "\) Sim[0-9]* Obtained" || fail "no bot took a flag"
echo "$out" | grep -q "^agreement: all 2 devices printed the same [1-9][0-9]* kill lines and show the same final scoreboard" ||
    fail "the devices disagree"
# Where a carried flag stood is each device's view of the carrier; what happened, and in which order, is shared.
events() { echo "$out" | sed -n "s/^flag: $1 \(the [A-Za-z]* flag [a-z ]*\) at (.*)$/\1/p"; }
first=$(events "device1 (Sim)")
[ -n "$first" ] || fail "no flag events"
[ "$(events "device2 (Sim2)")" = "$first" ] || { diff <(echo "$first") <(events "device2 (Sim2)"); fail "device2 saw other flag events"; }
score=$(echo "$out" | sed -n '/^final scoreboard of device1/,/spectators/p' | grep -E "^  (Delta|Recon) [1-9]")
[ -n "$score" ] || fail "no team scored"
echo "PASS: flags taken by bots and players and captured; every device saw the same flag events"
