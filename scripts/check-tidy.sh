#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy over the game's and the
# tools' sources, through a build folder's compile_commands.json; fails on any
# finding. Skipped, with a note, where clang-tidy is not installed.
# Usage: scripts/check-tidy.sh [build folder]
set -u
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
command -v clang-tidy >/dev/null || { echo "clang-tidy is not installed: skipped"; exit 0; }
[ -f "$BUILD/compile_commands.json" ] || { echo "no $BUILD/compile_commands.json" >&2; exit 2; }
cd "$ROOT" || exit 2

log=$(mktemp)
trap 'rm -f "$log"' EXIT
git ls-files -- 'src/*.cpp' 'tools/*.cpp' |
    xargs -P "$JOBS" -n 2 clang-tidy -p "$BUILD" --quiet >"$log" 2>&1
status=$?
grep -v -e '^[0-9]* warnings\? generated\.$' -e '^[0-9]* warnings\? and [0-9]* errors\? generated\.$' "$log"
if [ "$status" -ne 0 ]; then
    echo "clang-tidy found the above (see .clang-tidy for the checks)" >&2
    exit 1
fi
echo "clang-tidy: no findings"
