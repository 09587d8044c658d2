#!/usr/bin/env bash
# In a saves folder nothing can be written to, the resumed save cannot be
# deleted: the player is told once that it will be offered again, and it is.
. "$(dirname "$0")/harness.sh"

SAVES=$E2E_HOME/saves
NOTICE="The saved game could not be deleted (Permission denied): it will be offered again."
RUN_AS=""

# start_as_player: starts the game as start_game does, as $RUN_AS when set.
start_as_player() {
    rm -f "$E2E_HOME/status"
    tmux -L "$E2E_SOCKET" -f /dev/null new-session -d -s "$E2E_SESSION" -x 80 -y 30 -c "$SAVES" \
        "TERM=xterm-256color $RUN_AS '$E2E_BIN'; echo \$? > '$E2E_HOME/status'; sleep 600"
    tmux -L "$E2E_SOCKET" set-option -g status off >/dev/null
}
count_notices() { messages | grep -oF "$(squeeze "$NOTICE")" | wc -l; }

make_home "$(dirname "$0")/fixtures/field_rooms"
start_game 80 30
choose_map 0
quit_game
stop_terminal
chmod a-w "$SAVES"

# Root writes into any folder; an ordinary user stands in for the player then.
if touch "$SAVES/probe" 2>/dev/null; then
    rm -f "$SAVES/probe"
    if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; then
        RUN_AS="setpriv --reuid=$(id -u nobody) --regid=$(id -g nobody) --clear-groups"
        chmod 755 "$E2E_HOME"
    else
        echo "SKIP: $(basename "$0"): this user can write into a read-only folder, so there is nothing to test"
        exit 0
    fi
fi

for round in 1 2; do
    start_as_player
    wait_for_message "$(welcome_words welcomeback::You)"
    wait_for_message "$NOTICE"
    [ -s "$SAVES/brookvigil.sav" ] || fail "the save is gone"
    send 6 6 9
    settle 0.5
    [ "$(count_notices)" = 1 ] || fail "the notice was shown $(count_notices) times"
    # Quitting cannot save here either; the game says so and goes on.
    send Q
    wait_for_message "The game could not be saved: Permission denied."
    [ "$(count_notices)" = 1 ] || fail "the notice came again"
    stop_terminal
done
chmod u+w "$SAVES"
pass
