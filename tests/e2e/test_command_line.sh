#!/usr/bin/env bash
# The options a player types: --help and --version answer at once, a wrong
# option is refused with the usage and status 2, and --seed makes the same
# random map again where two seeds make two maps.
. "$(dirname "$0")/harness.sh"

out=$("$E2E_BIN" --version </dev/null) || fail "--version failed"
[ "$out" = "brookvigil $(sed -n 's/^project(brookvigil VERSION \([0-9.]*\) .*/\1/p' "$E2E_SRC/CMakeLists.txt")" ] ||
    fail "--version printed: $out"
"$E2E_BIN" --help </dev/null | grep -q -- "--seed N" || fail "--help does not list --seed"
err=$("$E2E_BIN" --no-such-option </dev/null 2>&1 >/dev/null)
status=$?
[ "$status" = 2 ] || fail "an unknown option exited with $status"
[ "$(wc -l <<<"$err")" = 1 ] && grep -q "^brookvigil: unknown option '--no-such-option'; usage: brookvigil " <<<"$err" ||
    fail "an unknown option printed: $err"

# random_map_with OPTION...: the map view of a fresh small random map. It runs
# in a subshell, which the exit trap does not reach: it ends its own terminal.
random_map_with() {
    fresh_home "$(dirname "$0")/fixtures/dict_rooms"
    start_game 80 30 "$@"
    wait_for "Prebuilt World? (Y/n)"
    send n
    wait_for "4) Gargantuan"
    answer 0
    wait_for "How many rivers?"
    answer 1
    wait_for "How many fires?"
    answer 1
    wait_for "Carrying"
    settle
    map_view
    quit_game
    e2e_cleanup
}
first=$(random_map_with --seed 4242)
second=$(random_map_with --seed=4242)
other=$(random_map_with --seed 4243)
[ "$first" = "$second" ] || fail "the same seed gave two maps:
$first
----
$second"
[ "$first" != "$other" ] || fail "seeds 4242 and 4243 gave the same map"
pass
