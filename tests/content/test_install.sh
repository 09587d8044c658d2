#!/usr/bin/env bash
# Installs into a temporary prefix, plays the installed launcher in a tmux
# terminal with a temporary HOME, saves with Q, starts again and sees the game
# resumed, and checks where every file went.
set -u
BUILD=$(readlink -f "$1")
SRC=$(readlink -f "$2")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/brookvigil-install.XXXXXX")
SOCKET="brookvigil-install-$$"
trap 'tmux -L "$SOCKET" kill-server >/dev/null 2>&1; rm -rf "$WORK"' EXIT
PREFIX="$WORK/prefix"
export HOME="$WORK/home"
unset XDG_DATA_HOME
mkdir -p "$HOME"

fail() {
    echo "FAIL: $*" >&2
    tmux -L "$SOCKET" capture-pane -p -t play >&2 2>/dev/null
    exit 1
}
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null || fail "cmake --install failed"
for f in bin/brookvigil bin/brookvigil-mapcheck libexec/brookvigil/brookvigil share/brookvigil/text.txt \
    share/brookvigil/rooms/piecelist.dict share/man/man6/brookvigil.6 share/man/man6/brookvigil-mapcheck.6; do
    [ -e "$PREFIX/$f" ] || fail "not installed: $f"
done
ls "$PREFIX/share/brookvigil/rooms/"*.map >/dev/null 2>&1 || fail "no maps installed"

# Options reach the game; those that only inform need no terminal and make no game home.
out=$("$PREFIX/bin/brookvigil" --version </dev/null 2>&1) || fail "--version through the launcher failed: $out"
[ "$out" = "$("$BUILD/brookvigil" --version)" ] || fail "--version through the launcher printed: $out"
"$PREFIX/bin/brookvigil" --bogus </dev/null >/dev/null 2>&1
[ $? = 2 ] || fail "an unknown option through the launcher did not exit with 2"
[ -e "$HOME/.local" ] && fail "--version made a game home"

. "$SRC/tests/content/installed_game.sh"

# The first start records the game; the launcher takes the recording's
# relative name from the folder it was started in, not from the game home.
launch "cd '$WORK' && HOME='$HOME' TERM=xterm-256color '$PREFIX/bin/brookvigil' --record first.rec"
play_first_map_and_save

[ -s "$WORK/first.rec" ] || fail "the launcher did not pass --record on, or not with the folder it was started in"
out=$("$PREFIX/bin/brookvigil" --replay "$WORK/first.rec" --check </dev/null 2>&1) ||
    fail "the recording made through the launcher does not replay: $out"
[ "$out" = "$(sed -n 's/^final //p' "$WORK/first.rec")" ] || fail "the replay through the launcher ended with: $out"

GAME_HOME="$HOME/.local/share/brookvigil"
[ -f "$GAME_HOME/saves/brookvigil.sav" ] || fail "no saved game in $GAME_HOME/saves"
[ -e "$GAME_HOME/text.txt" ] || fail "no text.txt in the game home"
[ -f "$GAME_HOME/rooms/piecelist.dict" ] || fail "no piece dictionary in the game home"
ls "$GAME_HOME/rooms/"*.map >/dev/null 2>&1 || fail "no maps in the game home"

# A player's edited map survives the next start; a newly shipped map is added.
echo "# mine" >>"$(ls "$GAME_HOME/rooms/"*.map | head -1)"
first_map=$(ls "$GAME_HOME/rooms/"*.map | head -1)
cp "$first_map" "$PREFIX/share/brookvigil/rooms/zz_new.map"
echo "# shipped" >>"$PREFIX/share/brookvigil/rooms/$(basename "$first_map")"

launch "cd '$WORK' && HOME='$HOME' TERM=xterm-256color '$PREFIX/bin/brookvigil'"
wait_for "You are back where you"
[ -f "$GAME_HOME/saves/brookvigil.sav" ] && fail "the saved game was not deleted on resume"
grep -q "# mine" "$first_map" || fail "the player's map was overwritten"
grep -q "# shipped" "$first_map" && fail "the shipped map overwrote the player's"
[ -f "$GAME_HOME/rooms/zz_new.map" ] || fail "a newly shipped map was not added"

# A game home that cannot be created is refused clearly (a file stands where a folder must go).
touch "$WORK/not-a-folder"
out=$(XDG_DATA_HOME="$WORK/not-a-folder/data" "$PREFIX/bin/brookvigil" 2>&1 </dev/null)
echo "$out" | grep -q "cannot create the game home" || fail "no clear refusal: $out"
echo "PASS: install"
