#!/usr/bin/env bash
# The README's screenshot is what the game shows today: the screenshot script
# captures it again from the built game and it must match the README's block.
set -u
BUILD=$(readlink -f "$1")
SRC=$(readlink -f "$2")
README="$SRC/README.md"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/brookvigil-shot-test.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

awk '/^<!-- screenshot: begin/ { inside = 1; next }
     /^<!-- screenshot: end/ { inside = 0 }
     inside && !/^```/ { print }' "$README" >"$WORK/readme.txt"
[ -s "$WORK/readme.txt" ] || { echo "FAIL: README.md has no screenshot block" >&2; exit 1; }

if ! bash "$SRC/scripts/update-screenshot.sh" --print "$BUILD/brookvigil" >"$WORK/fresh.txt"; then
    echo "FAIL: the screenshot script could not capture the game" >&2
    exit 1
fi
if ! diff -u "$WORK/readme.txt" "$WORK/fresh.txt" >"$WORK/diff.txt"; then
    echo "FAIL: the README's screenshot no longer matches the game; run scripts/update-screenshot.sh" >&2
    cat "$WORK/diff.txt" >&2
    exit 1
fi
echo "PASS: README screenshot"
