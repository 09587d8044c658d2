#!/usr/bin/env bash
# Captures the README's screenshot from the real game: the first map, Meadow,
# as it opens, after the player has looked at the gap in the river bank with
# x. Nothing in that sequence spends a turn, so the children have not moved
# yet and the picture does not depend on the random seed.
#
#   scripts/update-screenshot.sh [--print] [GAME_BINARY]
#
# Without --print the screenshot block of README.md is rewritten; with it the
# screenshot goes to standard output. GAME_BINARY defaults to build/brookvigil.
set -u
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PRINT=0
if [ "${1:-}" = "--print" ]; then
    PRINT=1
    shift
fi
BIN=${1:-$ROOT/build/brookvigil}
README="$ROOT/README.md"
BEGIN='<!-- screenshot: begin (scripts/update-screenshot.sh writes this block) -->'
END='<!-- screenshot: end -->'

[ -x "$BIN" ] || { echo "no game binary at $BIN: build it first" >&2; exit 1; }
command -v tmux >/dev/null || { echo "the screenshot needs tmux" >&2; exit 1; }

set -- "$BIN" "$ROOT"
. "$ROOT/tests/e2e/harness.sh"

# Only the first map, so that it is answer 0 whatever order the folder lists.
ROOMS=$(mktemp -d "${TMPDIR:-/tmp}/brookvigil-shot.XXXXXX")
trap 'e2e_cleanup; rm -rf "$ROOMS"' EXIT
cp "$ROOT/game/rooms/Meadow.map" "$ROOMS/"
make_home "$ROOMS"
start_game 80 30
wait_for "Prebuilt World?"
send y
wait_for "Which file?"
send 0 Enter
wait_for "press v."
# The cursor starts on the father; up-right and up reach the gap.
send x
settle 0.2
send u
settle 0.2
send k
settle 0.2
send Enter
wait_for "is 1 meter away."

# A capture is taken once two in a row agree, so a half-drawn screen is never kept.
shot=$(screen)
for ((i = 0; i < 50; i++)); do
    settle 0.2
    again=$(screen)
    [ "$again" = "$shot" ] && break
    shot=$again
done
[ "$again" = "$shot" ] || fail "the screen did not settle"

if [ "$PRINT" -eq 1 ]; then
    printf '%s\n' "$shot"
    exit 0
fi

grep -qxF "$BEGIN" "$README" && grep -qxF "$END" "$README" ||
    fail "README.md has no screenshot block to rewrite"
SHOT_FILE="$ROOMS/shot.txt"
printf '%s\n' "$shot" >"$SHOT_FILE"
awk -v begin="$BEGIN" -v end="$END" -v shot="$SHOT_FILE" '
    $0 == begin { print; print "```text"; while ((getline line < shot) > 0) print line; print "```"; skip = 1; next }
    $0 == end { skip = 0 }
    !skip { print }' "$README" >"$README.new" && mv "$README.new" "$README"
echo "README.md screenshot updated"
