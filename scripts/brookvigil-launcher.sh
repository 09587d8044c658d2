#!/bin/sh
# The installed game's launcher: gives each player a game home of their own and
# starts the game there with saves/ as its working directory, so the game's
# "../text.txt" and "../rooms/" are the player's. Options go to the game.
set -u
SELF=$(readlink -f "$0")
HERE=$(dirname "$SELF")
# Filled in by the build: the game's and the data's folders, seen from here.
SHARE=$(cd "$HERE/@LAUNCHER_TO_DATA@" && pwd) || exit 1
LIBEXEC=$(cd "$HERE/@LAUNCHER_TO_GAME@" && pwd) || exit 1
. "$LIBEXEC/run80x30.sh"

case $(option_mode "$@") in
info | check) exec "$LIBEXEC/brookvigil" "$@" ;;
replay) run_in_80x30 "$LIBEXEC/brookvigil" "$@"; exit ;;
esac

GAME_HOME="${XDG_DATA_HOME:-${HOME:-}/.local/share}/brookvigil"

if [ -z "${XDG_DATA_HOME:-}" ] && [ -z "${HOME:-}" ]; then
    echo "brookvigil: neither XDG_DATA_HOME nor HOME is set; cannot choose a game home." >&2
    exit 1
fi
if ! mkdir -p "$GAME_HOME/rooms" "$GAME_HOME/saves" 2>/dev/null || [ ! -w "$GAME_HOME/rooms" ] || [ ! -w "$GAME_HOME/saves" ]; then
    echo "brookvigil: cannot create the game home $GAME_HOME (check its permissions)." >&2
    exit 1
fi

# Newly shipped maps join the player's rooms; the player's own files are never overwritten.
for shipped in "$SHARE/rooms/"*; do
    [ -f "$shipped" ] || continue
    mine="$GAME_HOME/rooms/$(basename "$shipped")"
    [ -e "$mine" ] || cp "$shipped" "$mine" || {
        echo "brookvigil: cannot copy $(basename "$shipped") into $GAME_HOME/rooms." >&2
        exit 1
    }
done
# The texts follow upgrades, so they are linked rather than copied.
if [ ! -e "$GAME_HOME/text.txt" ] || [ -L "$GAME_HOME/text.txt" ]; then
    ln -sf "$SHARE/text.txt" "$GAME_HOME/text.txt" 2>/dev/null || cp "$SHARE/text.txt" "$GAME_HOME/text.txt"
fi

play_in "$GAME_HOME/saves" "$LIBEXEC/brookvigil" "$@"
