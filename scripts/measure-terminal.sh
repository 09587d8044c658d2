#!/usr/bin/env bash
# What a turn of the real game costs with a real terminal: the game runs in a
# detached 80x30 tmux terminal, resumes a saved game and takes KEYS steps, the
# father walking back and forth so that the view scrolls with him. Reports the
# bytes the game wrote to the terminal per key (tmux pipe-pane) and the game
# process's CPU time per key, also as a ratio to the benchmark's baseline (one
# plain pass over three 300x300 int32 grids, measured by ./benchmark's program).
#
#   scripts/measure-terminal.sh GAME_BINARY SAVE_FILE [KEYS] [RUNS] [PAIRS]
#
# PAIRS lists the pairs of opposite steps to try, "6 4,4 6,2 8,..." by
# default; "2 8,8 2" makes the view scroll up and down.
#
# SAVE_FILE is a brookvigil.sav written by quitting a game with 'Q' (make one
# with `scripts/measure-terminal.sh GAME_BINARY --new-save OUT SIZE RIVERS FIRES`
# for a random map, or `... --new-save OUT room NAME` for a prebuilt one).
set -u
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=$(readlink -f "$1")
SOCKET="brookvigil-measure-$$"
HOME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/brookvigil-measure.XXXXXX")
trap 'tmux -L "$SOCKET" kill-server >/dev/null 2>&1; rm -rf "$HOME_DIR"' EXIT
mkdir -p "$HOME_DIR/saves" "$HOME_DIR/rooms"
cp "$ROOT/game/text.txt" "$HOME_DIR/text.txt"
cp -r "$ROOT/game/rooms"/. "$HOME_DIR/rooms/"

start() {
    tmux -L "$SOCKET" -f /dev/null new-session -d -s game -x 80 -y 30 -c "$HOME_DIR/saves" \
        "TERM=xterm-256color exec '$BIN'"
    tmux -L "$SOCKET" set-option -g status off >/dev/null
}
screen() { tmux -L "$SOCKET" capture-pane -p -t game; }
send() { tmux -L "$SOCKET" send-keys -t game "$@"; }
wait_for() {
    local i
    for ((i = 0; i < 600; i++)); do
        screen | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    echo "did not see: $1" >&2
    screen >&2
    exit 1
}
# The screen stops changing.
settle() {
    local last="" now i
    for ((i = 0; i < 300; i++)); do
        sleep 0.2
        now=$(screen)
        [ "$now" = "$last" ] && return 0
        last=$now
    done
}
game_pid() { tmux -L "$SOCKET" list-panes -t game -F '#{pane_pid}'; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

if [ "${2:-}" = "--new-save" ]; then
    out=$3
    start
    wait_for "Prebuilt World? (Y/n)"
    if [ "$4" = room ]; then
        send y
        wait_for ") $5.map"
        send "$(screen | sed -n "s/^ *\([0-9]*\)) $5\.map *$/\1/p")" Enter
    else
        send n
        wait_for "What size?"
        send "$4" Enter
        wait_for "How many rivers?"
        send "$5" Enter
        wait_for "How many fires?"
        send "$6" Enter
    fi
    wait_for "Carrying"
    settle
    send Q
    for ((i = 0; i < 100; i++)); do [ -s "$HOME_DIR/saves/brookvigil.sav" ] && break; sleep 0.1; done
    sleep 0.5
    cp "$HOME_DIR/saves/brookvigil.sav" "$out"
    echo "saved $out"
    exit 0
fi

SAVE=$2
KEYS=${3:-200}
RUNS=${4:-5}
PAIRS=${5:-6 4,4 6,2 8,8 2,3 7,1 9}
BENCH=$ROOT/build-bench/brookvigil-bench
baseline_us=$("$BENCH" --benchmark_filter='^BM_Baseline$' --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true 2>/dev/null | awk '/BM_Baseline_median/ {print $4}')

for ((run = 1; run <= RUNS; run++)); do
    cp "$SAVE" "$HOME_DIR/saves/brookvigil.sav"
    start
    wait_for "Carrying"
    settle
    # Two opposite steps the father can take: the first pair whose first step moves the view.
    pair=""
    IFS=, read -r -a tries <<<"$PAIRS"
    for try in "${tries[@]}"; do
        before=$(screen)
        send "${try%% *}"
        settle
        if [ "$(screen)" != "$before" ] && ! screen | grep -qiE "blocked|can.t|no way"; then
            send "${try##* }"
            settle
            pair=$try
            break
        fi
    done
    [ -n "$pair" ] || { echo "the father cannot step anywhere" >&2; exit 1; }
    pid=$(game_pid)
    log=$HOME_DIR/output.$run
    : >"$log"
    tmux -L "$SOCKET" pipe-pane -t game "cat >> '$log'"
    sleep 0.2
    t0=$(cpu_ticks "$pid")
    keys=()
    for ((k = 0; k < KEYS; k++)); do
        if ((k % 2 == 0)); then keys+=("${pair%% *}"); else keys+=("${pair##* }"); fi
    done
    send "${keys[@]}"
    settle
    t1=$(cpu_ticks "$pid")
    tmux -L "$SOCKET" pipe-pane -t game
    bytes=$(wc -c <"$log")
    tick_us=$((1000000 / $(getconf CLK_TCK)))
    awk -v b="$bytes" -v k="$KEYS" -v t=$((t1 - t0)) -v tick="$tick_us" -v base="$baseline_us" 'BEGIN {
        cpu = t * tick / k
        printf "bytes/key %8.0f   cpu/key %8.0f us   ratio %6.1f\n", b / k, cpu, cpu / base
    }'
    tmux -L "$SOCKET" kill-server >/dev/null 2>&1
    sleep 0.3
done
