#!/usr/bin/env bash
# Each colour of the colour table reaches the terminal as the palette colour
# nearest its RGB value where the terminal has 256 colours, and as the table's
# eight basic colours (bold for the bright ones) where it has only those; the
# 80x30 tmux that ./play opens in a larger terminal passes the palette on.
. "$(dirname "$0")/harness.sh"

ROOMS="$(dirname "$0")/fixtures/colour_rooms"
# The row of terrains above the father, from grass to water, starts at column 23, row 13.
ROW=13
TERRAINS="grass path snow brush-fire forest forest-fire water"

# expect_colours X0 Y "COLOUR..." [via]: the cells from (X0, Y) rightwards show the terrains in those colours.
expect_colours() {
    local x=$1 y=$2 name got
    set -- $3
    for name in $TERRAINS; do
        got=$(cell_colour "$x" "$y")
        [ "$got" = "$1" ] || fail "$name at ($x, $y) is drawn in $got, expected $1"
        x=$((x + 1))
        shift
    done
}

symbols() { screen | sed -n "$(($1 + 1))p" | cut -c"$(($2 + 1))-$(($2 + 7))"; }

# 256 colours: fire is orange, not red; grass, path and snow are three colours.
make_home "$ROOMS"
start_game 80 30
choose_map 0
wait_for_cell 26 15 @
[ "$(symbols $ROW 23)" = '...&&&~' ] || fail "the terrain row is not as drawn: $(symbols $ROW 23)"
expect_colours 23 $ROW "38;5;46 38;5;137 38;5;231 38;5;215 38;5;40 38;5;215 38;5;63"
quit_game

# 8 colours: the table's terminal colours, the bright ones in bold.
fresh_home "$ROOMS"
E2E_TERM=xterm start_game 80 30
choose_map 0
wait_for_cell 26 15 @
expect_colours 23 $ROW "32+bold 33 37+bold 31 32 31 34+bold"
quit_game

# ./play in a terminal larger than 80x30 runs the game in a tmux of its own,
# which passes the palette on when the player's terminal has it, and only the
# eight colours when it has those.
play_in_large_terminal() {
    fresh_home "$ROOMS"
    tmux -L "$E2E_SOCKET" -f /dev/null new-session -d -s "$E2E_SESSION" -x 100 -y 40 -c "$E2E_HOME/saves" \
        "TERM=$1 exec bash -c '. \"$E2E_SRC/scripts/run80x30.sh\"; run_in_80x30 \"$E2E_BIN\"'"
    tmux -L "$E2E_SOCKET" set-option -g status off >/dev/null
    INNER_SOCKET="brookvigil-$(tmux -L "$E2E_SOCKET" display -p -t "$E2E_SESSION" '#{pane_pid}')"
    choose_map 0
    wait_for_cell 26 15 @
    expect_colours 23 $ROW "$2"
    send Q
    wait_for_message "Hit a key to quit."
    send x
    sleep 0.5
    tmux -L "$INNER_SOCKET" kill-server >/dev/null 2>&1
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$INNER_SOCKET"
}
INNER_SOCKET=none
trap 'tmux -L "$INNER_SOCKET" kill-server >/dev/null 2>&1; rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$INNER_SOCKET"; e2e_cleanup' EXIT
play_in_large_terminal xterm-256color "38;5;46 38;5;137 38;5;231 38;5;215 38;5;40 38;5;215 38;5;63"
play_in_large_terminal xterm "32+bold 33 37+bold 31 32 31 34+bold"
pass
