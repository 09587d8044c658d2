#include <cstring>
#include <vector>

#include "base/random.h"
#include "creature/creature.h"
#include "display/screen.h"
#include "mapio/map_size.h"
#include "mapio/piece_dict.h"
#include "text/message.h"
#include "world/item.h"
#include "world/level.h"

namespace {

// The piece grid of one build, row-major; the pieces belong to the dictionary.
struct PieceGrid {
    int cols = 0;
    int rows = 0;
    std::vector<const Piece*> cells;
    // A cell for which no piece fitted: its demands can only grow stricter as
    // neighbours arrive, so asking the dictionary again would find nothing either.
    std::vector<bool> dead;

    const Piece* at(int r, int c) const {
        return r >= 0 && c >= 0 && r < rows && c < cols ? cells[static_cast<size_t>(r * cols + c)] : nullptr;
    }
};

struct Demands {
    int top = EDGE_ANY;
    int right = EDGE_ANY;
    int bottom = EDGE_ANY;
    int left = EDGE_ANY;
};

// True when some neighbour of the empty cell shows it an edge other than mountain.
bool has_open_neighbour(const PieceGrid& grid, int r, int c) {
    const Piece* left = grid.at(r, c - 1);
    const Piece* right = grid.at(r, c + 1);
    const Piece* above = grid.at(r - 1, c);
    const Piece* below = grid.at(r + 1, c);
    return (left && left->edge_code(SIDE_RIGHT) != EDGE_MOUNTAIN) ||
           (right && right->edge_code(SIDE_LEFT) != EDGE_MOUNTAIN) ||
           (above && above->edge_code(SIDE_BOTTOM) != EDGE_MOUNTAIN) ||
           (below && below->edge_code(SIDE_TOP) != EDGE_MOUNTAIN);
}

int demand(bool on_border, const Piece* neighbour, PieceSide facing) {
    if (on_border) return EDGE_MOUNTAIN;
    return neighbour ? neighbour->edge_code(facing) : EDGE_ANY;
}

Demands demands_for(const PieceGrid& grid, int r, int c) {
    Demands d;
    d.top = demand(r == 0, grid.at(r - 1, c), SIDE_BOTTOM);
    d.right = demand(c == grid.cols - 1, grid.at(r, c + 1), SIDE_LEFT);
    d.bottom = demand(r == grid.rows - 1, grid.at(r + 1, c), SIDE_TOP);
    d.left = demand(c == 0, grid.at(r, c - 1), SIDE_RIGHT);
    return d;
}

// One pass over the grid; pieces placed earlier in the pass count for later cells.
bool grow_pass(PieceGrid& grid, const PieceDict& dict) {
    bool placed = false;
    for (int r = 0; r < grid.rows; ++r) {
        for (int c = 0; c < grid.cols; ++c) {
            size_t i = static_cast<size_t>(r * grid.cols + c);
            if (grid.cells[i] || grid.dead[i] || !has_open_neighbour(grid, r, c)) continue;
            Demands d = demands_for(grid, r, c);
            const Piece* piece = dict.choose(d.top, d.right, d.bottom, d.left);
            if (piece) {
                grid.cells[i] = piece;
                placed = true;
            } else {
                grid.dead[i] = true;
            }
        }
    }
    return placed;
}

void grow_pieces(PieceGrid& grid, const PieceDict& dict) {
    grid.cells.assign(static_cast<size_t>(grid.cols * grid.rows), nullptr);
    grid.dead.assign(grid.cells.size(), false);
    if (grid.cells.empty()) return;
    grid.cells[static_cast<size_t>((grid.rows / 2) * grid.cols + grid.cols / 2)] =
        dict.choose(EDGE_ANY, EDGE_ANY, EDGE_ANY, EDGE_ANY);
    while (grow_pass(grid, dict)) {
    }
}

// What stamping one dictionary symbol does, learnt once per build: a symbol
// whose legend lines name nothing but terrains (no references, so expanding
// it can print nothing) only ever sets one terrain, and that is done directly;
// every other symbol goes through the full expansion at each cell.
class SymbolStamper {
public:
    SymbolStamper(Level& level, const Legend& legend)
        : level_(level), legend_(legend), cells_(level.terrain.writable()) {
        for (int& t : terrain_) t = UNKNOWN;
    }

    // Terrain is written straight into the grid; the caller invalidates the
    // level's caches once afterwards, as every set_terrain would have.
    void stamp(int x, int y, char symbol) {
        int& t = terrain_[static_cast<unsigned char>(symbol)];
        if (t == UNKNOWN) t = learn(symbol);
        if (t == EXPAND)
            level_.apply_symbol(x, y, legend_, symbol);
        else if (t != NOTHING && level_.in_bounds(x, y))
            cells_[y * level_.width + x] = t;
    }

private:
    static constexpr int UNKNOWN = -1;
    static constexpr int EXPAND = -2;
    static constexpr int NOTHING = -3;

    int learn(char symbol) const {
        bool found = false;
        for (int i = 0; i < legend_.size(); ++i) {
            const LegendEntry& e = legend_.ref(i);
            if (e.symbol != symbol) continue;
            found = true;
            if (std::strchr(e.description.text(), '(')) return EXPAND;
        }
        if (!found) return EXPAND;
        Level scratch;
        scratch.resize(1, 1);
        scratch.terrain.at(0, 0) = NOTHING;
        scratch.apply_symbol(0, 0, legend_, symbol);
        if (scratch.creatures || scratch.items) return EXPAND;
        return scratch.terrain.get(0, 0);
    }

    Level& level_;
    const Legend& legend_;
    int32_t* cells_;  // the level's own terrain grid, which nothing else shares while it is built
    int terrain_[256];
};

int stamp_pieces(Level& level, const PieceGrid& grid, const PieceDict& dict) {
    SymbolStamper stamper(level, dict.legend);
    int stamped = 0;
    for (int r = 0; r < grid.rows; ++r) {
        for (int c = 0; c < grid.cols; ++c) {
            const Piece* piece = grid.at(r, c);
            if (!piece) continue;
            ++stamped;
            // Piece::stamp's order: row by row, left to right.
            for (int i = 0; i < PIECE_SIZE; ++i)
                for (int j = 0; j < PIECE_SIZE; ++j)
                    stamper.stamp(c * PIECE_SIZE + j, r * PIECE_SIZE + i, piece->cells[i * PIECE_SIZE + j]);
        }
    }
    level.invalidate_caches();
    return stamped;
}

void close_border(Level& level) {
    for (int x = 0; x < level.width; ++x) {
        level.set_terrain(x, 0, TERRAIN_ICY_MOUNTAIN);
        level.set_terrain(x, level.height - 1, TERRAIN_ICY_MOUNTAIN);
    }
    for (int y = 0; y < level.height; ++y) {
        level.set_terrain(0, y, TERRAIN_ICY_MOUNTAIN);
        level.set_terrain(level.width - 1, y, TERRAIN_ICY_MOUNTAIN);
    }
}

// The first rivers + fires points become water or fire, in random order.
void light_sources(Level& level, const PointList& points, int rivers, int fires) {
    int r = rivers;
    int f = fires;
    int sources = rivers + fires;
    for (int i = 0; i < sources && i < points.size(); ++i) {
        Point p = points.at(i);
        if (rand_int(r + f) < r) {
            level.set_terrain(p.x, p.y, TERRAIN_WATER);
            --r;
        } else {
            TerrainType fire = level.terrain_at(p.x, p.y) == TERRAIN_GRASS ? TERRAIN_BRUSH_FIRE : TERRAIN_FOREST_FIRE;
            level.set_terrain(p.x, p.y, fire);
            --f;
        }
    }
}

void place_family(Level& level, Point father_tile, Point first_source) {
    if (!g_father) {
        g_father = creature_new(CREATURE_YOU);
        level.add_creature(g_father);
    }
    creature_set_pos(g_father, father_tile.x, father_tile.y);

    // The children stand on the side of their father away from the first river or fire.
    int dx = father_tile.x < first_source.x ? -1 : 1;
    int dy = father_tile.y < first_source.y ? -1 : 1;
    const struct {
        int type;
        int dx;
        int dy;
    } children[] = {{CREATURE_PRIMUS, 0, dy}, {CREATURE_DEUCE, dx, 0}, {CREATURE_TREO, dx, dy}};
    for (const auto& child : children) {
        Creature* c = creature_new(child.type);
        creature_set_pos(c, father_tile.x + child.dx, father_tile.y + child.dy);
        level.add_creature(c);
    }
}

// One "#" per spread point, shown at once.
void show_progress() {
    msg_print("#");
    msg_draw();
    scr_refresh();
}

void scatter_rocks(Level& level, int count) {
    for (int i = 0; i < count; ++i) {
        int x = 0;
        int y = 0;
        // With no free walkable tile left the rock is not made at all.
        if (!level.random_walkable_tile(&x, &y, true)) continue;
        Item* rock = item_new_random();
        rock->x = x;
        rock->y = y;
        level.add_item(rock);
    }
}

}  // namespace

void Level::generate_random(int size_index, int rivers, int fires) {
    PieceDict dict;
    dict.load();
    generate_random_with(dict, size_index, rivers, fires);
}

void Level::generate_random_with(const PieceDict& dict, int size_index, int rivers, int fires) {
    if (size_index < 0) size_index = 0;
    if (size_index >= MAP_SIZE_COUNT) size_index = MAP_SIZE_COUNT - 1;
    // A negative count would leave no spread point for the father.
    if (rivers < 0) rivers = 0;
    if (fires < 0) fires = 0;

    const MapSize& size = MAP_SIZE_TABLE[size_index];
    resize(size.width, size.height);
    terrain.fill(TERRAIN_ICY_MOUNTAIN);

    PieceGrid grid;
    grid.cols = width / PIECE_SIZE;
    grid.rows = height / PIECE_SIZE;
    grow_pieces(grid, dict);
    int stamped = stamp_pieces(*this, grid, dict);
    close_border(*this);
    piece_count = static_cast<uint32_t>(stamped);
    piece_total = stamped;

    PointList points;
    spread_clear_points(points, rivers + fires + 1, 2, show_progress);
    light_sources(*this, points, rivers, fires);
    place_family(*this, points.at(points.size() - 1), points.at(0));
    scatter_rocks(*this, stamped / 2);

    map_text = write_map_text();
    invalidate_caches();
}

void Level::spread_points(PointList& list, int n, bool quiet) {
    list.clear();
    while (list.size() < n) {
        list.append(farthest_from_all(list));
        if (quiet) continue;
        msg_print("#");
        msg_draw();
        scr_refresh();
    }
}
