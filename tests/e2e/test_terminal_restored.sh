#!/usr/bin/env bash
# Saving and quitting gives the terminal back as the shell had it.
. "$(dirname "$0")/harness.sh"

make_home
start_game 80 30
choose_map 0
[ "$(alternate_screen)" = 1 ] || fail "the game does not use the alternate screen"
grep -qw -- '-icanon' <<<"$(tty_settings)" || fail "the game reads keys in line mode"

quit_game
expect_terminal_restored
expect_no_screen "Carrying"
expect_no_screen "Hit a"
[ -s "$E2E_HOME/saves/brookvigil.sav" ] || fail "no saved game after quitting"
pass
