#pragma once
#include <cstdint>
#include <vector>

#include "base/int_grid.h"

class Level;

// The opaque tiles of one level with their prefix sums, brought up to date by
// the field of view whenever the terrain has changed. Its line_of_sight gives exactly the
// level's answer, clearing a line whose box holds nothing opaque at once.
class SightIndex {
public:
    void build(const Level& level);
    bool line_of_sight(int x1, int y1, int x2, int y2) const;
    bool can_see(int vx, int vy, int tx, int ty) const;
    // Opaque tiles in the box x1..x2, y1..y2 (inclusive, on the map, x1 <= x2, y1 <= y2).
    int opaque_in(int x1, int y1, int x2, int y2) const;

private:
    bool follow(const Level& level);

    std::vector<int32_t> changed_;  // follow's: the tiles whose opacity changed
    std::vector<int32_t> sums_;     // (width + 1) x (height + 1): opaque tiles left of x and above y
    std::vector<uint8_t> opaque_;   // 1 per opaque tile, row-major
    IntGrid terrain_;               // the level's terrain grid it was built from, shared
    int width_ = 0;
    int height_ = 0;
};
