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

# A terminal started after a clean-up gets a socket of its own, so that it
# never meets the old server while that one is still shutting down.
e2e_cleanup() {
    tmux -L "$E2E_SOCKET" kill-server >/dev/null 2>&1
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$E2E_SOCKET"
    E2E_SOCKET="brookvigil-e2e-$$-$RANDOM"
    chmod -R u+rwX "$E2E_HOME" 2>/dev/null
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

# start_game [columns lines [option...]]: starts the game with those options;
# its exit status lands in $E2E_HOME/status.
# The game's terminal type is E2E_TERM, a 256-colour one unless set.
start_game() {
    local cols=${1:-80} lines=${2:-30} options=""
    shift 2 2>/dev/null
    [ $# -gt 0 ] && options=$(printf " %q" "$@")
    rm -f "$E2E_HOME/status"
    tmux -L "$E2E_SOCKET" -f /dev/null new-session -d -s "$E2E_SESSION" -x "$cols" -y "$lines" \
        -c "$E2E_HOME/saves" "TERM=${E2E_TERM:-xterm-256color} '$E2E_BIN'$options; echo \$? > '$E2E_HOME/status'; sleep 600"
    tmux -L "$E2E_SOCKET" set-option -g status off >/dev/null
}

# screen: prints the terminal's 30 (or more) lines as plain text.
screen() { tmux -L "$E2E_SOCKET" capture-pane -p -t "$E2E_SESSION"; }

# screen_with_colours: the same with escape sequences for the colours.
screen_with_colours() { tmux -L "$E2E_SOCKET" capture-pane -p -e -t "$E2E_SESSION"; }

# cell_colour X Y: the foreground colour tmux holds for screen cell (X, Y), as
# its SGR code ("31", "38;5;215" or "default"), with "+bold" when it is bold.
cell_colour() {
    local line fg=default bold= col=0 i=0 seq p
    line=$(screen_with_colours | sed -n "$(($2 + 1))p")
    while ((i < ${#line})); do
        if [ "${line:i:1}" = $'\e' ]; then
            seq=${line:i+2}
            seq=${seq%%m*}
            i=$((i + ${#seq} + 3))
            local -a params
            IFS=';' read -r -a params <<<"${seq:-0}"
            for ((p = 0; p < ${#params[@]}; p++)); do
                case ${params[p]} in
                    0) fg=default bold= ;;
                    1) bold=+bold ;;
                    22) bold= ;;
                    39) fg=default ;;
                    3[0-7] | 9[0-7]) fg=${params[p]} ;;
                    38) fg="38;5;${params[p + 2]}"; p=$((p + 2)) ;;
                    48) p=$((p + 2)) ;;
                esac
            done
            continue
        fi
        if ((col == $1)); then
            echo "$fg$bold"
            return 0
        fi
        col=$((col + 1))
        i=$((i + 1))
    done
    echo "past the line's end"
}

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

# wait_for_title TEXT [seconds]: waits until the title row shows TEXT alone.
wait_for_title() {
    local limit=${2:-15} i
    for ((i = 0; i < limit * 10; i++)); do
        [ "$(screen 2>/dev/null | head -1 | sed 's/^ *//; s/ *$//')" = "$1" ] && return 0
        sleep 0.1
    done
    fail "the title row is not '$1' but '$(screen | head -1)'"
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

# ---- helpers for the game-flow scenarios -------------------------------------

# fresh_home [rooms_dir]: ends the terminal and starts over in a new, empty home.
fresh_home() {
    e2e_cleanup
    E2E_HOME=$(mktemp -d "${TMPDIR:-/tmp}/brookvigil-e2e.XXXXXX")
    make_home "$@"
}

# stop_terminal: ends the tmux server but keeps the home (saves survive); the
# next terminal gets a new socket, as after e2e_cleanup.
stop_terminal() {
    tmux -L "$E2E_SOCKET" kill-server >/dev/null 2>&1
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$E2E_SOCKET"
    E2E_SOCKET="brookvigil-e2e-$$-$RANDOM"
    return 0
}

# cell X Y: the character at screen column X, row Y (both from 0).
cell() { screen | sed -n "$(($2 + 1))p" | cut -c"$(($1 + 1))"; }

# The map view and the status panel as plain text, trailing blanks dropped
# (the terminal keeps no blanks after a line's last drawn character).
map_view() { screen | sed -n '2,29p' | cut -c2-51 | sed 's/ *$//'; }
status_panel() { screen | sed -n '2,9p' | cut -c53-80 | sed 's/ *$//'; }

# messages: the message panel's lines joined into one line, runs of blanks
# squeezed, so that a wrapped sentence reads as it was written.
messages() { screen | sed -n '11,29p' | cut -c53-79 | tr '\n' ' ' | tr -s ' '; }

squeeze() { printf '%s' "$1" | tr -s ' '; }

# wait_for_message TEXT [seconds]: waits until the message panel holds TEXT,
# wherever the panel wrapped it.
wait_for_message() {
    local text limit=${2:-15} i
    text=$(squeeze "$1")
    for ((i = 0; i < limit * 10; i++)); do
        messages 2>/dev/null | grep -qF -- "$text" && return 0
        sleep 0.1
    done
    fail "no message: $1"
}

# alternate_screen: 1 while the program has the terminal's alternate screen.
alternate_screen() { tmux -L "$E2E_SOCKET" display -p -t "$E2E_SESSION" '#{alternate_on}'; }

# tty_settings: the pane terminal's line discipline (stty -a).
tty_settings() { stty -a -F "$(tmux -L "$E2E_SOCKET" display -p -t "$E2E_SESSION" '#{pane_tty}')"; }

# expect_terminal_restored: after the game ended, the shell gets its terminal
# back: normal screen, cooked input with echo, keypad mode off.
expect_terminal_restored() {
    [ "$(alternate_screen)" = 0 ] || fail "still on the alternate screen"
    local modes
    modes=$(tty_settings) || fail "cannot read the terminal settings"
    grep -qw -- '-icanon' <<<"$modes" && fail "the terminal was left in raw input mode"
    grep -qw -- '-echo' <<<"$modes" && fail "the terminal was left without echo"
    [ "$(tmux -L "$E2E_SOCKET" display -p -t "$E2E_SESSION" '#{keypad_cursor_flag}')" = 0 ] ||
        fail "the keypad was left in application mode"
    return 0
}

# choose_map N: answers the first questions with "prebuilt" and map number N,
# then waits until the game shows the family's status.
choose_map() {
    wait_for "Prebuilt World? (Y/n)"
    send y
    wait_for "Which file?"
    answer "$1"
    wait_for "Carrying"
}

# quit_game: 'Q', the key asked for, and a clean exit.
quit_game() {
    send Q
    wait_for_message "Hit a key to quit."
    send x
    wait_exit 0
}

# wait_for_cell X Y CHAR [seconds]: waits until screen cell (X, Y) shows CHAR.
wait_for_cell() {
    local x=$1 y=$2 want=$3 limit=${4:-15} i
    for ((i = 0; i < limit * 10; i++)); do
        [ "$(cell "$x" "$y" 2>/dev/null)" = "$want" ] && return 0
        sleep 0.1
    done
    fail "cell ($x, $y) does not show '$want' but '$(cell "$x" "$y")'"
}

# count_in_view CHAR [inside|outside R]: how many cells of the map view show
# CHAR, either all of them or those inside / outside the square of radius R
# around the father's cell (column 26, row 15).
count_in_view() {
    local ch=$1 where=${2:-all} r=${3:-0}
    screen | awk -v ch="$ch" -v where="$where" -v r="$r" '
        NR >= 2 && NR <= 29 {
            y = NR - 1
            for (x = 1; x <= 50; x++) {
                if (substr($0, x + 1, 1) != ch) continue
                near = (x - 26 <= r && 26 - x <= r && y - 15 <= r && 15 - y <= r)
                if (where == "all" || (where == "inside" && near) || (where == "outside" && !near)) n++
            }
        }
        END { print n + 0 }'
}

# save_records FILE: the saved game as lines of text, one record per line:
# "W" the two leading words, "L" a level's size, piece counts and family
# flags, "G" its three grids, "T" its intro block, "C" a creature (its 23
# words, then "carries" and its items), "I" an item lying on the level, and
# "END" with the number of bytes left over after the last flag.
save_records() {
    od -An -v -t u1 "$1" | awk '
        { for (i = 1; i <= NF; i++) b[n++] = $i }
        function byte() { return p < n ? b[p++] : -1 }
        function word(   v) {
            v = byte() + 256 * byte() + 65536 * byte() + 16777216 * byte()
            return v >= 2147483648 ? v - 4294967296 : v
        }
        function item() { return word() " " word() " " word() " " word() " " word() " " byte() }
        END {
            p = 0
            a = word(); print "W " a " " word()
            while (p < n && byte() == 1) {
                w = word(); h = word()
                line = "G"
                for (i = 0; i < 3 * w * h && p < n; i++) line = line " " word()
                len = word(); p += len
                print line; print "T " len
                line = "L " w " " h " " word() " " word()
                for (i = 0; i < 5; i++) line = line " " byte()
                print line
                while (p < n && byte() == 1) {
                    line = "C"
                    for (i = 0; i < 23; i++) line = line " " word()
                    line = line " carries"
                    while (p < n && byte() == 1) line = line " [" item() "]"
                    print line
                }
                while (p < n && byte() == 1) print "I " item()
            }
            print "END " (n - p)
        }'
}

# welcome_words KEY [N]: the first N words of a text database entry of the
# game home's text.txt, as the message panel shows them.
welcome_words() {
    awk -v key="$1" -v n="${2:-4}" '
        found && NF { out = $1; for (i = 2; i <= n && i <= NF; i++) out = out " " $i; print out; exit }
        $0 == key { found = 1 }' "$E2E_HOME/text.txt"
}

# game_pid: the process id of the game running in the terminal.
game_pid() {
    local shell_pid
    shell_pid=$(tmux -L "$E2E_SOCKET" display -p -t "$E2E_SESSION" '#{pane_pid}')
    pgrep -P "$shell_pid" -x "$(basename "$E2E_BIN")"
}

# answer TEXT: types an answer to a "> " question and ends it with Enter.
answer() {
    type_text "$1"
    send Enter
}
