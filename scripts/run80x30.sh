# Shared by ./play and the installed launcher.

# option_mode ARG...: what the game's options need: "info" (--help, --version
# and words the game does not know, which it refuses: neither a terminal nor
# a game home), "check" (--replay --check: no terminal), "replay" (a terminal;
# a replay keeps to a private home of its own) or "game".
option_mode() {
    local mode=game
    while [ $# -gt 0 ]; do
        case $1 in
        --check) mode=check ;;
        --replay | --replay=*)
            [ "$mode" = game ] && mode=replay
            [ "$1" = --replay ] && shift
            ;;
        --seed | --record | --delay) shift ;;
        --seed=* | --record=* | --delay=*) ;;
        *) echo info; return ;;
        esac
        [ $# -gt 0 ] && shift
    done
    echo "$mode"
}

# play_in GAME_DIR GAME [ARG...]: runs GAME with its options in GAME_DIR (the
# game's working directory) in an 80x30 terminal; the file named by --record
# is taken relative to the directory the player typed it in.
play_in() {
    local dir=$1 game=$2 n arg
    shift 2
    n=$#
    while [ "$n" -gt 0 ]; do
        arg=$1
        shift
        n=$((n - 1))
        case $arg in
        --record)
            set -- "$@" "$arg"
            if [ "$n" -gt 0 ]; then
                set -- "$@" "$(absolute_path "$1")"
                shift
                n=$((n - 1))
            fi
            ;;
        --record=*) set -- "$@" "--record=$(absolute_path "${arg#--record=}")" ;;
        *) set -- "$@" "$arg" ;;
        esac
    done
    cd "$dir" || return 1
    run_in_80x30 "$game" "$@"
}

absolute_path() {
    case $1 in
    /* | "") printf '%s' "$1" ;;
    *) printf '%s/%s' "$PWD" "$1" ;;
    esac
}

# run_in_80x30 GAME [ARG...]: runs GAME in the current directory in a terminal
# of exactly 80 columns and at least 30 lines: directly when the terminal is
# that size, inside a tmux window fixed at 80x30 when it is larger, and
# otherwise explains in one line how to get one.
run_in_80x30() {
    local game=$1
    shift
    if [ ! -t 0 ] || [ ! -t 1 ]; then
        echo "Brookvigil needs a terminal: start it from a terminal window." >&2
        return 1
    fi
    local size lines cols
    size=$(stty size 2>/dev/null) || size="0 0"
    lines=${size% *}
    cols=${size#* }
    if [ "$cols" -eq 80 ] && [ "$lines" -ge 30 ]; then
        exec "$game" "$@"
    fi
    if [ "$cols" -lt 80 ] || [ "$lines" -lt 30 ]; then
        echo "Your terminal is ${cols}x${lines}; Brookvigil needs at least 80x30: enlarge the window (or run it in: xterm -geometry 80x30)." >&2
        return 1
    fi
    if ! command -v tmux >/dev/null 2>&1; then
        echo "Your terminal is ${cols} columns wide: resize it to exactly 80 columns, or install tmux (apt-get install tmux) to get an 80x30 window." >&2
        return 1
    fi
    local socket="brookvigil-$$" kept status=1
    kept=$(mktemp -d "${TMPDIR:-/tmp}/brookvigil-run.XXXXXX") || return 1
    # Closing the terminal hangs this script up before it reaches its own clean-up.
    trap 'rm -rf "$kept"; exit 129' HUP
    # The window closes with the game, so what it writes to its error stream and
    # its exit status are kept in files and given back after it.
    # A tmux of its own (own socket, no user config), so it nests inside another tmux.
    # The game draws its own colours where the player's terminal has the full
    # palette, and the eight basic ones otherwise.
    local inner_term=screen
    [ "$(tput colors 2>/dev/null || echo 0)" -ge 256 ] && inner_term=tmux-256color
    TMUX= tmux -L "$socket" -f /dev/null new-session -d -s play -x 80 -y 30 \
        env TERM=$inner_term sh -c '"$@" 2>"$0/errors"; echo $? >"$0/status"' "$kept" "$game" "$@" || {
        rm -rf "$kept"
        return 1
    }
    TMUX= tmux -L "$socket" set-option -g status off \; set-option -g window-size manual \
        \; set-option -g escape-time 10 \; resize-window -t play -x 80 -y 30 >/dev/null
    # Closing the player's terminal detaches its client; the window then closes
    # too, which hangs the game up (it saves and ends) instead of leaving it
    # running unseen. Set once attached: before, it would end the session at once.
    TMUX= tmux -L "$socket" attach-session -t play \; set-option -t play destroy-unattached on
    [ -s "$kept/errors" ] && cat "$kept/errors" >&2
    [ -s "$kept/status" ] && status=$(cat "$kept/status")
    rm -rf "$kept"
    return "$status"
}
