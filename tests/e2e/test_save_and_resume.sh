#!/usr/bin/env bash
# Quitting saves the game; the next start resumes it once, exactly as it was
# left, and deletes the save. Each load rebuilds the lists at their head, so a
# save made right after a resume holds them in the reverse order.
. "$(dirname "$0")/harness.sh"

SAVE=$E2E_HOME/saves/brookvigil.sav
picture() { map_view; status_panel; }

make_home "$(dirname "$0")/fixtures/field_rooms"
start_game 80 30
choose_map 0
send 6 6 2 Space 3
settle 1
before=$(picture)
quit_game
[ -s "$SAVE" ] || fail "quitting left no saved game"
cp "$SAVE" "$E2E_HOME/first.sav"

# First resume: the welcome-back text, the same map and family, no save left.
stop_terminal
start_game 80 30
wait_for_message "$(welcome_words welcomeback::You)"
expect_no_screen "Prebuilt World?"
[ "$(screen | head -1 | tr -s ' ')" = " Random Map" ] || fail "a resumed game keeps no map name"
settle 0.5
[ "$(picture)" = "$before" ] || fail "the resumed game differs: $(diff <(echo "$before") <(picture))"
[ ! -e "$SAVE" ] || fail "the saved game was not deleted on resume"

# Saved again at once: the same level, every list reversed.
quit_game
first=$(save_records "$E2E_HOME/first.sav")
second=$(save_records "$SAVE")
[ "$(grep '^END' <<<"$first")" = "END 0" ] || fail "the first save has bytes after its end: $(grep '^END' <<<"$first")"
for kind in W G T L END; do
    [ "$(grep "^$kind " <<<"$first")" = "$(grep "^$kind " <<<"$second")" ] || fail "record $kind changed on resume"
done
[ "$(grep -c '^C ' <<<"$first")" = 4 ] || fail "the save does not hold the whole family"
[ "$(grep -c '^I ' <<<"$first")" -ge 2 ] || fail "the save holds too few rocks to show their order"
for kind in C I; do
    [ "$(grep "^$kind " <<<"$first" | tac)" = "$(grep "^$kind " <<<"$second")" ] ||
        fail "the $kind records of the second save are not the first save's in reverse"
done
[ "$(stat -c %s "$E2E_HOME/first.sav")" = "$(stat -c %s "$SAVE")" ] || fail "the two saves differ in size"

# Second resume: still the same game.
stop_terminal
start_game 80 30
wait_for_message "$(welcome_words welcomeback::You)"
settle 0.5
[ "$(picture)" = "$before" ] || fail "the game resumed twice differs from the one saved"
[ ! -e "$SAVE" ] || fail "the saved game was not deleted on the second resume"
quit_game
expect_terminal_restored
pass
