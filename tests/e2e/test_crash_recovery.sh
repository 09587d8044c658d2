#!/usr/bin/env bash
# A game killed with kill -9 is not lost: the checkpoint written at the resume
# and every hundred turns is offered at the next start and brings the game
# back; declined, it is kept aside. Half-written files a crash left are gone
# after the next start.
. "$(dirname "$0")/harness.sh"

SAVES=$E2E_HOME/saves
CHECKPOINT=$SAVES/brookvigil.checkpoint
picture() { map_view; status_panel; }
# Where the father stands: the view is centred on him, so the mountains' place tells it.
father_place() { map_view | tr -c '^\n' ' ' | sed 's/ *$//'; }
kill_game() {
    local pid
    pid=$(game_pid) || fail "no game process to kill"
    kill -9 "$pid"
    wait_exit 137
    stop_terminal
}
# wait_for_file PATH [different-from-md5]: waits until PATH exists (and its
# contents have changed from the given digest).
wait_for_file() {
    local path=$1 old=${2:-} i
    for ((i = 0; i < 150; i++)); do
        if [ -s "$path" ] && [ "$(md5sum <"$path")" != "$old" ]; then return 0; fi
        sleep 0.1
    done
    fail "$path was not written"
}
resume_from_checkpoint() {
    start_game 80 30
    wait_for_message "The last game did not end cleanly.  Resume it from its checkpoint? (Y/n)"
    send y
    wait_for_message "$(welcome_words welcomeback::You)"
    settle 0.5
}

make_home "$(dirname "$0")/fixtures/field_rooms"
start_game 80 30
choose_map 0
wait_for_file "$CHECKPOINT"
send 6 6 2
settle 1
saved=$(picture)
quit_game
[ ! -e "$CHECKPOINT" ] || fail "quitting left the checkpoint"

# Resumed, then killed: the save is gone, as before, but the checkpoint has the game.
stop_terminal
start_game 80 30
wait_for_message "$(welcome_words welcomeback::You)"
wait_for_file "$CHECKPOINT"
for _ in $(seq 50); do [ -e "$SAVES/brookvigil.sav" ] || break; sleep 0.1; done
[ ! -e "$SAVES/brookvigil.sav" ] || fail "the resumed save was not deleted"
send 9 9
settle 0.5
kill_game
# What crashes of the older saver and of this one leave behind.
for name in brookvigil.sav.a8Kd0q brookvigil.sav.Zz81mM brookvigil.sav.tmp brookvigil.checkpoint.tmp; do
    head -c 5000 /dev/zero >"$SAVES/$name"
done
resume_from_checkpoint
[ "$(picture)" = "$saved" ] || fail "the game from the checkpoint differs: $(diff <(echo "$saved") <(picture))"
leftovers=$(cd "$SAVES" && ls | grep -v -x -e brookvigil.checkpoint -e brookvigil.lock)
[ -z "$leftovers" ] || fail "files left in saves/: $leftovers"

# A hundred turns later the checkpoint holds the game as it was then: the
# father's steps are in it (the children have played on since).
resumed_place=$(father_place)
resumed_checkpoint=$(md5sum <"$CHECKPOINT")
send 3 3
for _ in $(seq 110); do send .; done
wait_for_file "$CHECKPOINT" "$resumed_checkpoint"
settle 1
place=$(father_place)
[ "$place" != "$resumed_place" ] || fail "the father did not move"
kill_game
resume_from_checkpoint
[ "$(father_place)" = "$place" ] || fail "the checkpoint missed the last hundred turns"

# Declined: kept aside, and a new game is set up.
kill_game
start_game 80 30
wait_for_message "Resume it from its checkpoint? (Y/n)"
send n
wait_for_message "The checkpoint was kept as"
wait_for "Prebuilt World? (Y/n)"
[ -s "$SAVES/brookvigil.checkpoint.declined" ] || fail "the declined checkpoint is gone"
send y
wait_for "Which file?"
answer 0
wait_for "Carrying"
quit_game
expect_terminal_restored
pass
