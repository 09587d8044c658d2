#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a layer above its own, or of
# a sibling layer, unless the include is one of the few the design needs (listed
# below, each with its reason). A listed include that is gone also fails, so the
# list stays true. Usage: scripts/check-layers.sh [source root]
set -u
ROOT=${1:-$(cd "$(dirname "$0")/.." && pwd)}

# A layer may include the layers of lower rank; layers of equal rank stay apart.
declare -A RANK=(
    [base]=0
    [display]=1
    [text]=2
    [world]=3
    [creature]=4
    [mapio]=5 [persist]=5
    [game]=6
)

# Upward includes the design needs, as "file -> header".
ALLOWED=(
    # The game screen shows the world: the title, the family's status, the map.
    "display/game_screen.cpp -> creature/creature.h"
    "display/game_screen.cpp -> text/message.h"
    "display/game_screen.cpp -> world/item.h"
    "display/game_screen.cpp -> world/level.h"
    # Messages name the creatures and items they are about.
    "text/message.cpp -> creature/creature.h"
    "text/message.cpp -> world/item.h"
    # The world and the creatures in it lean on each other: the level runs its
    # creatures' turns, water and fire hurt them, and the map view (which also
    # plays the missiles and blasts that hurt them) and the overview show them.
    "world/environment.cpp -> creature/creature.h"
    "world/environment.cpp -> creature/creature_actions.h"
    "world/level.cpp -> creature/child_mind.h"
    "world/map_view.cpp -> creature/creature.h"
    "world/map_view.cpp -> creature/creature_actions.h"
    "world/overview.cpp -> creature/creature.h"
    "world/level.cpp -> creature/creature.h"
)

cd "$ROOT/src" || exit 2
declare -A allowed_seen=()
for pair in "${ALLOWED[@]}"; do allowed_seen[$pair]=0; done

failed=0
for file in */*.h */*.cpp; do
    from=${file%%/*}
    [ -n "${RANK[$from]+set}" ] || { echo "$file: folder '$from' is no known layer" >&2; failed=1; continue; }
    while IFS= read -r header; do
        to=${header%%/*}
        [ "$to" = "$from" ] && continue
        [ -n "${RANK[$to]+set}" ] || continue
        [ "${RANK[$to]}" -lt "${RANK[$from]}" ] && continue
        pair="$file -> $header"
        if [ -n "${allowed_seen[$pair]+set}" ]; then
            allowed_seen[$pair]=1
        else
            echo "src/$file includes $header: $from may not use $to" >&2
            failed=1
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z_]*\/[^"]*\)".*/\1/p' "$file")
done

for pair in "${ALLOWED[@]}"; do
    if [ "${allowed_seen[$pair]}" -eq 0 ]; then
        echo "scripts/check-layers.sh: the allowed include '$pair' is gone; drop it from the list" >&2
        failed=1
    fi
done

[ "$failed" -eq 0 ] && echo "Layers: no upward include"
exit "$failed"
