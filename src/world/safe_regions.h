#pragma once
#include <cstdint>
#include <vector>

class Level;

// One byte per tile into `in_region`: 1 on the tiles same_safe_region (x, y,
// tile, 0) accepts.
void safe_region_of(Level& level, int x, int y, std::vector<uint8_t>& in_region);
