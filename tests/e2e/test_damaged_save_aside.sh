#!/usr/bin/env bash
# A saved game the loader refuses is moved aside before anything can replace
# it, under a numbered name when one is taken already, and the message says
# where it went. The next save goes to a file of its own.
. "$(dirname "$0")/harness.sh"

SAVES=$E2E_HOME/saves
make_home "$(dirname "$0")/fixtures/field_rooms"
for round in 0 1; do
    aside=brookvigil.sav.damaged
    [ "$round" = 1 ] && aside=$aside.1
    printf 'not a saved game, round %s' "$round" >"$SAVES/brookvigil.sav"
    start_game 80 30
    wait_for_message "The saved game could not be read: it was moved to"
    messages | tr -d ' ' | grep -qF "itwasmovedto$aside." || fail "the message does not name $aside: $(messages)"
    choose_map 0
    quit_game
    [ "$(cat "$SAVES/$aside")" = "not a saved game, round $round" ] || fail "$aside does not hold the damaged save"
    head -c 8 "$SAVES/brookvigil.sav" | od -An -tx1 | grep -q '00 00 00 00 23 00 00 00' ||
        fail "the new save is not a saved game"
    stop_terminal
done
[ "$(cat "$SAVES/brookvigil.sav.damaged")" = "not a saved game, round 0" ] || fail "the first damaged save was replaced"
pass
