#!/usr/bin/env bash
# A chosen map file that holds no map ends the program: the terminal is given
# back, the exit status is 0, and the reason is left on the terminal for the
# player to read.
. "$(dirname "$0")/harness.sh"

# ends_without_map ENTRY: ENTRY is the only .map name offered; choosing it ends
# the program.
ends_without_map() {
    start_game 80 30
    wait_for "Prebuilt World? (Y/n)"
    send y
    wait_for "0) $1"
    expect_no_screen "notes.txt"
    answer 0
    wait_exit 0
    expect_terminal_restored
    wait_for "No map segment found!" 5
}

# A directory named like a map file.
make_home
rm -rf "$E2E_HOME/rooms"/*
mkdir "$E2E_HOME/rooms/x.map"
echo "not a map" >"$E2E_HOME/rooms/notes.txt"
ends_without_map x.map

# A map file that cannot be opened (a dangling link; root could read a file
# whatever its permissions).
fresh_home
rm -rf "$E2E_HOME/rooms"/*
ln -s "$E2E_HOME/nowhere.map" "$E2E_HOME/rooms/y.map"
ends_without_map y.map
pass
