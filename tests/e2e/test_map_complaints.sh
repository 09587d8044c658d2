#!/usr/bin/env bash
# The complaints of the map reader go to the error stream, which is the
# player's terminal: they must not scribble over the game's screen, and they
# must still reach the terminal once the game has given it back.
. "$(dirname "$0")/harness.sh"

make_home "$(dirname "$0")/fixtures/flawed_rooms"
start_game 80 30
choose_map 0
settle 0.5
expect_no_screen "Did not find symbol"
expect_no_screen "Which file?"
[ "$(screen | head -1 | tr -s ' ')" = " Flawed" ] || fail "the title row is not the map's name alone"
[ "$(cell 26 15)" = @ ] || fail "the map view moved"
quit_game
expect_terminal_restored
wait_for "Did not find symbol X" 5
pass
