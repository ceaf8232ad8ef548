#!/bin/bash
# orva sim with four autopilots: weapons are taken, kits are taken and grenades go off, each printed with who,
# what and where; every device saw the same drops, pick-ups and kit takes, and the scoreboards agree.
set -u
orva=$1; shift
out=$("$orva" sim "$@" 2>&1) || { echo "$out"; echo "FAIL: the run failed"; exit 1; }
echo "$out"
fail() { echo "FAIL: $1"; exit 1; }
where='at \(-?[0-9]+\.[0-9], -?[0-9]+\.[0-9], -?[0-9]+\.[0-9]\)$'
echo "$out" | grep -Eq "^items: device1 \(Sim\) pickup: Sim[0-9]* took [A-Za-z0-9 -]+ $where" || fail "no weapon pick-up"
echo "$out" | grep -Eq "^items: device1 \(Sim\) kit: Sim[0-9]* took (medical|ammunition) kit [A-Za-z0-9]+ $where" ||
    fail "no kit taken"
# The thrower's device deals the damage and names the victims; the others show the explosion.
echo "$out" | grep -Eq "^items: device[1-4] \([A-Za-z0-9]+\) explosion: [A-Za-z0-9 ]+'s Frag Grenade, (hit [^,]+ [0-9]+|no one hurt)" ||
    fail "no grenade went off"
echo "$out" | grep -q "^agreement: all 4 devices printed the same [1-9][0-9]* kill lines and show the same final scoreboard" ||
    fail "the devices disagree"
# Where a dropped weapon came to rest is each device's own physics; who took what is shared.
seen() { echo "$out" | sed -n "s/^items: $1 \(drop\|pickup\|kit\): \(.*\) at (.*)$/\1: \2/p" | sort; }
first=$(seen "device1 (Sim)")
for d in "device2 (Sim2)" "device3 (Sim3)" "device4 (Sim4)"; do
    [ "$(seen "$d")" = "$first" ] || { diff <(echo "$first") <(seen "$d"); fail "$d saw other drops, pick-ups or kits"; }
done
echo "PASS: pick-ups, kits and explosions printed; every device saw the same drops, pick-ups and kits"
