#include <cstring>
#include <vector>

#include "base/random.h"
#include "creature/creature.h"
#include "display/screen.h"
#include "mapio/legend_expansion.h"
#include "mapio/map_size.h"
#include "mapio/piece_dict.h"
#include "text/message.h"
#include "world/item.h"
#include "world/level.h"

namespace {

// The piece grid of one build, row-major; the pieces belong to the dictionary.
// Edge codes are kept as the dictionary's code numbers.
struct PieceGrid {
    int cols = 0;
    int rows = 0;
    int mountain = 0;  // the number of EDGE_MOUNTAIN
    std::vector<const Piece*> cells;
    // The numbers of the four codes each placed piece shows, top, right, bottom, left.
    std::vector<int32_t> edges;
    // A cell for which no piece fitted: its demands can only grow stricter as
    // neighbours arrive, so asking the dictionary again would find nothing either.
    std::vector<uint8_t> dead;
    // Empty cells that gained a neighbour since a pass last looked at them:
    // the only cells a pass can fill, one bit each in row-major order.
    std::vector<uint64_t> pending;

    int edge(int r, int c, PieceSide side) const { return edges[static_cast<size_t>(r * cols + c) * 4 + side]; }
    bool filled(int r, int c) const { return cells[static_cast<size_t>(r * cols + c)] != nullptr; }
};

// True when some neighbour of the empty cell shows it an edge other than mountain.
bool has_open_neighbour(const PieceGrid& grid, int r, int c) {
    const int m = grid.mountain;
    return (c > 0 && grid.filled(r, c - 1) && grid.edge(r, c - 1, SIDE_RIGHT) != m) ||
           (c < grid.cols - 1 && grid.filled(r, c + 1) && grid.edge(r, c + 1, SIDE_LEFT) != m) ||
           (r > 0 && grid.filled(r - 1, c) && grid.edge(r - 1, c, SIDE_BOTTOM) != m) ||
           (r < grid.rows - 1 && grid.filled(r + 1, c) && grid.edge(r + 1, c, SIDE_TOP) != m);
}

// The demand on one side: mountain on the grid's border, else what the
// neighbour there shows, else anything.
int demand(const PieceGrid& grid, bool on_border, int r, int c, PieceSide facing) {
    if (on_border) return grid.mountain;
    return grid.filled(r, c) ? grid.edge(r, c, facing) : 0;
}

void mark_pending(PieceGrid& grid, int r, int c) {
    if (r < 0 || c < 0 || r >= grid.rows || c >= grid.cols) return;
    size_t i = static_cast<size_t>(r * grid.cols + c);
    if (grid.cells[i] || grid.dead[i]) return;
    grid.pending[i / 64] |= uint64_t{1} << (i % 64);
}

void place(PieceGrid& grid, int r, int c, const PieceDict::Fit& fit) {
    size_t i = static_cast<size_t>(r * grid.cols + c);
    grid.cells[i] = fit.piece;
    for (size_t side = 0; side < 4; ++side) grid.edges[i * 4 + side] = fit.numbers[side];
    mark_pending(grid, r, c - 1);
    mark_pending(grid, r, c + 1);
    mark_pending(grid, r - 1, c);
    mark_pending(grid, r + 1, c);
}

// Tries one empty cell: a piece when one fits, else the cell is dead.
void try_cell(PieceGrid& grid, const PieceDict& dict, int r, int c) {
    if (!has_open_neighbour(grid, r, c)) return;
    int top = demand(grid, r == 0, r - 1, c, SIDE_BOTTOM);
    int right = demand(grid, c == grid.cols - 1, r, c + 1, SIDE_LEFT);
    int bottom = demand(grid, r == grid.rows - 1, r + 1, c, SIDE_TOP);
    int left = demand(grid, c == 0, r, c - 1, SIDE_RIGHT);
    if (const PieceDict::Fit* fit = dict.choose_fit(top, right, bottom, left))
        place(grid, r, c, *fit);
    else
        grid.dead[static_cast<size_t>(r * grid.cols + c)] = 1;
}

// Passes over the grid, row by row, left to right, until one places nothing;
// pieces placed earlier in a pass count for later cells. A cell no new
// neighbour has reached since it was last looked at would be passed over
// without a draw, so a pass visits only the pending cells: a bit set ahead of
// the pass is taken in the same pass, one set behind it in the next.
void grow_passes(PieceGrid& grid, const PieceDict& dict) {
    const size_t words = grid.pending.size();
    bool any = true;
    while (any) {
        any = false;
        // A pass meets the cells in ascending order, so their row is found by
        // stepping on from the last one's rather than by a division per cell.
        int r = 0;
        int row_start = 0;
        for (size_t w = 0; w < words; ++w) {
            uint64_t ahead = ~uint64_t{0};
            while (uint64_t bits = grid.pending[w] & ahead) {
                int b = __builtin_ctzll(bits);
                grid.pending[w] &= ~(uint64_t{1} << b);
                ahead = b == 63 ? 0 : ~uint64_t{0} << (b + 1);
                int i = static_cast<int>(w * 64) + b;
                while (i - row_start >= grid.cols) {
                    ++r;
                    row_start += grid.cols;
                }
                try_cell(grid, dict, r, i - row_start);
            }
        }
        for (uint64_t bits : grid.pending) any = any || bits != 0;
    }
}

void grow_pieces(PieceGrid& grid, const PieceDict& dict) {
    const size_t n_cells = static_cast<size_t>(grid.cols * grid.rows);
    grid.cells.assign(n_cells, nullptr);
    grid.edges.assign(n_cells * 4, 0);
    grid.dead.assign(n_cells, 0);
    grid.pending.assign((n_cells + 63) / 64, 0);
    grid.mountain = dict.code_number(EDGE_MOUNTAIN);
    if (n_cells == 0) return;
    dict.prefetch_tables();
    if (const PieceDict::Fit* seed = dict.choose_fit(0, 0, 0, 0)) place(grid, grid.rows / 2, grid.cols / 2, *seed);
    grow_passes(grid, dict);
}

// What stamping one dictionary symbol does, learnt once per build: a symbol
// whose legend lines name nothing but terrains (no references, so expanding
// it can print nothing) only ever sets one terrain, and that is done directly;
// one whose expansion tells nothing, as a rock on a referenced ground, replays
// the steps it was found to take; every other symbol goes through the full
// expansion at each cell.
class SymbolStamper {
public:
    SymbolStamper(Level& level, const Legend& legend)
        : level_(level), legend_(legend), compiled_(legend), cells_(level.terrain.writable()) {
        for (int& t : terrain_) t = UNKNOWN;
    }

    // Terrain is written straight into the grid; the caller invalidates the
    // level's caches once afterwards, as every set_terrain would have.
    void stamp(int x, int y, char symbol) {
        int& t = terrain_[static_cast<unsigned char>(symbol)];
        if (t == UNKNOWN) t = learn(symbol);
        if (t == REPLAY && level_.in_bounds(x, y))
            replay(x, y, recipes_[static_cast<unsigned char>(symbol)]);
        else if (t == EXPAND || t == REPLAY)
            compiled_.apply(level_, x, y, symbol);
        else if (t != NOTHING && level_.in_bounds(x, y))
            cells_[y * level_.width + x] = t;
    }

    // A whole piece with its top-left cell at (x0, y0), in Piece::stamp's
    // order: row by row, left to right.
    void stamp_piece(const Piece& piece, int x0, int y0) {
        if (x0 < 0 || y0 < 0 || x0 + PIECE_SIZE > level_.width || y0 + PIECE_SIZE > level_.height) {
            for (int i = 0; i < PIECE_SIZE; ++i)
                for (int j = 0; j < PIECE_SIZE; ++j) stamp(x0 + j, y0 + i, piece.cells[i * PIECE_SIZE + j]);
            return;
        }
        for (int i = 0; i < PIECE_SIZE; ++i) {
            int32_t* row = cells_ + (y0 + i) * level_.width + x0;
            const char* symbols = piece.cells + i * PIECE_SIZE;
            // Mostly every symbol of the row is a known terrain: one test for the row.
            int32_t ts[PIECE_SIZE];
            int32_t any_negative = 0;
            for (int j = 0; j < PIECE_SIZE; ++j) {
                ts[j] = terrain_[static_cast<unsigned char>(symbols[j])];
                any_negative |= ts[j];
            }
            if (any_negative >= 0) {
                for (int j = 0; j < PIECE_SIZE; ++j) row[j] = ts[j];
                continue;
            }
            for (int j = 0; j < PIECE_SIZE; ++j) {
                int t = terrain_[static_cast<unsigned char>(symbols[j])];
                if (t >= 0)
                    row[j] = t;
                else
                    stamp(x0 + j, y0 + i, symbols[j]);
            }
        }
    }

private:
    static constexpr int UNKNOWN = -1;
    static constexpr int EXPAND = -2;
    static constexpr int NOTHING = -3;
    static constexpr int REPLAY = -4;

    int learn(char symbol) {
        bool found = false;
        for (int i = 0; i < legend_.size(); ++i) {
            const LegendEntry& e = legend_.ref(i);
            if (e.symbol != symbol) continue;
            found = true;
            if (std::strchr(e.description.text(), '(')) return learn_recipe(symbol);
        }
        if (!found) return EXPAND;
        Level scratch;
        scratch.resize(1, 1);
        scratch.terrain.at(0, 0) = NOTHING;
        compiled_.apply(scratch, 0, 0, symbol);
        if (scratch.creatures || scratch.items) return EXPAND;
        return scratch.terrain.get(0, 0);
    }

    int learn_recipe(char symbol) {
        return compiled_.recipe(symbol, &recipes_[static_cast<unsigned char>(symbol)]) ? REPLAY : EXPAND;
    }

    // A cell in bounds, as its expansion would make it. Setting a terrain
    // invalidates the level's caches before whatever comes next sees them;
    // once done, doing it again changes nothing until the build asks them again.
    void replay(int x, int y, const Steps& steps) {
        for (const Step& step : steps) {
            if (step.kind == STEP_TERRAIN) {
                if (!invalidated_) level_.invalidate_caches();
                invalidated_ = true;
                cells_[y * level_.width + x] = step.value;
            } else if (step.kind == STEP_CREATURE) {
                legend_place_creature(level_, x, y, step.value);
            } else {
                legend_place_item(level_, x, y, step.value);
            }
        }
    }

    Level& level_;
    const Legend& legend_;
    CompiledLegend compiled_;
    int32_t* cells_;  // the level's own terrain grid, which nothing else shares while it is built
    int terrain_[256];
    Steps recipes_[256];
    bool invalidated_ = false;
};

int stamp_pieces(Level& level, const PieceGrid& grid, const PieceDict& dict) {
    SymbolStamper stamper(level, dict.legend);
    int stamped = 0;
    // The pieces lie anywhere in the dictionary's memory: each is asked for a
    // few cells ahead of its stamping.
    constexpr size_t AHEAD = 8;
    const size_t n_cells = grid.cells.size();
    for (int r = 0; r < grid.rows; ++r) {
        for (int c = 0; c < grid.cols; ++c) {
            const size_t i = static_cast<size_t>(r * grid.cols + c);
            if (i + AHEAD < n_cells && grid.cells[i + AHEAD]) __builtin_prefetch(grid.cells[i + AHEAD]->cells);
            const Piece* piece = grid.cells[i];
            if (!piece) continue;
            ++stamped;
            stamper.stamp_piece(*piece, c * PIECE_SIZE, r * PIECE_SIZE);
        }
    }
    level.invalidate_caches();
    return stamped;
}

// Every border tile becomes icy mountain, as set_terrain would make it, with
// the caches invalidated once.
void close_border(Level& level) {
    if (level.width <= 0 || level.height <= 0) return;
    int32_t* cells = level.terrain.writable();
    const int w = level.width;
    const int h = level.height;
    for (int x = 0; x < w; ++x) {
        cells[x] = TERRAIN_ICY_MOUNTAIN;
        cells[(h - 1) * w + x] = TERRAIN_ICY_MOUNTAIN;
    }
    for (int y = 0; y < h; ++y) {
        cells[y * w] = TERRAIN_ICY_MOUNTAIN;
        cells[y * w + w - 1] = TERRAIN_ICY_MOUNTAIN;
    }
    level.invalidate_caches();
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

// One "#" per spread point, shown at once; false once a hangup asks the build to stop.
bool show_progress() {
    msg_print("#");
    msg_draw();
    scr_refresh();
    return !scr_quit_signal_received();
}

int clamp_sources(int count, const MapSize& size) {
    if (count < 0) return 0;
    return count > map_size_max_sources(size) ? map_size_max_sources(size) : count;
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
    const std::shared_ptr<const PieceDict> dict = current_piece_dict();
    generate_random_with(*dict, size_index, rivers, fires);
}

void Level::generate_random_with(const PieceDict& dict, int size_index, int rivers, int fires) {
    if (size_index < 0) size_index = 0;
    if (size_index >= MAP_SIZE_COUNT) size_index = MAP_SIZE_COUNT - 1;
    const MapSize& size = MAP_SIZE_TABLE[size_index];
    // A negative count would leave no spread point for the father; one past the
    // tiles of the map would keep it spreading points for ever.
    rivers = clamp_sources(rivers, size);
    fires = clamp_sources(fires, size);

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
    // A hangup stopped the build: the level is left unfinished for the setup to drop.
    if (points.size() == 0) return;
    light_sources(*this, points, rivers, fires);
    place_family(*this, points.at(points.size() - 1), points.at(0));
    scatter_rocks(*this, stamped / 2);

    map_text = write_map_text();
    invalidate_caches();
}
