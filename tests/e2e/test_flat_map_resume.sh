#!/usr/bin/env bash
# A map whose frame has no rows plays, and its saved game comes back at the
# next start like any other.
. "$(dirname "$0")/harness.sh"

make_home "$(dirname "$0")/fixtures/flat_rooms"
start_game 80 30
choose_map 0
quit_game
[ -s "$E2E_HOME/saves/brookvigil.sav" ] || fail "no saved game"
stop_terminal
start_game 80 30
wait_for_message "$(welcome_words welcomeback::You)"
expect_no_screen "could not be read"
expect_no_screen "Prebuilt World?"
quit_game
[ ! -e "$E2E_HOME/saves/brookvigil.sav.damaged" ] || fail "the save was taken for damaged"
pass
