#!/usr/bin/env bash
# Records the digests of the seeded replays (tests/unit/determinism/digests.txt)
# after a change that is meant to alter how games play out. Review the diff of
# that file: every replay whose digest moved plays differently now.
# Usage: scripts/update-determinism.sh [build-dir]   (default: build-determinism)
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-determinism}
cmake -S "$ROOT" -B "$BUILD" -G Ninja >/dev/null
ninja -C "$BUILD" test_determinism >/dev/null
BROOKVIGIL_UPDATE_DIGESTS=1 "$BUILD/tests/test_determinism" --gtest_filter='*RecordedGamePlaysOutAsRecorded*'
"$BUILD/tests/test_determinism"
git -C "$ROOT" diff --stat -- tests/unit/determinism/digests.txt
