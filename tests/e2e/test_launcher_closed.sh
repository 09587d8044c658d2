#!/usr/bin/env bash
# Closing the terminal while the game runs in the 80x30 tmux window of ./play
# and the launcher hangs the game up as closing a plain terminal does: it saves
# and ends, and the window's own tmux goes with it.
. "$(dirname "$0")/harness.sh"

SAVE=$E2E_HOME/saves/brookvigil.sav
INNER_SOCKET=none
trap 'tmux -L "$INNER_SOCKET" kill-server >/dev/null 2>&1; rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$INNER_SOCKET"; e2e_cleanup' EXIT

make_home "$(dirname "$0")/fixtures/field_rooms"
RUN_TMP=$E2E_HOME/tmp
mkdir -p "$RUN_TMP"
# The player's terminal, larger than 80x30, running the window script.
tmux -L "$E2E_SOCKET" -f /dev/null new-session -d -s "$E2E_SESSION" -x 100 -y 40 -c "$E2E_HOME/saves" \
    "TERM=xterm-256color TMPDIR='$RUN_TMP' exec bash -c '. \"$E2E_SRC/scripts/run80x30.sh\"; run_in_80x30 \"$E2E_BIN\"'"
tmux -L "$E2E_SOCKET" set-option -g status off >/dev/null
INNER_SOCKET="brookvigil-$(tmux -L "$E2E_SOCKET" display -p -t "$E2E_SESSION" '#{pane_pid}')"
choose_map 0
send 6 6
settle
pane=$(tmux -L "$INNER_SOCKET" display -p -t play '#{pane_pid}') || fail "no 80x30 window"
pid=$(pgrep -P "$pane") || fail "the game is not running in the window"

# Closing the terminal: its tmux goes, and with it the window script's client.
tmux -L "$E2E_SOCKET" kill-server
for ((i = 0; i < 100; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the game still runs after its terminal was closed"
tmux -L "$INNER_SOCKET" has-session 2>/dev/null && fail "the 80x30 window's tmux outlived the terminal"
[ -s "$SAVE" ] || fail "closing the terminal lost the game"
for ((i = 0; i < 50; i++)); do
    [ -z "$(ls -A "$RUN_TMP")" ] && break
    sleep 0.1
done
[ -z "$(ls -A "$RUN_TMP")" ] || fail "the window script left its temporary folder: $(ls -A "$RUN_TMP")"

# The next start resumes the game instead of setting up a new one.
start_game 80 30
wait_for_message "$(welcome_words welcomeback::You)"
expect_no_screen "Prebuilt World?"
quit_game
pass
