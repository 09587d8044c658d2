#!/usr/bin/env bash
# 'M' shows the whole of a level larger than the view, scaled, with the
# father's block marked, and the next key only brings the map view back.
. "$(dirname "$0")/harness.sh"

# where_in_view CHAR: "X Y" of every screen cell of the map view showing CHAR.
where_in_view() {
    screen | awk -v ch="$1" 'NR >= 2 && NR <= 29 {
        for (x = 1; x <= 50; x++) if (substr($0, x + 1, 1) == ch) print x, NR - 1 }'
}

make_home
start_game 80 30
wait_for "Prebuilt World? (Y/n)"
send y
wait_for "Which file?"
number=$(screen | sed -n 's/^ *\([0-9]*\)) Broadwater\.map.*/\1/p')
[ -n "$number" ] || fail "Broadwater is not in the map menu"
answer "$number"
wait_for "Carrying"
wait_for_cell 26 15 @
before=$(map_view)
father_colour=$(cell_colour 26 15)

# Broadwater is 130 by 44: blocks of 3 by 2 tiles make 44 by 22 cells,
# centred in the 50 by 28 view.
send M
wait_for_message "The whole map, a square for every 3 by 2 tiles.  Hit a key."
view=$(map_view)
[ "$(printf '%s\n' "$view" | sed -n '1,3p;26,28p' | tr -d ' \n')" = "" ] ||
    fail "rows outside the scaled level are not blank"
[ "$(printf '%s\n' "$view" | sed -n '4,25p' | cut -c1-3,48-50 | tr -d ' \n')" = "" ] ||
    fail "columns outside the scaled level are not blank"
[ -n "$(printf '%s\n' "$view" | sed -n '4p;25p' | tr -d ' \n')" ] || fail "the scaled level does not fill its rows"
fathers=$(where_in_view @)
[ "$(printf '%s\n' "$fathers" | grep -c .)" = 1 ] || fail "the overview shows the father ${fathers:-nowhere}"
read -r fx fy <<<"$fathers"
[ "$fx" -ne 26 ] || [ "$fy" -ne 15 ] || fail "the father's block was not scaled with the level"
[ "$(cell_colour "$fx" "$fy")" != "$father_colour" ] || fail "the father's block is not marked"

# A step key only closes the overview: no step, no turn, the same view.
send 6
wait_for_cell 26 15 @
settle
[ "$(map_view)" = "$before" ] || fail "the key that closed the overview did more"
send i
wait_for_message "You are carrying: Nothing."

quit_game
expect_terminal_restored
pass
