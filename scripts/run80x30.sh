# run_in_80x30 GAME: runs GAME in the current directory in a terminal of exactly
# 80 columns and at least 30 lines: directly when the terminal is that size,
# inside a tmux window fixed at 80x30 when it is larger, and otherwise explains
# in one line how to get one. Shared by ./play and the installed launcher.
run_in_80x30() {
    local game=$1
    if [ ! -t 0 ] || [ ! -t 1 ]; then
        echo "Brookvigil needs a terminal: start it from a terminal window." >&2
        return 1
    fi
    local size lines cols
    size=$(stty size 2>/dev/null) || size="0 0"
    lines=${size% *}
    cols=${size#* }
    if [ "$cols" -eq 80 ] && [ "$lines" -ge 30 ]; then
        exec "$game"
    fi
    if [ "$cols" -lt 80 ] || [ "$lines" -lt 30 ]; then
        echo "Your terminal is ${cols}x${lines}; Brookvigil needs at least 80x30: enlarge the window (or run it in: xterm -geometry 80x30)." >&2
        return 1
    fi
    if ! command -v tmux >/dev/null 2>&1; then
        echo "Your terminal is ${cols} columns wide: resize it to exactly 80 columns, or install tmux (apt-get install tmux) to get an 80x30 window." >&2
        return 1
    fi
    local socket="brookvigil-$$"
    # A tmux of its own (own socket, no user config), so it nests inside another tmux.
    # The game draws its own colours where the player's terminal has the full
    # palette, and the eight basic ones otherwise.
    local inner_term=screen
    [ "$(tput colors 2>/dev/null || echo 0)" -ge 256 ] && inner_term=tmux-256color
    TMUX= tmux -L "$socket" -f /dev/null new-session -d -s play -x 80 -y 30 "exec env TERM=$inner_term '$game'" || return 1
    TMUX= tmux -L "$socket" set-option -g status off \; set-option -g window-size manual \
        \; set-option -g escape-time 10 \; resize-window -t play -x 80 -y 30 >/dev/null
    TMUX= exec tmux -L "$socket" attach-session -t play
}
