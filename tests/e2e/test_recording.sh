#!/usr/bin/env bash
# A game recorded on a shipped map replays to the same end, without a terminal
# (--check) and in one; a recorded win replays to the win; neither replay
# touches the player's files.
. "$(dirname "$0")/harness.sh"

# meadow: chooses the shipped map Meadow, wherever the folder lists it.
meadow() {
    wait_for "Prebuilt World? (Y/n)"
    send y
    wait_for ") Meadow.map"
    answer "$(screen | sed -n 's/^ *\([0-9]\)) Meadow\.map *$/\1/p')"
    wait_for "Carrying"
}
keys() {
    local key
    for key in "$@"; do
        send "$key"
        settle 0.15
    done
}
# recorded_final FILE: the final line the recording keeps.
recorded_final() { sed -n 's/^final //p' "$1"; }
checked_replay() { "$E2E_BIN" --replay "$1" --check </dev/null; }

# A short game: some steps, a rest, a watch of the water cut short by a key, Q.
make_home
REC=$E2E_HOME/short.rec
start_game 80 30 --seed 11 --record "$REC"
meadow
keys l l j h . +
settle 0.3
keys i
quit_game
[ -s "$REC" ] || fail "no recording was written"
grep -qx "seed 11" "$REC" || fail "the recording does not hold the seed"
grep -qx "end quit" "$REC" || fail "the recording does not end with the quit"
grep -q "^file [0-9]* [0-9a-f]* ../rooms/Meadow.map$" "$REC" || fail "the recording holds no copy of the map"
final=$(recorded_final "$REC")
[ -n "$final" ] || fail "the recording keeps no final state"
out=$(checked_replay "$REC") || fail "the checked replay failed: $out"
[ "$out" = "$final" ] || fail "the replay ended with '$out', the game with '$final'"

# A win: fill the gap in the hills with the two rocks nearest to it, declare
# victory, and end the program in the victory loop by closing its terminal.
fresh_home
REC=$E2E_HOME/win.rec
start_game 80 30 --seed 11 --record "$REC"
meadow
keys u l g k d j n l g y h y d j v
wait_for_message "Declare victory? (Y/n)"
send y
wait_for_message "Yours is the first win for this map!"
scores=$(cat "$E2E_HOME/rooms/highscore.txt")
stop_terminal
for ((i = 0; i < 50; i++)); do grep -qx "end signal" "$REC" && break; sleep 0.1; done
grep -qx "end signal" "$REC" || fail "the recording of the win does not end with the signal"
final=$(recorded_final "$REC")
case $final in *", dammed, "*) ;; *) fail "the recorded win ended with '$final'" ;; esac
out=$(checked_replay "$REC") || fail "the checked replay of the win failed: $out"
[ "$out" = "$final" ] || fail "the replay of the win ended with '$out', the game with '$final'"

# The same win replayed in the terminal, in the player's folder: it plays to
# the end, and the player's high scores and saves are as they were.
start_game 80 30 --replay "$REC" --delay 0
wait_for "Replay finished: $final."
wait_exit 0
[ "$(cat "$E2E_HOME/rooms/highscore.txt")" = "$scores" ] || fail "the replay changed the high scores"
[ -e "$E2E_HOME/saves/brookvigil.sav" ] && fail "the replay saved a game in the player's home"

# A terminal too wide for the recorded game is refused, as the game refuses it.
stop_terminal
start_game 90 30 --replay "$REC"
wait_for "brookvigil: The replay cannot be shown here: You must play in a 80 column terminal."
wait_exit 1

# A recording that does not fit is refused in one sentence.
sed -i 's/^version .*/version 0.0.0/' "$REC"
err=$("$E2E_BIN" --replay "$REC" --check 2>&1 </dev/null)
[ $? = 1 ] || fail "a recording of another version was not refused"
grep -q "^brookvigil: The recording was made by Brookvigil 0.0.0; this is Brookvigil " <<<"$err" ||
    fail "the refusal said: $err"
pass
