#pragma once
#include "base/int_grid.h"

class Level;

// The whole walking map of entry `entry` of the level's cache, built or
// searched to its end now if it was not yet.
const IntGrid& finished_walk_map(Level& level, int entry);
