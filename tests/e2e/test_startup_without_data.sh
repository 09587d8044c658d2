#!/usr/bin/env bash
# Missing data files give empty tables and the game runs on: without a text
# database every long text is a visible placeholder; without map files the
# random-map menu is offered instead.
. "$(dirname "$0")/harness.sh"

YARD_ROOMS=$(dirname "$0")/fixtures/yard_rooms

# No text database.
make_home "$YARD_ROOMS"
rm "$E2E_HOME/text.txt"
start_game 80 30
choose_map 0
wait_for_message 'Missing text entry: "welcome::You".'
send '?'
wait_for_message 'Help: Missing text entry: "game::help".'
send 6
wait_for_message "You push a boulder."
quit_game
expect_terminal_restored

# No rooms folder: the random-map menu; without a piece dictionary no map can
# be built, and the game asks again instead of trying for ever. A rooms folder
# made meanwhile is listed at the next question.
fresh_home
rm -rf "$E2E_HOME/rooms"
start_game 80 30
wait_for "Prebuilt World? (Y/n)"
send y
wait_for "No valid .map files found!"
wait_for "What size?"
answer 0
wait_for "How many rivers?"
answer 0
wait_for "How many fires?"
answer 0
wait_for "0 rivers and 0 fires selected."
asked_again() { screen | awk '/fires selected/ { built = 1 } built && /Prebuilt World\? \(Y\/n\)/ { found = 1 } END { exit !found }'; }
for ((i = 0; i < 100; i++)); do
    asked_again && break
    settle 0.1
done
asked_again || fail "the game did not ask again"
cp -r "$YARD_ROOMS" "$E2E_HOME/rooms"
send y
wait_for "0) Yard.map"
answer 0
wait_for "Carrying"
[ "$(screen | head -1 | tr -s ' ')" = " Yard" ] || fail "the map from the new rooms folder was not loaded"
quit_game

# An empty rooms folder: the same menu. A termination signal during it ends the
# program cleanly and leaves no saved game.
fresh_home
rm -rf "$E2E_HOME/rooms"/*
start_game 80 30
wait_for "Prebuilt World? (Y/n)"
send y
wait_for "No valid .map files found!"
wait_for "What size?"
pid=$(game_pid) || fail "no game process"
kill -TERM "$pid"
wait_exit 0
expect_terminal_restored
[ ! -e "$E2E_HOME/saves/brookvigil.sav" ] || fail "a game was saved before one was set up"
pass
