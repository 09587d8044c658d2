#!/usr/bin/env bash
# The auto-player's keys are a player's keys: typed into the real game started
# with the same seed, they win the same game. Meadow, and Broadwater, the
# map wider than a hundred columns.
. "$(dirname "$0")/harness.sh"

CHECK="$(dirname "$E2E_BIN")/brookvigil-mapcheck"
[ -x "$CHECK" ] || fail "no map checker beside the game at $CHECK"
SEED=3

# replay MAP: plays MAP with the auto-player, then types its keys into the
# game in a home that holds only that map, and expects the same win.
replay() {
    local map=$1 keys="$E2E_HOME.keys" result score
    result=$("$CHECK" --play --seed "$SEED" --keys "$keys" "$map") || fail "the auto-player did not win: $result"
    score=$(sed -n 's/.*, score \([0-9]*\) of .*/\1/p' <<<"$result")
    [ -n "$score" ] || fail "no score in: $result"
    [ "$(tail -c 2 "$keys")" = "vy" ] || fail "the keys do not end in a declared victory"
    fresh_home /nonexistent
    cp "$map" "$E2E_HOME/rooms/"
    start_game 80 30 --seed "$SEED"
    wait_for "Prebuilt World?"
    # All but the last 'y', which answers "Declare victory?"; a line feed is
    # the Enter key that ends a typed answer.
    local all body chunk="" ch i
    all=$(cat "$keys"; echo x)
    all=${all%x}
    body=${all%y}
    for ((i = 0; i < ${#body}; i++)); do
        ch=${body:i:1}
        if [ "$ch" = $'\n' ]; then
            [ -z "$chunk" ] || type_text "$chunk"
            chunk=""
            send Enter
        else
            chunk+=$ch
            if [ ${#chunk} -ge 200 ]; then
                type_text "$chunk"
                chunk=""
            fi
        fi
    done
    [ -z "$chunk" ] || type_text "$chunk"
    wait_for_message "The waters are dammed! Your score: $score." 60
    wait_for_message "Declare victory? (Y/n)"
    send y
    wait_for_message "Hit Q to Start Again."
    rm -f "$keys"
    stop_terminal
}

replay "$E2E_SRC/game/rooms/Meadow.map"
replay "$E2E_SRC/game/rooms/Broadwater.map"
pass
