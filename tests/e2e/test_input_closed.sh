#!/usr/bin/env bash
# Standard input at its end (brookvigil </dev/null, a terminal gone) will never
# bring a key: the game takes it as a hangup, saves and ends at once instead of
# spinning. With no terminal at all it prints its refusal and ends.
. "$(dirname "$0")/harness.sh"

SAVE=$E2E_HOME/saves/brookvigil.sav

# start_without_input: the game on the terminal's screen, its input /dev/null.
start_without_input() {
    rm -f "$E2E_HOME/status"
    tmux -L "$E2E_SOCKET" -f /dev/null new-session -d -s "$E2E_SESSION" -x 80 -y 30 -c "$E2E_HOME/saves" \
        "TERM=xterm-256color '$E2E_BIN' </dev/null; echo \$? > '$E2E_HOME/status'; sleep 600"
}

make_home "$(dirname "$0")/fixtures/field_rooms"
start_game 80 30
choose_map 0
send 6 6
settle
quit_game
cp "$SAVE" "$E2E_HOME/quit.sav"

# The saved game is resumed, which deletes its file, so ending without a save
# would lose it.
stop_terminal
start_without_input
wait_exit 0 10
[ -s "$SAVE" ] || fail "the game resumed without input was lost"
# A save made right after a resume holds the lists reversed; the level is the same.
for kind in W G T L; do
    [ "$(save_records "$SAVE" | grep "^$kind ")" = "$(save_records "$E2E_HOME/quit.sav" | grep "^$kind ")" ] ||
        fail "record $kind of the game saved without input differs"
done
expect_terminal_restored

# Without a saved game the setup's first question meets the end of input.
rm -f "$SAVE"
stop_terminal
start_without_input
wait_exit 0 10
[ ! -e "$SAVE" ] || fail "a game that was never set up was saved"

# No terminal at all: the refusal of the size curses assumes, then the end.
out=$E2E_HOME/no_terminal.txt
(cd "$E2E_HOME/saves" && TERM=xterm timeout 10 setsid "$E2E_BIN" </dev/null >"$out" 2>&1)
status=$?
[ "$status" = 255 ] || fail "without a terminal the game ended with $status (124: it hung)"
grep -q "You must have at least 30 lines in your terminal." "$out" || fail "no refusal: $(cat -v "$out")"
pass
