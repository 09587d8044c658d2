#!/usr/bin/env bash
# Fails when a C++ file of the repository differs from what clang-format makes of
# it with the repository's .clang-format, and names the files.
# Usage: scripts/check-format.sh [--fix]   (--fix rewrites them instead)
set -u
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT" || exit 2
command -v clang-format >/dev/null || { echo "clang-format is not installed (apt-get install clang-format): skipped"; exit 0; }

mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
    clang-format -i --style=file "${files[@]}"
    exit 0
fi

bad=()
for file in "${files[@]}"; do
    clang-format --style=file --dry-run --Werror "$file" >/dev/null 2>&1 || bad+=("$file")
done
if [ ${#bad[@]} -gt 0 ]; then
    printf 'Not formatted: %s\n' "${bad[@]}" >&2
    echo "${#bad[@]} of ${#files[@]} files differ; scripts/check-format.sh --fix rewrites them" >&2
    exit 1
fi
echo "Format: all ${#files[@]} files as .clang-format makes them"
