#!/usr/bin/env bash
# Ctrl-\ reaches the game as SIGQUIT (the terminal keeps its signal keys): it
# ends the game like a hangup, saved, with the terminal given back sane.
. "$(dirname "$0")/harness.sh"

make_home "$(dirname "$0")/fixtures/field_rooms"
start_game 80 30
choose_map 0
send 6
settle
send 'C-\'
wait_exit 0
[ -s "$E2E_HOME/saves/brookvigil.sav" ] || fail "Ctrl-\\ left no saved game"
ls "$E2E_HOME/saves" | grep -q core && fail "Ctrl-\\ dumped core"
expect_terminal_restored
pass
