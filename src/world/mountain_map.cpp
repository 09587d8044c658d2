#include <algorithm>
#include <cstdint>

#include "world/level.h"
#include "world/walk_search.h"

namespace {

// Each tile of `row` at most one more than the smallest of the three tiles of
// `other` beside or across from it.
void lower_by_row(int32_t* __restrict row, const int32_t* __restrict other, int w) {
    if (w == 1) {
        row[0] = std::min(row[0], other[0] + 1);
        return;
    }
    row[0] = std::min(row[0], std::min(other[0], other[1]) + 1);
    for (int x = 1; x + 1 < w; ++x)
        row[x] = std::min(row[x], std::min(std::min(other[x - 1], other[x]), other[x + 1]) + 1);
    row[w - 1] = std::min(row[w - 1], std::min(other[w - 2], other[w - 1]) + 1);
}

// Each tile at most one more than the tile before it, taken in order; no
// branches, as the comparisons go either way.
void sweep_rightwards(int32_t* row, int w) {
    int32_t run = row[0];
    for (int x = 1; x < w; ++x) {
        run = std::min(row[x], run + 1);
        row[x] = run;
    }
}

void sweep_leftwards(int32_t* row, int w) {
    int32_t run = row[w - 1];
    for (int x = w - 2; x >= 0; --x) {
        run = std::min(row[x], run + 1);
        row[x] = run;
    }
}

}  // namespace

IntGrid Level::mountain_distance_map() const {
    if (width <= 0 || height <= 0) return unreached_map(*this);
    // A search that may enter every tile measures the chessboard distance to the
    // nearest mountain, which two raster passes give exactly: each tile takes
    // the smallest of its four neighbours already passed, plus one.
    constexpr int32_t NONE = 1 << 30;
    const int w = width;
    const int h = height;
    IntGrid map(w, h);
    int32_t* out = map.writable();
    const int32_t* ter = terrain.data();
    bool any = false;
    for (int i = 0; i < w * h; ++i) {
        bool mountain = terrain_is_mountain(ter[i]);
        out[i] = mountain ? 0 : NONE;
        any |= mountain;
    }
    if (!any) {
        map.fill(-1);
        return map;
    }
    for (int y = 0; y < h; ++y) {
        int32_t* row = out + y * w;
        if (y > 0) lower_by_row(row, row - w, w);
        sweep_rightwards(row, w);
    }
    for (int y = h - 1; y >= 0; --y) {
        int32_t* row = out + y * w;
        if (y + 1 < h) lower_by_row(row, row + w, w);
        sweep_leftwards(row, w);
    }
    return map;
}

int Level::mountain_distance(int x, int y) {
    if (!in_bounds(x, y)) return -1;
    if (!mountain_cache_valid) {
        mountain_cache = mountain_distance_map();
        mountain_cache_valid = true;
    }
    return mountain_cache.get(x, y);
}
