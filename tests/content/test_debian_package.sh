#!/usr/bin/env bash
# Builds the Debian package from a copy of the source, checks it with lintian,
# installs it, plays the installed game in tmux with a temporary HOME (a move,
# 'Q', a resume), and purges it. Needs root and the packaging tools; without
# them it is skipped (status 77) with a message.
set -u
SRC=$(readlink -f "$2")
SKIPPED=77
skip() {
    echo "SKIPPED: $*"
    exit "$SKIPPED"
}
[ "$(id -u)" -eq 0 ] || skip "the package test installs a package and needs root"
for tool in dpkg-buildpackage dh lintian dpkg tmux; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (apt-get install dpkg-dev debhelper lintian tmux)"
done
# Two test runs on one machine would install and purge the same package: one at a time.
exec 9>"${TMPDIR:-/tmp}/brookvigil-package-test.lock"
flock 9
if dpkg-query -W -f='${Status}' brookvigil 2>/dev/null | grep -q "install ok installed"; then
    skip "brookvigil is installed on this machine; the test would replace and purge it"
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/brookvigil-deb.XXXXXX")
SOCKET="brookvigil-deb-$$"
INSTALLED=0
cleanup() {
    tmux -L "$SOCKET" kill-server >/dev/null 2>&1
    [ "$INSTALLED" = 1 ] && dpkg --purge brookvigil >/dev/null 2>&1
    rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    tmux -L "$SOCKET" capture-pane -p -t play >&2 2>/dev/null
    exit 1
}

mkdir -p "$WORK/src"
tar -C "$SRC" --exclude='./build*' --exclude=./.git --exclude='./obj-*' --exclude=./debian/brookvigil \
    --exclude=./debian/.debhelper -cf - . | tar -C "$WORK/src" -xf - || fail "cannot copy the source"
(cd "$WORK/src" && DEB_BUILD_OPTIONS="parallel=8 nocheck" dpkg-buildpackage -us -uc -b >"$WORK/build.log" 2>&1) || {
    tail -n 40 "$WORK/build.log" >&2
    fail "dpkg-buildpackage failed"
}
VERSION=$(cd "$WORK/src" && dpkg-parsechangelog -S Version)
DEB=$(ls "$WORK"/brookvigil_"$VERSION"_*.deb 2>/dev/null | head -1)
[ -f "$DEB" ] || fail "no package was built"

# lintian: no error, and no warning that debian/brookvigil.lintian-overrides does not justify.
findings=$(lintian --fail-on none "$DEB" 2>/dev/null | grep -E '^[EW]: ')
[ -z "$findings" ] || fail "lintian: $findings"

dpkg-deb -f "$DEB" Depends | grep -q libncurses || fail "the package does not depend on libncurses"
[ "$(dpkg-deb -f "$DEB" Recommends)" = tmux ] || fail "the package does not recommend tmux"

# dpkg waits for nobody: another helper's apt-get may hold the lock a moment.
for ((i = 0; i < 60; i++)); do
    out=$(dpkg -i "$DEB" 2>&1) && break
    grep -q "lock" <<<"$out" || fail "dpkg -i failed: $out"
    sleep 1
done
dpkg-query -W -f='${Status}' brookvigil 2>/dev/null | grep -q "install ok installed" || fail "dpkg -i failed: $out"
INSTALLED=1
for f in /usr/games/brookvigil /usr/games/brookvigil-mapcheck /usr/lib/games/brookvigil/brookvigil \
    /usr/share/games/brookvigil/text.txt /usr/share/games/brookvigil/rooms/piecelist.dict \
    /usr/share/games/brookvigil/rooms/Meadow.map /usr/share/man/man6/brookvigil.6.gz \
    /usr/share/man/man6/brookvigil-mapcheck.6.gz /usr/share/doc/brookvigil/copyright \
    /usr/share/doc/brookvigil/README.md.gz; do
    [ -e "$f" ] || fail "not installed: $f"
done
[ "$(/usr/games/brookvigil --version </dev/null)" = "brookvigil $VERSION" ] ||
    fail "the installed game's version is not the package's $VERSION"
/usr/games/brookvigil-mapcheck /usr/share/games/brookvigil/rooms/Meadow.map >/dev/null || fail "the map checker failed"

export HOME="$WORK/home"
unset XDG_DATA_HOME
mkdir -p "$HOME"
. "$SRC/tests/content/installed_game.sh"
GAME="HOME='$HOME' TERM=xterm-256color /usr/games/brookvigil"

launch "$GAME"
play_first_map_and_save
GAME_HOME="$HOME/.local/share/brookvigil"
[ -f "$GAME_HOME/saves/brookvigil.sav" ] || fail "no saved game in $GAME_HOME/saves"

launch "$GAME"
wait_for "You are back where you"
quit_and_expect_success

dpkg --purge brookvigil >/dev/null 2>&1 || fail "dpkg --purge failed"
INSTALLED=0
[ -e /usr/games/brookvigil ] && fail "the purge left /usr/games/brookvigil"
[ -e /usr/share/games/brookvigil ] && fail "the purge left /usr/share/games/brookvigil"
echo "PASS: debian package $(basename "$DEB")"
