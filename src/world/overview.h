#pragma once
#include <vector>

#include "display/colour.h"
#include "world/level.h"

// What a block of tiles shows, from the least to the most important.
enum OverviewRank { RANK_UNKNOWN, RANK_LAND, RANK_MUD, RANK_ROCK, RANK_WATER, RANK_FIRE, RANK_FAMILY };

struct OverviewCell {
    OverviewRank rank = RANK_UNKNOWN;
    char symbol = ' ';
    int colour = COLOUR_GREY;
    bool father = false;
};

// The level summed up into the grid's cells, row by row.
std::vector<OverviewCell> overview_cells(const Level& level, const OverviewGrid& grid);
