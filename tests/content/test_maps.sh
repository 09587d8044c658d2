#!/usr/bin/env bash
# The shipped content: every prebuilt map reads without a complaint, places the
# whole family with rocks to carry, fits its intro on the message panel and can
# be dammed; the text database holds every key the game asks for; and the map
# checker itself reports what the reader reports and goes on past a file the
# game could not read, and its random-map catalogue plays the same games in
# worker processes as in one.
set -u
BUILD=$(readlink -f "$1")
SRC=$(readlink -f "$2")
CHECK="$BUILD/brookvigil-mapcheck"
FIX="$SRC/tests/fixtures/content"
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

[ -x "$CHECK" ] || { echo "FAIL: no map checker at $CHECK" >&2; exit 1; }

# --- the shipped maps ---
shopt -s nullglob nocaseglob
maps=("$SRC"/game/rooms/*.map)
shopt -u nocaseglob
[ "${#maps[@]}" -ge 6 ] || fail "only ${#maps[@]} maps in game/rooms"
for map in "${maps[@]}"; do
    name=$(basename "$map")
    case "$name" in *:*) fail "$name: a map name must not hold a colon" ;; esac
    errors=$("$CHECK" --dam "$map" 2>&1 >/dev/null)
    out=$("$CHECK" --dam "$map" 2>/dev/null)
    status=$?
    [ -z "$errors" ] || fail "$name: the checker wrote to the error stream: $errors"
    [ "$status" -eq 0 ] || fail "$name: checker exit status $status"
    if grep -q ': problem: ' <<<"$out"; then
        fail "$name: $(grep ': problem: ' <<<"$out")"
    fi
    summary=$(grep -F "$map: " <<<"$out" | grep -F ', family: ' | head -1)
    grep -qF 'family: You Primus Deuce Treo,' <<<"$summary" || fail "$name: family not placed once each: $summary"
    rocks=$(sed -n 's/.*, rocks: \([0-9]*\),.*/\1/p' <<<"$summary")
    [ "${rocks:-0}" -ge 1 ] || fail "$name: no rock on the map"
    water=$(sed -n 's/.*, water: \([0-9]*\),.*/\1/p' <<<"$summary")
    [ "${water:-0}" -ge 1 ] || fail "$name: no river to dam"
    intro=$(sed -n 's/.*, intro: \([0-9]*\) lines.*/\1/p' <<<"$summary")
    [ "${intro:-0}" -ge 1 ] || fail "$name: no intro"
done

# --- the worked example of the map authors' guide ---
GUIDE="$SRC/docs/maps.md"
EXAMPLE=$(mktemp "${TMPDIR:-/tmp}/brookvigil-example.XXXXXX.map")
trap 'rm -f "$EXAMPLE"' EXIT
awk '/<!-- example map/ { armed = 1; next }
     armed && /^```/ { if (inside) exit; inside = 1; next }
     inside { print }' "$GUIDE" >"$EXAMPLE"
if [ ! -s "$EXAMPLE" ]; then
    fail "no example map found in docs/maps.md"
else
    out=$("$CHECK" --dam "$EXAMPLE" 2>&1)
    [ $? -eq 0 ] || fail "the guide's example map has problems: $out"
    grep -qF 'family: You Primus Deuce Treo,' <<<"$out" || fail "the guide's example does not place the family: $out"
    grep -qF 'dam check: 3 gaps, 5 of 5 rocks in reach, settled' <<<"$out" ||
        fail "the guide's example no longer has the three gaps and five rocks it describes: $out"
fi

# --- the text database ---
TEXT="$SRC/game/text.txt"
[ -f "$TEXT" ] || fail "no game/text.txt"
# The game stops reading at a line longer than 499 characters, so keys are
# taken only from the lines before one.
keys=$(awk 'length($0) > 499 { exit } /^[^#[:space:]]/ { print }' "$TEXT" 2>/dev/null | tr -d '\r')
for key in welcome::You welcomeback::You game::help game::about game::victory game::lose \
    mob::You mob::Primus mob::Deuce mob::Treo exit::You exit::Primus exit::Deuce exit::Treo fire::You; do
    grep -qxF -- "$key" <<<"$keys" || fail "text key missing: $key"
done

# --- the checker on faulty files ---
out=$("$CHECK" "$FIX/unknown_symbol.map" "$FIX/no_frame.map" "$SRC/game/rooms/Meadow.map" 2>/dev/null)
status=$?
[ "$status" -eq 1 ] || fail "checker exit status $status on faulty files, expected 1"
grep -qxF "$FIX/unknown_symbol.map: problem: Did not find symbol x (3 times)" <<<"$out" ||
    fail "repeated reader complaint not counted: $out"
grep -qxF "$FIX/no_frame.map: problem: No map segment found!" <<<"$out" || fail "frameless file not reported: $out"
grep -qF "$SRC/game/rooms/Meadow.map: 30x" <<<"$out" || fail "checking stopped at the frameless file: $out"
out=$("$CHECK" "$FIX/long_intro.map" 2>/dev/null)
[ $? -eq 1 ] || fail "an intro that pauses the game is not a problem"
grep -qF "problem: the intro takes" <<<"$out" || fail "long intro not reported: $out"
"$CHECK" >/dev/null 2>&1
[ $? -eq 2 ] || fail "no usage error without files"

# --- the random-map catalogue: workers play the same games, reported in order ---
DICT="$SRC/game/rooms/piecelist.dict"
one=$("$CHECK" --random 0 1 1 --seeds 3 --seed 2 --dict "$DICT" 2>/dev/null)
three=$("$CHECK" --random 0 1 1 --seeds 3 --seed 2 --jobs 3 --dict "$DICT" 2>/dev/null)
grep -qF 'size 0, 1 rivers, 1 fires: ' <<<"$one" || fail "no catalogue summary: $one"
[ "$(grep -c '^seed [234]: ' <<<"$one")" -eq 3 ] || fail "the catalogue does not report seeds 2 to 4: $one"
[ "$one" = "$three" ] || fail "three workers report other games than one process: $three"

if [ "$failures" -gt 0 ]; then
    echo "$failures content check(s) failed" >&2
    exit 1
fi
echo "PASS: content maps"
