#!/usr/bin/env bash
# While the view follows the father, the terminal shows after every step the
# screen, colours included, that a terminal without any way to move cells
# shows: with lines deleted and inserted, with a scroll region, and with
# characters deleted and inserted, in 256 colours and in eight; moving the
# cells sends fewer bytes.
. "$(dirname "$0")/harness.sh"

TERMINFO_DIR=$(mktemp -d "${TMPDIR:-/tmp}/brookvigil-terminfo.XXXXXX")
trap 'e2e_cleanup; rm -rf "$TERMINFO_DIR"' EXIT
# Terminal types made from xterm-256color and xterm by taking capabilities away.
tic -x -o "$TERMINFO_DIR" - <<'EOF' || fail "tic cannot build the terminal types"
bv-nomoves|no cells moved,
	ich@, ich1@, dch@, dch1@, il@, il1@, dl@, dl1@, csr@, use=xterm-256color,
bv-region|rows moved by a scroll region only,
	il@, il1@, dl@, dl1@, use=xterm-256color,
bv-nomoves8|eight colours and no cells moved,
	ich@, ich1@, dch@, dch1@, il@, il1@, dl@, dl1@, csr@, use=xterm,
EOF
WALK="6 6 6 3 3 2 2 1 1 4 4 7 7 8 8 9 9 4 2 3"

# cells: the screen a cell a word, each with its background and, unless it
# is a blank, its character's colour and weight (the colours tmux writes
# hold from one line to the next). The blanks that end a line are left out:
# tmux does not tell the colour of cells erased to the line's end.
cells() {
    tmux -L "$E2E_SOCKET" capture-pane -p -e -N -t "$E2E_SESSION" | awk '
    BEGIN { fg = "39"; bg = "49"; bold = "" }
    {
        out = ""; line = $0
        while (line != "") {
            if (substr(line, 1, 2) == "\033[") {
                end = index(line, "m")
                n = split(substr(line, 3, end - 3), p, ";")
                for (i = 1; i <= n; i++) {
                    c = p[i] + 0
                    if (c == 0) { fg = "39"; bg = "49"; bold = "" }
                    else if (c == 1) bold = "+"
                    else if (c == 22) bold = ""
                    else if (c == 38 || c == 48) { v = c "-" p[i + 2]; i += 2; if (c == 38) fg = v; else bg = v }
                    else if ((c >= 30 && c <= 39) || (c >= 90 && c <= 97)) fg = c
                    else if ((c >= 40 && c <= 49) || (c >= 100 && c <= 107)) bg = c
                }
                line = substr(line, end + 1)
                continue
            }
            ch = substr(line, 1, 1)
            line = substr(line, 2)
            out = out " " (ch == " " ? "_" bg : ch fg bold "/" bg)
        }
        sub(/( _[^ ]*)+$/, "", out)
        print out
    }'
}

# stable [BEFORE]: waits until the screen differs from BEFORE (for a few
# seconds at most), then until it has not changed for a moment.
stable() {
    local last now i
    for ((i = 0; i < 30; i++)); do
        last=$(cells)
        [ "$last" != "${1:-}" ] && break
        sleep 0.1
    done
    for ((i = 0; i < 50; i++)); do
        sleep 0.15
        now=$(cells)
        [ "$now" = "$last" ] && return 0
        last=$now
    done
}

# walk TERM: the same seeded game on Broadwater, the screens after each step
# in TERM.screens and the bytes sent for them in TERM.bytes, beside the types.
walk() {
    local out=$TERMINFO_DIR/$1 key before
    fresh_home
    E2E_TERM="$1 TERMINFO='$TERMINFO_DIR'" start_game 80 30 --seed 7
    wait_for "Prebuilt World? (Y/n)"
    send y
    wait_for ") Broadwater.map"
    answer "$(screen | sed -n 's/^ *\([0-9]*\)) Broadwater\.map *$/\1/p')"
    wait_for "Carrying"
    stable
    : >"$out.bytes"
    tmux -L "$E2E_SOCKET" pipe-pane -t "$E2E_SESSION" "cat >> '$out.bytes'"
    for key in $WALK; do
        before=$(cells)
        send "$key"
        stable "$before"
        echo "after $key" >>"$out.screens"
        cells >>"$out.screens"
    done
    tmux -L "$E2E_SOCKET" pipe-pane -t "$E2E_SESSION"
    quit_game
}

# Each terminal type against the one without moves of the same palette.
for pair in bv-nomoves:xterm-256color bv-nomoves:bv-region bv-nomoves8:xterm; do
    plain=$TERMINFO_DIR/${pair%%:*}
    term=${pair##*:}
    [ -f "$plain.screens" ] || walk "${pair%%:*}"
    walk "$term"
    cmp -s "$plain.screens" "$TERMINFO_DIR/$term.screens" ||
        fail "$term shows other screens: $(diff "$plain.screens" "$TERMINFO_DIR/$term.screens" | head -5 | cat -v)"
    plain_bytes=$(wc -c <"$plain.bytes")
    moved_bytes=$(wc -c <"$TERMINFO_DIR/$term.bytes")
    ((moved_bytes * 5 < plain_bytes * 4)) || fail "$term was sent $moved_bytes bytes, without moves $plain_bytes"
done
pass
