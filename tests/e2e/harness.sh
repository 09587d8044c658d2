# End-to-end harness: runs the game binary in a detached tmux terminal of a
# chosen size, in a private game home (saves/ as working directory, rooms/ and
# text.txt beside it), sends keys and reads the screen back.
#
# A scenario script sources this file with the game binary and the source root
# as its two arguments, then calls the functions below. Every function fails the
# scenario (exit 1, with the last screen printed) when its expectation is not met.

set -u
E2E_BIN=$(readlink -f "$1")
E2E_SRC=$(readlink -f "$2")
E2E_SOCKET="brookvigil-e2e-$$-$RANDOM"
E2E_HOME=$(mktemp -d "${TMPDIR:-/tmp}/brookvigil-e2e.XXXXXX")
E2E_SESSION=game

e2e_cleanup() {
    tmux -L "$E2E_SOCKET" kill-server >/dev/null 2>&1
    rm -rf "$E2E_HOME"
}
trap e2e_cleanup EXIT

# make_home [rooms_dir]: copies the shipped text database and a rooms folder
# (the shipped one by default) into the private home.
make_home() {
    local rooms=${1:-$E2E_SRC/game/rooms}
    mkdir -p "$E2E_HOME/saves" "$E2E_HOME/rooms"
    [ -f "$E2E_SRC/game/text.txt" ] && cp "$E2E_SRC/game/text.txt" "$E2E_HOME/text.txt"
    [ -d "$rooms" ] && cp -r "$rooms"/. "$E2E_HOME/rooms/"
    return 0
}

# start_game [columns lines]: starts the game; its exit status lands in $E2E_HOME/status.
start_game() {
    local cols=${1:-80} lines=${2:-30}
    rm -f "$E2E_HOME/status"
    tmux -L "$E2E_SOCKET" -f /dev/null new-session -d -s "$E2E_SESSION" -x "$cols" -y "$lines" \
        -c "$E2E_HOME/saves" "TERM=xterm-256color '$E2E_BIN'; echo \$? > '$E2E_HOME/status'; sleep 600"
    tmux -L "$E2E_SOCKET" set-option -g status off >/dev/null
}

# screen: prints the terminal's 30 (or more) lines as plain text.
screen() { tmux -L "$E2E_SOCKET" capture-pane -p -t "$E2E_SESSION"; }

# screen_with_colours: the same with escape sequences for the colours.
screen_with_colours() { tmux -L "$E2E_SOCKET" capture-pane -p -e -t "$E2E_SESSION"; }

fail() {
    echo "FAIL: $*" >&2
    echo "---- screen ----" >&2
    screen >&2 || true
    echo "----------------" >&2
    exit 1
}

# send KEY...: tmux key names (Enter, Up, Space) or literal text with -l first.
send() { tmux -L "$E2E_SOCKET" send-keys -t "$E2E_SESSION" "$@"; }
type_text() { tmux -L "$E2E_SOCKET" send-keys -t "$E2E_SESSION" -l "$1"; }

# wait_for TEXT [seconds]: waits until TEXT (a fixed string) is on the screen.
wait_for() {
    local text=$1 limit=${2:-15} i
    for ((i = 0; i < limit * 10; i++)); do
        screen 2>/dev/null | grep -qF -- "$text" && return 0
        sleep 0.1
    done
    fail "did not see: $text"
}

# expect_screen TEXT: the screen holds TEXT now.
expect_screen() { screen | grep -qF -- "$1" || fail "expected on screen: $1"; }
expect_no_screen() { ! screen | grep -qF -- "$1" || fail "did not expect on screen: $1"; }

# wait_exit STATUS [seconds]: waits for the game to end with that exit status.
wait_exit() {
    local want=$1 limit=${2:-15} i
    for ((i = 0; i < limit * 10; i++)); do
        if [ -s "$E2E_HOME/status" ]; then
            local got
            got=$(cat "$E2E_HOME/status")
            [ "$got" = "$want" ] || fail "exit status $got, expected $want"
            return 0
        fi
        sleep 0.1
    done
    fail "the game did not end within $limit s"
}

# settle: gives the game a moment to draw after a key.
settle() { sleep "${1:-0.3}"; }

pass() {
    echo "PASS: $(basename "$0")"
    exit 0
}
