#!/usr/bin/env bash
# One game per game home: a second one started beside it says so and ends
# without touching a file, whether the first is playing or both start at once
# on the same save. A killed game leaves no lock behind.
. "$(dirname "$0")/harness.sh"

SAVES=$E2E_HOME/saves
REFUSAL="Another Brookvigil game is running in this game home."
files_state() { (cd "$SAVES" && find . -type f -printf '%p %s %T@\n' | sort && cat ./* 2>/dev/null | md5sum); }

# start_second: starts another game in a terminal of its own, "second".
start_second() {
    rm -f "$E2E_HOME/second.status"
    tmux -L "$E2E_SOCKET" new-session -d -s second -x 80 -y 30 -c "$SAVES" \
        "TERM=xterm-256color '$E2E_BIN'; echo \$? > '$E2E_HOME/second.status'; sleep 600"
}
# second_game: starts it and prints what it showed once it has ended, and its exit status.
second_game() {
    start_second
    for _ in $(seq 100); do [ -s "$E2E_HOME/second.status" ] && break; sleep 0.1; done
    [ -s "$E2E_HOME/second.status" ] || fail "the second game did not end"
    tmux -L "$E2E_SOCKET" capture-pane -p -t second
    echo "status $(cat "$E2E_HOME/second.status")"
    tmux -L "$E2E_SOCKET" kill-session -t second
}

make_home "$(dirname "$0")/fixtures/field_rooms"
start_game 80 30
choose_map 0
send 6
settle 0.5
before=$(files_state)
second=$(second_game)
grep -qF "$REFUSAL" <<<"$second" || fail "the second game was not refused: $second"
grep -qx "status 1" <<<"$second" || fail "the refused game ended with $(grep status <<<"$second")"
[ "$(files_state)" = "$before" ] || fail "the refused game touched the files: $(diff <(echo "$before") <(files_state))"
# The first game plays on and saves.
send 6
quit_game
[ -s "$SAVES/brookvigil.sav" ] || fail "the first game could not save"

# Two starts at once on one save: one resumes it, the other is refused.
stop_terminal
start_game 80 30
start_second
for _ in $(seq 100); do [ -s "$E2E_HOME/status" ] || [ -s "$E2E_HOME/second.status" ] && break; sleep 0.1; done
settle 1
if [ -s "$E2E_HOME/second.status" ]; then refused=second; else refused=game; fi
[ "$refused" = second ] || E2E_SESSION=second
refused_screen=$(tmux -L "$E2E_SOCKET" capture-pane -p -t "$refused")
grep -qF "$REFUSAL" <<<"$refused_screen" || fail "neither game was refused"
wait_for_message "$(welcome_words welcomeback::You)"
[ -s "$E2E_HOME/status" ] && [ -s "$E2E_HOME/second.status" ] && fail "both games ended"
for _ in $(seq 50); do [ -e "$SAVES/brookvigil.sav" ] || break; sleep 0.1; done
[ ! -e "$SAVES/brookvigil.sav" ] || fail "the save was not taken by the game that resumed it"
[ -s "$SAVES/brookvigil.checkpoint" ] || fail "the resumed game has no checkpoint"
tmux -L "$E2E_SOCKET" kill-session -t "$refused"
# A game killed outright frees the game home at once.
kill -9 "$(tmux -L "$E2E_SOCKET" list-panes -a -F '#{pane_pid}' | xargs -n1 pgrep -P | head -1)"
sleep 0.5
stop_terminal
E2E_SESSION=game
start_game 80 30
wait_for_message "Resume it from its checkpoint? (Y/n)"
send y
wait_for "Carrying"
quit_game
expect_terminal_restored
pass
