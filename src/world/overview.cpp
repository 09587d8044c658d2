/*
 * Condenses a level into a grid of cells, each standing for a block of tiles. overview_grid
 * chooses the block size, and overview_cells fills the cells in three passes, terrain, items, then
 * family. Every pass offers its symbols through raise_to, so the rank decides what a cell shows
 * and the order of passes matters only between equals. The grid must have been made for the same
 * level size, since tile coordinates are turned into cell indices with it.
 */
#include "world/overview.h"

#include <vector>

#include "creature/creature.h"
#include "display/colour.h"
#include "world/item.h"
#include "world/level.h"

namespace {

int blocks_for(int tiles, int cells) {
    if (cells <= 0) return 1;
    // Rounds up so that the blocks cover every tile: 100 tiles in 40 cells give 139 / 40 = 3, and
    // 30 tiles give 1.
    int block = (tiles + cells - 1) / cells;
    return block > 1 ? block : 1;
}

OverviewRank terrain_rank(int type) {
    switch (type) {
        case TERRAIN_BRUSH_FIRE:
        case TERRAIN_FOREST_FIRE:
            return RANK_FIRE;
        case TERRAIN_WATER:
            return RANK_WATER;
        case TERRAIN_MUD:
            return RANK_MUD;
        default:
            return RANK_LAND;
    }
}

void raise_to(OverviewCell& cell, OverviewRank rank, char symbol, int colour) {
    // An equal rank is refused, so the first symbol offered at a rank stays.
    if (rank <= cell.rank) return;
    cell.rank = rank;
    cell.symbol = symbol;
    cell.colour = colour;
}

// Fire, water and mud anywhere in the block win; otherwise the block shows the
// land or mountain that covers most of its known tiles.
void sum_up_terrain(const Level& level, const OverviewGrid& grid, int column, int row, OverviewCell& cell) {
    int counts[TERRAIN_COUNT] = {};
    int common = -1;
    int x0 = column * grid.block_width;
    int y0 = row * grid.block_height;
    for (int y = y0; y < y0 + grid.block_height && y < level.height; ++y) {
        for (int x = x0; x < x0 + grid.block_width && x < level.width; ++x) {
            // A block with no known tile keeps RANK_UNKNOWN and its blank.
            if (!level.is_known(x, y)) continue;
            int type = level.terrain_at(x, y);
            const TerrainDef& def = terrain_def(type);
            OverviewRank rank = terrain_rank(type);
            if (rank != RANK_LAND) {
                raise_to(cell, rank, def.symbol, def.colour);
                continue;
            }
            ++counts[type];
            // On a tie the type that reached the count first stays: after A, B, B, A the block
            // shows B.
            if (common < 0 || counts[type] > counts[common]) common = type;
        }
    }
    // Has no effect once mud, water or fire has raised the cell.
    if (common >= 0) raise_to(cell, RANK_LAND, terrain_def(common).symbol, terrain_def(common).colour);
}

}  // namespace

OverviewGrid overview_grid(int level_width, int level_height, int cells_wide, int cells_high) {
    OverviewGrid grid;
    grid.block_width = blocks_for(level_width, cells_wide);
    grid.block_height = blocks_for(level_height, cells_high);
    // 100 tiles in blocks of 3 make 34 columns, the last block holding a single tile.
    grid.columns = (level_width + grid.block_width - 1) / grid.block_width;
    grid.rows = (level_height + grid.block_height - 1) / grid.block_height;
    return grid;
}

std::vector<OverviewCell> overview_cells(const Level& level, const OverviewGrid& grid) {
    std::vector<OverviewCell> cells(static_cast<size_t>(grid.columns) * static_cast<size_t>(grid.rows));
    auto cell_of = [&](int x, int y) -> OverviewCell* {
        if (!level.in_bounds(x, y)) return nullptr;
        return &cells[static_cast<size_t>(y / grid.block_height) * grid.columns + x / grid.block_width];
    };

    for (int row = 0; row < grid.rows; ++row)
        for (int column = 0; column < grid.columns; ++column)
            sum_up_terrain(level, grid, column, row, cells[static_cast<size_t>(row) * grid.columns + column]);
    // Rocks show wherever they lie, as the map view shows them.
    for (const Item* item = level.items; item; item = item->next) {
        OverviewCell* cell = cell_of(item->x, item->y);
        if (!cell) continue;
        char symbol = ' ';
        int colour = COLOUR_GREY;
        item_glyph(item, &symbol, &colour);
        // Refused where the block already shows water or fire, which rank higher.
        raise_to(*cell, RANK_ROCK, symbol, colour);
    }
    // The father first, then the children in age order, whatever the list order.
    for (int type = CREATURE_YOU; type <= CREATURE_TREO; ++type) {
        // One walk through the list per type puts the family in type order, and raise_to keeps the
        // first to claim a cell.
        for (const Creature* c = level.creatures; c; c = c->next) {
            if (c->type != type || (c->swallowed && c != g_father)) continue;
            OverviewCell* cell = cell_of(c->x, c->y);
            if (!cell) continue;
            char symbol = ' ';
            int colour = COLOUR_GREY;
            creature_look(c, &symbol, &colour);
            raise_to(*cell, RANK_FAMILY, symbol, colour);
            // Set apart from the symbol, so the cell is marked even if raise_to refused his look.
            if (c == g_father) cell->father = true;
        }
    }
    return cells;
}
