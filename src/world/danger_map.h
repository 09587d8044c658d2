#pragma once
#include <cstdint>

class Level;

// The tiles that hold items, one byte each (width x height, row-major). The
// bytes stay valid until the next call or the next environment update.
const uint8_t* tiles_holding_items(const Level& level);
