#!/usr/bin/env bash
# A random map built from the menu: its settings are honoured, it plays under
# the title "Random Map", and once written out with 'o' it is a map file that
# the next game offers and reads back.
. "$(dirname "$0")/harness.sh"

make_home "$(dirname "$0")/fixtures/dict_rooms"
start_game 80 30
wait_for "Prebuilt World? (Y/n)"
send n
wait_for "What size?"
wait_for "4) Gargantuan"
answer 0
wait_for "Building a Small map."
wait_for "How many rivers?"
answer 1
wait_for "How many fires?"
answer 1
wait_for "Carrying"
[ "$(screen | head -1)" = "                     Random Map" ] || fail "title row: $(screen | head -1)"
[ "$(cell 26 15)" = @ ] || fail "the father is not in the middle of the view"
for name in Primus Deuce Treo; do expect_screen "$name, Rock Piling"; done

# The initial map as built: 25 by 25 with one river source and one fire.
send o
wait_for_message "Save Map File of?"
answer 1
wait_for_message "Save as?"
answer Rnd
# The typed name shows at once; the title follows once the map is written.
wait_for_title Rnd
[ "$(screen | head -1)" = "                         Rnd" ] || fail "title row after saving: $(screen | head -1)"
MAP=$E2E_HOME/rooms/Rnd.map
[ -s "$MAP" ] || fail "the map file was not written"
rows=$(grep '^|' "$MAP")
[ "$(wc -l <<<"$rows")" = 25 ] || fail "the written map is not 25 rows high"
[ "$(grep -c '^|.........................|$' <<<"$rows")" = 25 ] || fail "the written rows are not 25 wide"
[ "$(tr -cd '~' <<<"$rows" | wc -c)" = 1 ] || fail "the map does not hold exactly one river source"
[ "$(tr -cd '%!' <<<"$rows" | wc -c)" = 1 ] || fail "the map does not hold exactly one fire"
quit_game

# The written map is offered and played under its name.
rm "$E2E_HOME/saves/brookvigil.sav"
stop_terminal
start_game 80 30
wait_for "Prebuilt World? (Y/n)"
send y
wait_for ") Rnd.map"
answer "$(screen | sed -n 's/^ *\([0-9]\)) Rnd\.map *$/\1/p')"
wait_for "Carrying"
[ "$(screen | head -1)" = "                         Rnd" ] || fail "the written map was not loaded"
for name in Primus Deuce Treo; do expect_screen "$name, Rock Piling"; done
quit_game
pass
