#!/usr/bin/env bash
# Declaring victory on a dammed named map records its score, 'S' shows it, an
# equal score counts as beating it, and a rooms folder that cannot be written
# costs the file but not the game: the player is told.
. "$(dirname "$0")/harness.sh"

SCORE=42 # the pond's 21 grass tiles, 2 points each, the father alive

# win MESSAGE...: declares victory, waits for the messages and starts the next
# game on the same map.
win() {
    send v
    wait_for_message "The waters are dammed! Your score: $SCORE."
    wait_for_message "Declare victory? (Y/n)"
    send y
    wait_for_message "$(welcome_words game::victory)"
    local message
    for message in "$@"; do wait_for_message "$message"; done
    wait_for_message "Hit Q to Start Again."
    send Q
    choose_map 0
}

make_home "$(dirname "$0")/fixtures/pond_rooms"
start_game 80 30
choose_map 0
send S
wait_for_message "High Scores: No maps won yet."

win "Yours is the first win for this map!"
[ "$(cat "$E2E_HOME/rooms/highscore.txt")" = "$(printf '# High Score file for Brookvigil\n\nPond: %d' $SCORE)" ] ||
    fail "high-score file: $(cat "$E2E_HOME/rooms/highscore.txt")"
send S
wait_for_message "High Scores: Pond: $SCORE"

win "You beat the high score of $SCORE!"
[ "$(grep -c "^Pond: $SCORE\$" "$E2E_HOME/rooms/highscore.txt")" = 1 ] || fail "the equal score was not kept once"
quit_game

# A rooms folder the game may not write to. Root writes through missing
# permissions, so the table's name is also taken by a directory.
fresh_home "$(dirname "$0")/fixtures/pond_rooms"
mkdir "$E2E_HOME/rooms/highscore.txt"
chmod a-w "$E2E_HOME/rooms"
listing=$(ls -lA "$E2E_HOME/rooms")
start_game 80 30
choose_map 0
win "Yours is the first win for this map!" "The high scores could not be saved:"
send S
wait_for_message "High Scores: Pond: $SCORE"
[ "$(ls -lA "$E2E_HOME/rooms")" = "$listing" ] || fail "the rooms folder changed: $(ls -lA "$E2E_HOME/rooms")"
quit_game
expect_terminal_restored
pass
