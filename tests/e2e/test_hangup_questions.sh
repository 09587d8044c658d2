#!/usr/bin/env bash
# A hangup while the game waits on a question leaves the question unanswered:
# a name typed after "Save as?" writes no map, "Declare victory?" records no
# score, and the game is saved as 'Q' saves it.
. "$(dirname "$0")/harness.sh"

SAVE=$E2E_HOME/saves/brookvigil.sav
FIELD=$(dirname "$0")/fixtures/field_rooms/Field.map

# hang_up: SIGHUP to the game, which must save and end on its own.
hang_up() {
    local pid
    pid=$(game_pid) || fail "the game is not running"
    kill -HUP "$pid"
    wait_exit 0
    [ -s "$SAVE" ] || fail "the hangup left no saved game"
    expect_terminal_restored
}

# "Save as?" with the name of an existing map typed but not yet entered.
make_home "$(dirname "$0")/fixtures/field_rooms"
start_game 80 30
choose_map 0
send 6 6
send o
wait_for_message "1) Initial Map"
answer 0
wait_for_message "Save as?"
type_text Field
wait_for_message "> Field"
hang_up
cmp -s "$FIELD" "$E2E_HOME/rooms/Field.map" || fail "the half-typed name wrote over Field.map"
[ "$(ls "$E2E_HOME/rooms")" = Field.map ] || fail "the rooms folder changed: $(ls "$E2E_HOME/rooms")"

# "Declare victory? (Y/n)" on a dammed, named map: its default would score it.
fresh_home "$(dirname "$0")/fixtures/field_rooms"
SAVE=$E2E_HOME/saves/brookvigil.sav
start_game 80 30
choose_map 0
send v
wait_for_message "Declare victory? (Y/n)"
hang_up
[ ! -e "$E2E_HOME/rooms/highscore.txt" ] || fail "the hangup declared victory: $(cat "$E2E_HOME/rooms/highscore.txt")"

# The saved game is the one left at the question.
stop_terminal
start_game 80 30
wait_for_message "$(welcome_words welcomeback::You)"
expect_no_screen "Prebuilt World?"
quit_game
pass
