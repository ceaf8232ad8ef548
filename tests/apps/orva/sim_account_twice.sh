#!/bin/bash
# orva sim --account twice on one data folder: the second run starts from the first run's totals and
# ends larger by exactly what its own match saved.
set -u
orva=$1; shift
data=$(mktemp -d /tmp/orva-sim-account-XXXXXX)
trap 'rm -rf "$data"' EXIT
export XDG_DATA_HOME=$data
run() {
    "$orva" sim --account Twice --bots 2 "$@" > "$data/run.log" 2>&1 || { cat "$data/run.log"; exit 1; }
    cat "$data/run.log"
}
totals() { grep "^account Twice $1:" | sed 's/^[^:]*: //'; }
first=$(run "$@")
second=$(run "$@")
echo "$first"; echo "$second"
echo "$first" | grep -q "account: registered Twice" || { echo "FAIL: the first run did not register"; exit 1; }
echo "$second" | grep -q "account: registered" && { echo "FAIL: the second run registered again"; exit 1; }
after1=$(echo "$first" | totals after); before2=$(echo "$second" | totals before)
[ -n "$after1" ] && [ "$after1" = "$before2" ] || { echo "FAIL: second run starts at '$before2', not '$after1'"; exit 1; }
# Each run's increase is its results screen's total score.
for out in "$first" "$second"; do
    total=$(echo "$out" | sed -n 's/^results of Twice: total score \([0-9]*\).*/\1/p')
    gained=$(echo "$out" | sed -n 's/^account Twice this run: .*score +\([0-9]*\),.*/\1/p')
    [ -n "$total" ] && [ "$total" = "$gained" ] || { echo "FAIL: saved +$gained, results say $total"; exit 1; }
    [ "$total" -gt 0 ] || { echo "FAIL: nothing earned"; exit 1; }
done
echo "PASS: totals carried over and grew by each run's results"
