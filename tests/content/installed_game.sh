# Helpers for the tests that play an installed game in tmux. Sourced after
# WORK (a scratch folder), SOCKET (a tmux socket name) and fail are set.

screen() { tmux -L "$SOCKET" capture-pane -p -t play 2>/dev/null; }
keys() { tmux -L "$SOCKET" send-keys -t play "$@"; }

wait_for() {
    local i
    for ((i = 0; i < 150; i++)); do
        screen | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    fail "did not see: $1"
}

# launch COMMAND: runs COMMAND in an 80x30 terminal of a new tmux server (a
# socket just left by a killed server can fail to start again); its exit
# status lands in $WORK/status.
SOCKET_BASE=$SOCKET
LAUNCHES=0
launch() {
    tmux -L "$SOCKET" kill-server >/dev/null 2>&1
    LAUNCHES=$((LAUNCHES + 1))
    SOCKET="$SOCKET_BASE-$LAUNCHES"
    rm -f "$WORK/status"
    tmux -L "$SOCKET" -f /dev/null new-session -d -s play -x 80 -y 30 "$1; echo \$? > '$WORK/status'; sleep 600"
    tmux -L "$SOCKET" set-option -g status off >/dev/null
}

# quit_and_expect_success: 'Q', the key asked for, and exit status 0.
quit_and_expect_success() {
    local i
    keys Q
    wait_for "Done.  Hit a"
    keys x
    for ((i = 0; i < 100; i++)); do [ -s "$WORK/status" ] && break; sleep 0.1; done
    [ "$(cat "$WORK/status" 2>/dev/null)" = 0 ] || fail "the game did not end with status 0"
}

# play_first_map_and_save: a new game on the first map, one step, then 'Q'.
play_first_map_and_save() {
    wait_for "Prebuilt World?"
    keys y
    wait_for "Which file?"
    keys 0 Enter
    wait_for "Carrying"
    keys l
    sleep 0.3
    quit_and_expect_success
}
