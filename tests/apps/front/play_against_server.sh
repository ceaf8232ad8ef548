#!/usr/bin/env bash
# A default orva-server and `orva play --server 127.0.0.1` in a window under a virtual display, nothing
# edited: register and sign in on the sign-in screen, open ranking and profile, play a short match to
# its results; then, made staff, the remembered sign-in opens the administration scene. Each screen is
# shot and checked (check_account_shots.py), and the account's totals are read back from the server.
set -u
SERVER_BIN="$1"; ORVA_BIN="$2"; SRC="$3"; OUT="$4"
HERE=$(cd "$(dirname "$0")" && pwd)
rm -rf "$OUT"; mkdir -p "$OUT"
command -v xvfb-run > /dev/null || { echo "SKIP: no xvfb-run"; exit 0; }
trap 'kill $(jobs -p) 2>/dev/null' EXIT
fail() { echo "FAIL: $*"; echo "--- server:"; cat "$OUT/server.log"; for f in "$OUT"/play*.log; do echo "--- $f:"; grep -v "^ALSA\|^AL lib\|Animator parameter" "$f" | tail -40; done; exit 1; }
# Default settings; only the ports are picked free, so parallel test runs do not meet.
"$SERVER_BIN" --data "$OUT/data" --room-port 0 --chat-port 0 --http-port 0 --bind 127.0.0.1 > "$OUT/server.log" 2>&1 &
for _ in $(seq 300); do grep -q "accounts: listening" "$OUT/server.log" && break; sleep 0.1; done
port_of() { sed -n "s/^$1: listening on [a-zA-Z]* *[^ ]*:\([0-9]*\).*/\1/p; s/^$1: listening on http:\/\/[^:]*:\([0-9]*\).*/\1/p" "$OUT/server.log" | head -1; }
ROOM=$(port_of room); CHAT=$(port_of chat); ACCOUNTS=$(port_of accounts)
[ -n "$ROOM" ] && [ -n "$CHAT" ] && [ -n "$ACCOUNTS" ] || fail "the server did not print its ports"
grep -q "public default" "$OUT/server.log" || fail "the server does not warn about the public default secret"

# The time limit only stops a hung window: software GL beside the rest of the suite can be slow. A
# stopped xvfb-run leaves its folder behind: it is made in $OUT, not in /tmp.
play() {  # script file, log name
    (cd "$SRC" && TMPDIR="$OUT" XDG_DATA_HOME="$OUT/xdg" LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 timeout 480 \
        xvfb-run -a -s '-screen 0 1280x800x24' "$ORVA_BIN" play --server 127.0.0.1 --room-port "$ROOM" \
        --chat-port "$CHAT" --accounts-port "$ACCOUNTS" --match-seconds 3 --script "$1" > "$OUT/$2" 2>&1)
}
S="$OUT/"
# Layouts settle a few frames after a panel opens, and typed text reaches the field on the next frame.
cat > "$OUT/walk.txt" <<WALK
wait-for CreateAccountButton 60
wait 10
screenshot ${S}login.png
click CreateAccountButton
wait-for SignUpUserInput 10
wait 10
click SignUpUserInput
wait 2
type pilot
wait 2
click SignUpNickInput
wait 2
type Pilot
wait 2
click SignUpPasswordInput
wait 2
type pilot-pass-1
wait 2
click SignUpRePasswordInput
wait 2
type pilot-pass-1
wait 2
click RegisterButton
wait-for RegisteredSignIn 30
click RegisteredSignIn
wait-for SignInButton 10
wait 10
click UserNameInput
wait 2
type pilot
wait 2
click PasswordInput
wait 2
type pilot-pass-1
wait 2
click SignInButton
wait-for RankingButton 30
click RankingButton
wait-for RankingBack 10
wait 1s
screenshot ${S}ranking.png
click RankingBack
wait-for ProfileButton 10
click ProfileButton
wait-for ProfileBack 10
wait 10
screenshot ${S}profile.png
click ProfileBack
wait-for ContinueButton 10
click ContinueButton
wait-for CreateTab 60
click CreateTab
wait-for CreateButton 20
click CreateButton
wait-for JoinDelta 60
click JoinDelta
wait-for ResultsLobbyButton 120
wait 1s
screenshot ${S}results.png
wait 3s
WALK
play "$OUT/walk.txt" play-walk.log || fail "the walk stopped (exit $?)"
grep -q "User data save!" "$OUT/play-walk.log" || fail "the match was not saved"

# Staff now; the device signs in with the password it keeps and opens the administration scene.
(cd "$OUT" && "$SERVER_BIN" --data "$OUT/data" accounts set-status pilot 1 > "$OUT/set-status.log" 2>&1) \
    || fail "set-status: $(cat "$OUT/set-status.log")"
cat > "$OUT/admin.txt" <<ADMIN
wait-for AdminPanelButton 60
click AdminPanelButton
wait-for SearchButton 30
wait 1s
screenshot ${S}admin.png
ADMIN
play "$OUT/admin.txt" play-admin.log || fail "the admin walk stopped (exit $?)"
python3 "$HERE/check_account_shots.py" "$OUT" "$ACCOUNTS" || fail "the screens or the account are not what they should be"
echo "PASS: signed in, saved the match and showed every account screen"
