#!/usr/bin/env bash
# 'o' writes a map file whole or not at all: it asks before replacing a map,
# never writes through a link out of the rooms folder, reports a full disk and
# keeps the old file and the map's name, and refuses the initial map of a
# resumed game.
. "$(dirname "$0")/harness.sh"

POND=$(dirname "$0")/fixtures/pond_rooms/Pond.map
ROOMS=$E2E_HOME/rooms

# export CHOICE NAME: 'o', the map to save and the name to save it as.
export_map() {
    send o
    wait_for_message "1) Initial Map"
    answer "$1"
    wait_for_message "Save as?"
    answer "$2"
}

title() { screen | head -1 | tr -s ' '; }

make_home "$(dirname "$0")/fixtures/pond_rooms"
echo "not a map" >"$E2E_HOME/outside.txt"
ln -s ../outside.txt "$ROOMS/Out.map"
start_game 80 30
choose_map 0

export_map 0 Pond
wait_for_message "Pond.map exists. Replace it? (y/N)"
send n
wait_for_message "You decide not to save."
cmp -s "$POND" "$ROOMS/Pond.map" || fail "'n' changed Pond.map"

export_map 0 Out
wait_for_message "Out.map exists. Replace it? (y/N)"
send y
wait_for_message "The map could not be saved: its link leads outside the rooms folder."
[ "$(cat "$E2E_HOME/outside.txt")" = "not a map" ] || fail "the link's target was written"
[ -L "$ROOMS/Out.map" ] || fail "the link was replaced"
[ "$(title)" = " Pond" ] || fail "a failed export renamed the map: $(title)"

export_map 0 Pond
wait_for_message "Pond.map exists. Replace it? (y/N)"
send y
settle
cmp -s "$POND" "$ROOMS/Pond.map" && fail "'y' did not replace Pond.map"
head -1 "$ROOMS/Pond.map" | grep -qx "# Brookvigil Map" || fail "Pond.map is not a written map"
quit_game

# A resumed game has no initial map to save.
stop_terminal
start_game 80 30
wait_for_message "$(welcome_words welcomeback::You)"
send o
wait_for_message "1) Initial Map"
answer 1
wait_for_message "A resumed game does not keep its initial map: only the current map can be saved."
expect_no_screen "Save as?"
quit_game

# A full disk: the rooms folder on a small file system filled to the brim.
if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=64k tmpfs "$ROOMS" 2>/dev/null; then
    trap 'umount "$ROOMS" 2>/dev/null; e2e_cleanup' EXIT
    cp "$POND" "$ROOMS/Pond.map"
    dd if=/dev/zero of="$ROOMS/filler" bs=4k 2>/dev/null
    listing=$(ls -l "$ROOMS")
    rm -f "$E2E_HOME/saves/brookvigil.sav"
    stop_terminal
    start_game 80 30
    choose_map 0
    export_map 0 Pond
    wait_for_message "Pond.map exists. Replace it? (y/N)"
    send y
    wait_for_message "The map could not be saved: No space left on device."
    export_map 0 Fresh
    wait_for_message "The map could not be saved: No space left on device."
    cmp -s "$POND" "$ROOMS/Pond.map" || fail "the full disk changed Pond.map"
    [ "$(ls -l "$ROOMS")" = "$listing" ] || fail "the rooms folder changed: $(ls -l "$ROOMS")"
    [ "$(title)" = " Pond" ] || fail "a failed export renamed the map: $(title)"
    quit_game
    umount "$ROOMS"
else
    echo "SKIP: the full-disk case needs root and a tmpfs mount"
fi

expect_terminal_restored
pass
