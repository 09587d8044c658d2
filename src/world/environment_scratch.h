#pragma once
#include <cstdint>
#include <vector>

#include "base/int_grid.h"

// Storage the environment update reuses from call to call, and what it knows of
// the level between calls: no game state, only what follows from the terrain and
// the items, kept up to date instead of rebuilt.
struct EnvironmentScratch {
    // The blocks of sixteen tiles in which tiles turn in this update, row-major:
    // the first turning_count.
    struct TurningBlock {
        int32_t x;  // the block's first tile
        int32_t y;
        uint32_t turns;   // a bit per tile that turns
        uint32_t floods;  // those of them that flood (the others burn)
    };
    std::vector<TurningBlock> turning;
    int turning_count = 0;
    struct WaterRun {
        int32_t y;
        int32_t x0;
        int32_t x1;  // one past the run's last tile
    };
    std::vector<WaterRun> runs;         // runs of water and mud along the rows; 0 stands for all water
    std::vector<int32_t> parent;        // union-find over the runs
    std::vector<int32_t> items;         // items per tile
    std::vector<uint8_t> covered;       // 1 where items lie during an update (row-major, with slack)
    std::vector<uint8_t> kind;          // each tile's terrain row as a byte (row-major, with slack)
    std::vector<uint8_t> limits;        // the class of its limits and own change (the same layout)
    std::vector<uint8_t> open;          // 0xFF on open tiles, with a closed border one tile wide
    std::vector<int8_t> give;           // what each tile gives its neighbours when soaking (same border);
                                        // above 0 exactly on the body of water
    std::vector<uint64_t> member_bits;  // per row: water and mud that may join the body
    std::vector<uint64_t> water_bits;   // per row: the water among them
    // Per tile, rows padded to whole blocks of sixteen: what one soaking adds to the
    // tile (its neighbours' gifts and its own change, summed).
    std::vector<int8_t> gifts;
    int width = -1;
    int height = -1;
    int row_words = 0;  // 64-bit words per row of `live` and `regather`

    // While `kept` holds, kind, limits, open, give, gifts, items and covered describe the grids
    // seen at the end of the last update, and the level's item moves keep the
    // counts. The grids seen share the level's storage, so that any write to the
    // terrain or the moisture since shows as storage of its own: then everything
    // is built again.
    bool kept = false;
    // Set by an update: no tile is past its limits, so only tiles that take or
    // lose moisture can turn. Cleared when the grids are seen written.
    bool within_limits = false;
    IntGrid terrain_seen;
    IntGrid moisture_seen;
    std::vector<int32_t> stale_tiles;    // tiles whose item cover changed since they were classified
    bool body_broken = false;            // a tile left the body of water, which may have fallen apart
    std::vector<int32_t> covered_tiles;  // the tiles that hold items, in no order
    std::vector<int32_t> covered_slot;   // each tile's place in covered_tiles, -1 if none
    int32_t items_off_map = 0;
    // Per row, a bit per block of sixteen tiles: its moisture may still change. A
    // block whose moisture did not move keeps it until its gifts change.
    std::vector<uint64_t> live;
    std::vector<uint64_t> regather;  // the same bits: the block's gifts are to be gathered again
    std::vector<int32_t> joining;    // tiles that may join the body of water
    // Item tiles beside a tile that changed since the last look for items the
    // water takes (or every item tile, after a rebuild): elsewhere nothing that
    // decides it has changed.
    std::vector<int32_t> wash_watch;
    bool wash_all = false;
    std::vector<uint8_t> washable;        // per tile during the washing step: the water may take its items
    std::vector<int32_t> washable_tiles;  // those tiles
};
