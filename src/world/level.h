#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/grow_list.h"
#include "base/int_grid.h"
#include "base/text_buffer.h"
#include "world/terrain.h"

struct Creature;
struct Item;
struct Legend;
class PieceDict;
class Distribution;
class Level;
struct LevelScratch;

enum : int {
    TILE_VISIBLE = 1,
    TILE_KNOWN = 2,
    TILE_MAY_HAVE_ITEM = 4,
    TILE_MAY_HAVE_CREATURE = 8,
};

constexpr int CREATURE_TYPE_COUNT = 5;

// What danger_distance reads where water and fire can never reach; the point
// choices never look farther than this either.
constexpr int NO_DANGER_DISTANCE = 1000;

// The largest level the map reader and the saved-game loader accept: a bound on
// memory for hostile files, and distance maps pack a tile as y * 65536 + x.
constexpr int LEVEL_SIDE_MAX = 32767;
constexpr int LEVEL_CELLS_MAX = 1 << 20;

// The walkable tiles of a level by tile index, in row-major order, as one bit
// per tile with the count before each word of bits: a few kilobytes where a
// list of indices takes four bytes a tile.
class WalkableTiles {
public:
    // Every tile whose terrain is walkable, of a grid of `count` terrain cells.
    void fill(const int32_t* terrain, int count);
    void clear() {
        bits_.clear();
        before_.clear();
        word_of_.clear();
        size_ = 0;
    }
    int size() const { return size_; }
    // The tile index of entry i (0 <= i < size ()).
    int32_t at(int i) const;

private:
    std::vector<uint64_t> bits_;
    std::vector<int32_t> before_;   // the entries in the words before each
    std::vector<int32_t> word_of_;  // the word that holds entry 64 j, for each j
    int size_ = 0;
};

// One map being played: tile grids, the creatures and items on it, its texts,
// the map view's framing and the caches of computed maps.
class Level {
public:
    Level();
    ~Level();
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

    // --- tiles (level.cpp) ---
    void resize(int width, int height);  // new zeroed terrain, flags and moisture
    bool in_bounds(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    TerrainType terrain_at(int x, int y) const { return in_bounds(x, y) ? terrain.get(x, y) : TERRAIN_EDGE; }
    int moisture_at(int x, int y) const { return in_bounds(x, y) ? moisture.get(x, y) : 0; }
    bool is_walkable(int x, int y) const;
    bool is_transparent(int x, int y) const;
    bool is_visible(int x, int y) const { return in_bounds(x, y) && (tile_flags.get(x, y) & TILE_VISIBLE); }
    bool is_known(int x, int y) const { return in_bounds(x, y) && (tile_flags.get(x, y) & TILE_KNOWN); }
    void set_terrain(int x, int y, TerrainType type);
    void set_tile_flag(int x, int y, int mask, bool on);
    void set_flag_everywhere(int mask, bool on);
    // The next field of view clears TILE_VISIBLE on every tile, not only within
    // the square the last one reached: for whoever replaces tile_flags or sets
    // the flag other than through the two calls above (which call it themselves).
    void forget_visible_tiles();
    void invalidate_caches();

    Item* item_at(int x, int y);
    void items_at(int x, int y, GrowList<Item*>& out);
    Creature* creature_at(int x, int y);
    int creatures_at(int x, int y, GrowList<Creature*>& out) const;
    void add_item(Item* item);
    void remove_item(Item* item);
    // The same without the search: `previous` is the item just before `item` in
    // the list, null when `item` is the first.
    void remove_item_after(Item* previous, Item* item);
    // Moves an item of the level's list to another tile.
    void move_item(Item* item, int x, int y);
    void add_creature(Creature* creature);
    void remove_creature(Creature* creature);
    int count_creatures() const;
    Creature* find_creature(int type) const;

    TextBuffer describe_tile(int x, int y) const;
    bool random_tile_of(TerrainType type, int* x, int* y, bool skip_occupied);
    bool random_walkable_tile(int* x, int* y, bool avoid_creatures);
    bool find_symbol(char ch, int* x, int* y);
    void creatures_act();
    void set_map_name(const char* name);

    Level* get_next_level() const { return next_level; }
    Level* get_prev_level() const { return prev_level; }
    void set_next_level(Level* level) { next_level = level; }
    void set_prev_level(Level* level) { prev_level = level; }

    // --- walking maps (walk_search.cpp) and their cache (walk_map_cache.cpp) ---
    IntGrid walk_map_from(int x, int y) const;
    int walk_distance(int x1, int y1, int x2, int y2);
    IntGrid cached_walk_map(int x, int y);

    // --- danger and safe regions (danger_map.cpp), mountains (mountain_map.cpp) ---
    IntGrid danger_map();
    int danger_distance(int x, int y);
    IntGrid mountain_distance_map() const;
    int mountain_distance(int x, int y);
    IntGrid safe_regions(int threshold);
    bool same_safe_region(int x1, int y1, int x2, int y2, int threshold);
    void mark_start_region_known(int x, int y);

    // --- point choices (point_choice.cpp) ---
    Point farthest_tile(int x, int y);
    Point farthest_from_all(const PointList& points);
    Point nearest_clear_tile(int x, int y, int min_mountain);
    // The generator's spread points: n times the farthest_from_all (list) tile
    // appended to the emptied list, then nearest_clear_tile (p, min_mountain) on
    // every point p of the list, with the same answers and the same random
    // draws, computed without going through the caches of walking maps and
    // regions. `shown`, if not null, is called after each spread point; when it
    // answers false the spread stops there and the list is left empty.
    void spread_clear_points(PointList& list, int n, int min_mountain, bool (*shown)());

    // --- sight (field_of_view.cpp) ---
    bool line_of_sight(int x1, int y1, int x2, int y2) const;
    bool can_see(int vx, int vy, int tx, int ty) const;
    void compute_view(int x, int y);
    Creature* first_creature_along(int x, int y, int range, int dx, int dy);

    // --- the map view on the screen (map_view.cpp) ---
    void animate_missile(int x, int y, int range, int dx, int dy, char symbol, int colour);
    void animate_blast(Creature* attacker, int x, int y, int radius, const Distribution& damage, char symbol,
                       int colour);
    void set_view(int screen_x, int screen_y, int width, int height, int centre_x, int centre_y);
    void draw_map_view();
    void fade_view_out();
    void look_report(int x, int y);

    // --- the whole level at a glance (overview.cpp sums it up, map_view.cpp draws it) ---
    // Sums the level up into a screen rectangle, one cell per block of tiles
    // (overview_grid), without touching the map view's framing.
    void draw_overview(int screen_x, int screen_y, int cells_wide, int cells_high) const;

    // --- environment (environment.cpp) ---
    bool update_environment(bool force);
    // Tells the environment update that `delta` items arrived at (x, y) or left it.
    void note_item_moved(int x, int y, int delta);
    IntGrid water_body_mask();
    void burn_and_drown(bool force);
    int score() const;

    // --- map sources (src/mapio) ---
    void load_map_file(const char* path);
    // The same reader over an open text stream (the stream is not closed).
    void load_map_stream(std::FILE* stream);
    // The same reading without the fatal end: false, with the level left as it was,
    // when the stream holds no usable frame (none at all, or one too large to play).
    bool read_map_stream(std::FILE* stream);
    void apply_symbol(int x, int y, const Legend& legend, char symbol);
    // The text of a map file that reads back as this level. Empty, with the
    // reason in `refusal`, when a map file cannot hold every creature and rock.
    TextBuffer write_map_text(const char** refusal = nullptr);
    // 0 when the key of the tile cannot be given a symbol.
    char legend_symbol_for(int x, int y, Legend& legend);
    void generate_random(int size_index, int rivers, int fires);
    // The same from a dictionary already read.
    void generate_random_with(const PieceDict& dict, int size_index, int rivers, int fires);

    // --- saved game (src/persist) ---
    bool save(std::FILE* stream) const;
    bool load(std::FILE* stream);

    // Fields, in the declared order of the level record.
    int32_t width = 0;
    int32_t height = 0;
    int32_t view_screen_x = 1;
    int32_t view_screen_y = 1;
    int32_t view_width = 35;
    int32_t view_height = 25;
    int32_t view_left = 0;
    int32_t view_top = 0;
    IntGrid terrain;
    IntGrid tile_flags;
    IntGrid moisture;
    IntGrid safe_region_cache;
    int32_t safe_region_threshold = -1;
    IntGrid danger_cache;
    bool danger_cache_valid = false;
    IntGrid mountain_cache;
    bool mountain_cache_valid = false;
    GrowList<IntGrid> walk_maps;
    PointList walk_map_sources;
    WalkableTiles walkable_tiles;
    Creature* creatures = nullptr;
    Creature* turn_cursor = nullptr;
    Item* items = nullptr;
    uint32_t piece_count = 0;
    int32_t piece_total = 0;
    bool had_creature[CREATURE_TYPE_COUNT] = {};
    TextBuffer map_name;
    TextBuffer intro_text;
    TextBuffer map_text;
    Level* next_level = nullptr;
    Level* prev_level = nullptr;

    // Storage the level's computations reuse (world/level_scratch.h), made on
    // first use.
    LevelScratch& scratch() const { return scratch_ ? *scratch_ : made_scratch(); }

private:
    LevelScratch& made_scratch() const;
    mutable std::unique_ptr<LevelScratch> scratch_;
};

// The blocks of tiles an overview shows in its cells: the smallest blocks that
// fit the level into cells_wide x cells_high, one tile each when it fits.
struct OverviewGrid {
    int block_width;
    int block_height;
    int columns;
    int rows;
};
OverviewGrid overview_grid(int level_width, int level_height, int cells_wide, int cells_high);

// Disjoint-set find over a labelling grid (packed y * 65536 + x parents, -1 = not a member).
int uf_find(IntGrid& grid, int x, int y);

struct Dir {
    int dx;
    int dy;
};
extern const Dir DIR8[8];
extern const Dir DIR4[4];
inline Dir dir8(int i) {
    return DIR8[((i % 8) + 8) % 8];
}
inline Dir dir4(int i) {
    return DIR4[((i % 4) + 4) % 4];
}
