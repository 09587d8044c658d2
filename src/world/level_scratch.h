#pragma once
#include <cstdint>
#include <vector>

#include "base/grow_list.h"
#include "base/int_grid.h"
#include "world/environment_scratch.h"
#include "world/sight_index.h"
#include "world/walk_search.h"

// A walking map of the cache whose search stopped once the tile asked for was
// reached; it goes on from there when a tile not reached yet is asked for.
struct UnfinishedWalkMap {
    Point source;
    WalkSearch search;
};

// Positions from .. to (inclusive) along the edges of one ring of the field of view.
struct RingRun {
    int from;
    int to;
};

// What the field of view keeps of the ring it walks.
struct ViewRings {
    std::vector<RingRun> seen;        // the positions of the ring just walked that showed a tile
    std::vector<RingRun> candidates;  // the positions of the next ring to look at
};

// The square around its viewer beyond which the level's last field of view
// marked nothing, so that the next one clears only that: valid while `flags` is
// the level's flag storage and only compute_view has set TILE_VISIBLE there
// (the level forgets it otherwise).
struct VisibleSquare {
    const int32_t* flags = nullptr;
    int32_t cells = 0;  // the level's tiles then
    int32_t left = 0;
    int32_t right = -1;
    int32_t top = 0;
    int32_t bottom = -1;
};

// What the danger map's search works in.
struct DangerStorage {
    std::vector<uint8_t> kind;      // padded: which tiles water and fire act on, which are danger, which hold items
    std::vector<uint8_t> free;      // padded: 1 on the tiles the search may still enter
    std::vector<uint8_t> refused;   // padded: the diagonal steps each tile's corner rule refuses
    std::vector<int32_t> queue;     // the tiles entered, level after level
    std::vector<int32_t> distance;  // padded: the distances measured
    // What the distances were measured on, for following the changes since: the
    // kinds (padded).
    std::vector<uint8_t> kept_kind;
    int32_t kept_width = 0;
    int32_t kept_height = 0;
    std::vector<int32_t> changed;               // the tiles whose kind changed
    std::vector<int32_t> touched;               // the tiles whose distance was written
    std::vector<int32_t> lost;                  // the tiles a follow left without a distance
    bool cache_follows = false;                 // the level's danger_cache holds these distances
    std::vector<std::vector<int32_t>> buckets;  // tiles by distance
};

// Tiles x0 .. x1 - 1 of a row, and the number of the set they joined.
struct MemberRun {
    int32_t x0;
    int32_t x1;
    int32_t set;
};

// What same_safe_region's searches have found out for one threshold since the
// terrain last changed: tiles with tags of one set share a region, and a set
// marked complete has every tile of its region tagged.
struct JoinMemo {
    int32_t threshold = -1;
    uint32_t last_used = 0;
    std::vector<uint16_t> tags;     // each tile's, 0 where nothing is known
    std::vector<int32_t> tagged;    // the tiles with a tag
    std::vector<uint16_t> parent;   // a union-find over the tags; 0 is no tag
    std::vector<uint8_t> complete;  // per tag

    void forget() {
        for (int32_t i : tagged) tags[static_cast<size_t>(i)] = 0;
        tagged.clear();
        parent.assign(1, 0);
        complete.assign(1, 0);
        threshold = -1;
    }
};

// The maps of one spread_clear_points call, kept from call to call so that a
// new random map does not fault in fresh pages for them.
struct SpreadMaps {
    std::vector<int16_t> nearest;   // each tile's distance to its nearest point so far
    std::vector<uint8_t> clear;     // 1 where the mountains are far enough
    std::vector<uint8_t> walkable;  // the tiles every search may enter
    std::vector<uint8_t> spare;
};

// Storage the level's computations reuse from call to call, and what they know
// of the level between calls: none of it is game state, none of it is saved.
// The level makes it when it is first asked for; the parts that follow from
// the terrain are emptied with the level's caches.
struct LevelScratch {
    SightIndex sight;                // the field of view's
    ViewRings view_rings;            // and its rings'
    VisibleSquare visible;           // and how far it saw last
    EnvironmentScratch environment;  // the environment update's
    WalkSearch walk;                 // walk_map_from's, and the spread points'
    // The walking maps of the cache still being searched, and the tiles each
    // of its searches may enter until the terrain changes (empty until known).
    std::vector<UnfinishedWalkMap> unfinished_walks;
    std::vector<uint8_t> walk_tiles;
    DangerStorage danger;
    std::vector<uint8_t> item_tiles;          // 1 per tile that holds an item, when the environment does not keep them
    std::vector<MemberRun> region_runs;       // safe_regions': the members' runs along the rows
    std::vector<int32_t> region_parents;      // and a union-find over their sets
    std::vector<int32_t> region_first_tiles;  // each set's first tile, packed
    std::vector<int32_t> region_row_first;    // each row's first run
    std::vector<uint64_t> region_members;     // one row's members, a bit each
    // same_safe_region's searches between two tiles: a mark per tile (all 0
    // between searches), the tiles marked, and the two searches' stacks.
    std::vector<uint8_t> join_marks;
    std::vector<int32_t> join_marked;
    std::vector<int32_t> join_stacks[2];

    // Labellings for the thresholds asked for before the last one, most recent
    // first, so that children with different danger margins do not rebuild the
    // labelling on alternate turns.
    static constexpr int SAFE_REGION_SPARES = 3;
    IntGrid safe_region_spare[SAFE_REGION_SPARES];
    int32_t safe_region_spare_threshold[SAFE_REGION_SPARES] = {-1, -1, -1};
    // What the searches found, for as many thresholds as are cached.
    static constexpr int JOIN_MEMOS = SAFE_REGION_SPARES + 1;
    JoinMemo join_memos[JOIN_MEMOS];
    uint32_t join_clock = 0;

    // The points of farthest_from_all's last list and each tile's smallest
    // distance to them, so that a list grown by one point folds in one more map.
    PointList farthest_points;
    std::vector<int32_t> farthest_nearest;

    SpreadMaps spread;

    // What follows from the terrain goes; the storage stays for reuse.
    void forget_caches() {
        for (int i = 0; i < SAFE_REGION_SPARES; ++i) {
            if (safe_region_spare_threshold[i] < 0) continue;
            safe_region_spare_threshold[i] = -1;
            safe_region_spare[i] = IntGrid();
        }
        for (JoinMemo& memo : join_memos)
            if (memo.threshold >= 0) memo.forget();
        unfinished_walks.clear();
        walk_tiles.clear();
        farthest_points.clear();
    }
};
