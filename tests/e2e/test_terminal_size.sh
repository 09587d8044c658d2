#!/usr/bin/env bash
# The game refuses terminals that are not 80 columns by at least 30 lines.
. "$(dirname "$0")/harness.sh"

refused() {
    local cols=$1 lines=$2 message=$3
    e2e_cleanup
    E2E_HOME=$(mktemp -d "${TMPDIR:-/tmp}/brookvigil-e2e.XXXXXX")
    make_home
    start_game "$cols" "$lines"
    wait_for "$message"
    send x
    wait_exit 255
}

refused 81 30 "You must play in a 80 column terminal."
refused 79 30 "You must play in a 80 column terminal."
refused 80 29 "You must have at least 30 lines in your terminal."

# 80x30 is accepted: the painted screen shows the game's first question.
e2e_cleanup
E2E_HOME=$(mktemp -d "${TMPDIR:-/tmp}/brookvigil-e2e.XXXXXX")
make_home
start_game 80 30
wait_for "Prebuilt World? (Y/n)"
# The painted screen: blue background around the dialog, and the dialog's red
# frame (the palette's dark blue and dark red in this 256-colour terminal).
screen_with_colours | grep -q $'\e\[[0-9;]*48;5;18m' || fail "no blue background"
screen_with_colours | grep -q $'\e\[[0-9;]*48;5;88m' || fail "no red dialog frame"
pass
