#!/usr/bin/env bash
# The father pushes a boulder, picks up, shows and drops a rock, and the
# message panel tells each in the game's own sentences.
. "$(dirname "$0")/harness.sh"

# The map view keeps the father at screen column 26, row 15.
FX=26
FY=15

make_home "$(dirname "$0")/fixtures/yard_rooms"
start_game 80 30
choose_map 0
wait_for_cell $FX $FY @
[ "$(cell $((FX - 1)) $FY)$(cell $((FX + 1)) $FY)" = "+0" ] || fail "the yard is not as drawn"

send i
wait_for_message "You are carrying: Nothing."
send d
wait_for_message "You have nothing to drop."
send g
wait_for_message "You grope the ground foolishly."

# East into the boulder: it moves, the father stays.
send 6
wait_for_message "You push a boulder."
wait_for_cell $((FX + 2)) $FY 0
[ "$(cell $((FX + 1)) $FY)" = . ] || fail "the boulder did not leave its square"

# West onto the rock, which the view now centres under the father.
send 4
wait_for_cell $((FX + 3)) $FY 0
[ "$(cell $((FX - 1)) $FY)" = . ] || fail "the father did not step onto the rock"
send g
wait_for_message "You pick up a small rock."
wait_for "Carrying a small rock"
send i
wait_for_message "You are carrying: A small rock"
send d
wait_for_message "You drop a small rock."
wait_for "Carrying nothing"

# Stepping back east leaves the dropped rock behind him.
send 6
wait_for_cell $((FX - 1)) $FY +

# Against the mountains the boulder can only change places with him.
send 6 6 6 6 6 6
wait_for_message "You swap places with a boulder."
wait_for_cell $((FX - 1)) $FY 0
[ "$(cell $((FX + 1)) $FY)" = '^' ] || fail "the father is not beside the mountain"

quit_game
expect_terminal_restored
pass
