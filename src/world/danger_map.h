#pragma once
#include <cstdint>
#include <vector>

class Level;

// The tiles that hold items, one byte each (width x height, row-major). The
// bytes stay valid until the next call or the next environment update.
const uint8_t* tiles_holding_items(const Level& level);

// One byte per tile into `in_region`: 1 on the tiles same_safe_region (x, y,
// tile, 0) accepts.
void safe_region_of(Level& level, int x, int y, std::vector<uint8_t>& in_region);
