#!/usr/bin/env bash
# The suspend key stops the game and gives the shell its terminal back; when
# the game goes on in the foreground, the screen it showed is there again.
. "$(dirname "$0")/harness.sh"

make_home "$(dirname "$0")/fixtures/field_rooms"
# An interactive shell, so that the game is a job it can stop and go on with.
tmux -L "$E2E_SOCKET" -f /dev/null new-session -d -s "$E2E_SESSION" -x 80 -y 30 -c "$E2E_HOME/saves" \
    "bash --norc --noprofile -i"
tmux -L "$E2E_SOCKET" set-option -g status off >/dev/null
settle 0.5
type_text "TERM=xterm-256color '$E2E_BIN'"
send Enter
choose_map 0
for key in 6 6 2 4; do
    send "$key"
    settle
done
before=$(screen)
send C-z
wait_for "Stopped"
[ "$(alternate_screen)" = 0 ] || fail "the stopped game kept the alternate screen"
type_text "fg"
send Enter
for ((i = 0; i < 100; i++)); do
    [ "$(screen)" = "$before" ] && break
    sleep 0.1
done
[ "$(screen)" = "$before" ] || fail "after fg the screen is not the one the game showed"
send Q
wait_for_message "Hit a key to quit."
send x
pass
