/*
 * Makes test levels from seeds and works out distance maps, regions and tile choices by plain
 * exhaustive scans. The maps are flat row-major vectors filled breadth first, with -1 for tiles
 * not reached, and the region functions give each tile the index of its region's first tile. The
 * choosers at the end ask the level itself for walking distances and regions. They draw a random
 * number for each tie, so scan order and number of draws are part of their result.
 */
#include "plain_maps.h"

#include <deque>
#include <random>
#include <string>

#include "base/random.h"
#include "creature/creature.h"
#include "mapio/piece_dict.h"
#include "test_support.h"
#include "world/item.h"

namespace {

int index_of(const Level& level, int x, int y) {
    return y * level.width + x;
}

bool has_flag(const Level& level, int x, int y, uint32_t flag) {
    return terrain_def(level.terrain_at(x, y)).flags & flag;
}

bool holds_item(const Level& level, int x, int y) {
    for (const Item* item = level.items; item; item = item->next)
        if (item->x == x && item->y == y) return true;
    return false;
}

// Water, or land that floods, with no item on it. Only the first step of the
// danger map looks items up with item_at, dropping stale hints as it goes.
bool is_open(Level& level, int x, int y) {
    if (!level.in_bounds(x, y)) return false;
    int t = level.terrain_at(x, y);
    return (t == TERRAIN_WATER || terrain_def(t).floods_into != 0) && !holds_item(level, x, y);
}

// A labelling root, following parents and compressing the path on the way back.
int32_t spec_find(IntGrid& grid, int x, int y) {
    // A label packs a tile as y * 65536 + x, so (3, 2) is 131075, with x in the low 16 bits and y
    // above them. -1 marks a tile in no region, and a label equal to its own tile's is a root.
    int32_t cell = grid.get(x, y);
    if (cell == -1 || cell == y * 65536 + x) return cell;
    int32_t root = spec_find(grid, cell & 0xFFFF, cell >> 16);
    if (root != cell) grid.at(x, y) = root;
    return root;
}

// Picks evenly among the best scores without storing them: the k-th tile with the same score
// replaces the choice with chance 1 in k. For 3, 5, 5, 4 under greatest, the first 5 resets the
// count and the second wins half the time. A score equal to the starting best also counts as a
// tie.
struct Ties {
    int best;
    Point choice;
    int ties = 0;
    void greatest(int score, int x, int y) {
        if (score > best) {
            best = score;
            ties = 0;
        }
        if (score == best && rand_int(++ties) == 0) choice = Point{x, y};
    }
    void smallest(int score, int x, int y) {
        if (score < best) {
            best = score;
            ties = 0;
        }
        if (score == best && rand_int(++ties) == 0) choice = Point{x, y};
    }
};

}  // namespace

LevelPtr seeded_level(uint32_t seed, int width, int height) {
    std::mt19937 gen(seed);
    // Gives 0 to n - 1, so n must be at least 1. This is why the counts below add 1 or 2 to
    // quotients that can be 0.
    auto below = [&gen](int n) { return static_cast<int>(gen() % static_cast<uint32_t>(n)); };
    LevelPtr level(new Level());
    level->resize(width, height);
    // Open country, thinned or crowded by the seed.
    const int soup[] = {TERRAIN_GRASS, TERRAIN_GRASS,       TERRAIN_GRASS,        TERRAIN_FOREST,
                        TERRAIN_FIELD, TERRAIN_PATH,        TERRAIN_MUD,          TERRAIN_WATER,
                        TERRAIN_WALL,  TERRAIN_MOUNTAIN,    TERRAIN_BRIDGE,       TERRAIN_FLOOR,
                        TERRAIN_DOOR,  TERRAIN_BURNT_GRASS, TERRAIN_ICY_MOUNTAIN, TERRAIN_SNOW};
    const int soup_size = static_cast<int>(sizeof soup / sizeof soup[0]);
    // The soup holds grass in 3 of its 16 entries, so a clutter of 32 leaves about 26 tiles in 100
    // that are something else.
    int clutter = 1 + below(40);  // percent of tiles that are not grass
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            level->terrain.at(x, y) = below(100) < clutter ? soup[below(soup_size)] : TERRAIN_GRASS;
    // Walls and rivers as lines, so that regions and corners are made.
    int lines = below(2 + (width + height) / 4);
    for (int i = 0; i < lines; ++i) {
        int kind = below(3);
        int t = kind == 0 ? TERRAIN_WALL : kind == 1 ? TERRAIN_WATER : TERRAIN_MOUNTAIN;
        int x = below(width);
        int y = below(height);
        int dx = below(3) - 1;
        int dy = below(3) - 1;
        int length = 1 + below(width + height);
        for (int step = 0; step < length && level->in_bounds(x, y); ++step) {
            level->terrain.at(x, y) = t;
            x += dx;
            y += dy;
            if (below(4) == 0) x += below(3) - 1;
        }
    }
    int fires = below(4);
    for (int i = 0; i < fires; ++i)
        level->terrain.at(below(width), below(height)) = below(2) ? TERRAIN_BRUSH_FIRE : TERRAIN_FOREST_FIRE;
    // Terrain was written straight into the grid, so anything the level has cached from it must be
    // dropped before it is asked for distances.
    level->invalidate_caches();
    // Rocks, some in stacks, and hints left behind by items that have gone.
    int rocks = below(1 + width * height / 8);
    for (int i = 0; i < rocks; ++i) {
        Item* item = item_new(ITEM_BOULDER + below(3));
        item->x = below(width);
        item->y = below(height);
        level->add_item(item);
    }
    int stale = below(1 + width * height / 10);
    for (int i = 0; i < stale; ++i) level->set_tile_flag(below(width), below(height), TILE_MAY_HAVE_ITEM, true);
    return level;
}

LevelPtr seeded_random_map(uint32_t seed, int size_index, int rivers, int fires) {
    PieceDict dict;
    dict.load_file(fixture_path("determinism/piecelist.dict").c_str());
    g_father = nullptr;
    rand_seed(seed);
    LevelPtr level(new Level());
    level->generate_random_with(dict, size_index, rivers, fires);
    // The global must not point into a level that the caller will free.
    g_father = nullptr;
    return level;
}

// A diagonal step costs the same as a straight one: over open ground (3, 2) is 3 from (0, 0). The
// start gets 0 even if it is not walkable, and a start off the map leaves every tile at -1.
std::vector<int> plain_walk_map(Level& level, int x, int y) {
    std::vector<int> map(static_cast<size_t>(level.width) * level.height, -1);
    if (!level.in_bounds(x, y)) return map;
    std::deque<Point> queue;
    map[index_of(level, x, y)] = 0;
    queue.push_back(Point{x, y});
    while (!queue.empty()) {
        Point t = queue.front();
        queue.pop_front();
        for (int k = 0; k < 8; ++k) {
            int nx = t.x + dir8(k).dx;
            int ny = t.y + dir8(k).dy;
            if (!level.in_bounds(nx, ny) || !has_flag(level, nx, ny, TF_WALKABLE)) continue;
            if (map[index_of(level, nx, ny)] >= 0) continue;
            map[index_of(level, nx, ny)] = map[index_of(level, t.x, t.y)] + 1;
            queue.push_back(Point{nx, ny});
        }
    }
    return map;
}

std::vector<int> plain_danger_map(Level& level) {
    std::vector<int> map(static_cast<size_t>(level.width) * level.height, -1);
    std::deque<Point> queue;
    for (int y = 0; y < level.height; ++y) {
        for (int x = 0; x < level.width; ++x) {
            if (has_flag(level, x, y, TF_DANGER)) {
                map[index_of(level, x, y)] = 0;
                queue.push_back(Point{x, y});
            } else if (level.item_at(x, y)) {
                // An item closes its tile, but danger straight beside it is still 1 away. The tile
                // is not queued, so nothing spreads on from it.
                for (int k = 0; k < 4; ++k)
                    if (has_flag(level, x + dir4(k).dx, y + dir4(k).dy, TF_DANGER)) map[index_of(level, x, y)] = 1;
            }
        }
    }
    while (!queue.empty()) {
        Point t = queue.front();
        queue.pop_front();
        for (int k = 0; k < 8; ++k) {
            Dir d = dir8(k);
            int nx = t.x + d.dx;
            int ny = t.y + d.dy;
            if (!level.in_bounds(nx, ny) || map[index_of(level, nx, ny)] != -1 || !is_open(level, nx, ny)) continue;
            // A diagonal step needs one of the two tiles it passes between to be open: (2, 2) to
            // (3, 3) needs (3, 2) or (2, 3).
            if (d.dx != 0 && d.dy != 0 && !is_open(level, t.x + d.dx, t.y) && !is_open(level, t.x, t.y + d.dy))
                continue;
            map[index_of(level, nx, ny)] = map[index_of(level, t.x, t.y)] + 1;
            queue.push_back(Point{nx, ny});
        }
    }
    return map;
}

// Nothing blocks the spread here, so a tile's value is the larger of its x and y offsets from the
// nearest mountain: with one at (1, 1), tile (4, 3) gets 3. Without mountains the whole map is -1.
std::vector<int> plain_mountain_map(Level& level) {
    std::vector<int> map(static_cast<size_t>(level.width) * level.height, -1);
    std::deque<Point> queue;
    for (int y = 0; y < level.height; ++y) {
        for (int x = 0; x < level.width; ++x) {
            if (terrain_is_mountain(level.terrain_at(x, y))) {
                map[index_of(level, x, y)] = 0;
                queue.push_back(Point{x, y});
            }
        }
    }
    while (!queue.empty()) {
        Point t = queue.front();
        queue.pop_front();
        for (int k = 0; k < 8; ++k) {
            int nx = t.x + dir8(k).dx;
            int ny = t.y + dir8(k).dy;
            if (!level.in_bounds(nx, ny) || map[index_of(level, nx, ny)] != -1) continue;
            map[index_of(level, nx, ny)] = map[index_of(level, t.x, t.y)] + 1;
            queue.push_back(Point{nx, ny});
        }
    }
    return map;
}

std::vector<int> plain_safe_regions(Level& level, int threshold) {
    IntGrid labels(level.width, level.height);
    auto qualifies = [&](int x, int y) {
        return level.in_bounds(x, y) && has_flag(level, x, y, TF_WALKABLE) && level.danger_distance(x, y) >= threshold;
    };
    for (int y = 0; y < level.height; ++y)
        for (int x = 0; x < level.width; ++x) labels.at(x, y) = y * 65536 + x;
    for (int y = 0; y < level.height; ++y) {
        for (int x = 0; x < level.width; ++x) {
            // A tile that does not qualify keeps its own label until the scan gets here, but
            // nothing has joined it, since both ends of a union are tested.
            if (!qualifies(x, y)) {
                labels.at(x, y) = -1;
                continue;
            }
            for (int k = 0; k < 8; ++k) {
                int nx = x + dir8(k).dx;
                int ny = y + dir8(k).dy;
                if (!qualifies(nx, ny)) continue;
                int32_t first = spec_find(labels, x, y);
                int32_t second = spec_find(labels, nx, ny);
                if (first != second) labels.at(second & 0xFFFF, second >> 16) = first;
            }
        }
    }
    // Which tile ends up as root depends on the order of the unions, so regions are renamed after
    // their first tile in row order. In a level 5 wide, a region first met at (2, 1) is 7
    // throughout.
    std::vector<int> regions(static_cast<size_t>(level.width) * level.height, -1);
    std::vector<int> first_of_root;
    std::vector<int32_t> roots;
    for (int y = 0; y < level.height; ++y) {
        for (int x = 0; x < level.width; ++x) {
            int32_t root = spec_find(labels, x, y);
            if (root == -1) continue;
            int found = -1;
            for (size_t r = 0; r < roots.size(); ++r)
                if (roots[r] == root) found = first_of_root[r];
            if (found < 0) {
                roots.push_back(root);
                first_of_root.push_back(index_of(level, x, y));
                found = index_of(level, x, y);
            }
            regions[index_of(level, x, y)] = found;
        }
    }
    return regions;
}

// Uses the same naming as plain_safe_regions, so equal regions compare equal even with different
// roots. The grid is taken by value, so that following labels with uf_find cannot alter the
// caller's.
std::vector<int> regions_of_labels(IntGrid labels) {
    const int width = labels.width();
    const int height = labels.height();
    std::vector<int> regions(static_cast<size_t>(width) * height, -1);
    std::vector<int32_t> roots;
    std::vector<int> first_of_root;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int32_t root = uf_find(labels, x, y);
            if (root == -1) continue;
            int found = -1;
            for (size_t r = 0; r < roots.size(); ++r)
                if (roots[r] == root) found = first_of_root[r];
            if (found < 0) {
                roots.push_back(root);
                first_of_root.push_back(y * width + x);
                found = y * width + x;
            }
            regions[static_cast<size_t>(y) * width + x] = found;
        }
    }
    return regions;
}

std::vector<int> cells_of(const IntGrid& grid) {
    const int32_t* cells = grid.data();
    return std::vector<int>(cells, cells + static_cast<size_t>(grid.width()) * grid.height());
}

// A map's start need not be walkable but its other tiles must be, so with one unwalkable end the
// answer depends on whose map is found first. The search order and the swap to the front are
// therefore part of the result. Maps stay as they were built, so one cache serves one level with
// unchanged terrain.
int PlainWalkCache::walk_distance(Level& level, int x1, int y1, int x2, int y2) {
    if (!level.in_bounds(x1, y1) || !level.in_bounds(x2, y2)) return -1;
    for (size_t i = 0; i < sources.size(); ++i) {
        if (sources[i].x == x2 && sources[i].y == y2) return maps[i][index_of(level, x1, y1)];
        if (sources[i].x == x1 && sources[i].y == y1) {
            std::swap(sources[0], sources[i]);
            std::swap(maps[0], maps[i]);
            return maps[0][index_of(level, x2, y2)];
        }
    }
    sources.push_back(Point{x1, y1});
    maps.push_back(plain_walk_map(level, x1, y1));
    return maps.back()[index_of(level, x2, y2)];
}

// A hit does not move to the front here, unlike in walk_distance, and a start off the map is
// stored too, as a map of -1 throughout.
std::vector<int> PlainWalkCache::cached_walk_map(Level& level, int x, int y) {
    for (size_t i = 0; i < sources.size(); ++i)
        if (sources[i].x == x && sources[i].y == y) return maps[i];
    sources.push_back(Point{x, y});
    maps.push_back(plain_walk_map(level, x, y));
    return maps.back();
}

Point plain_farthest_tile(Level& level, int x, int y) {
    Ties pick{-1, Point{0, 0}};
    for (int ty = 0; ty < level.height; ++ty)
        for (int tx = 0; tx < level.width; ++tx)
            if (level.same_safe_region(x, y, tx, ty, 0)) pick.greatest(level.walk_distance(x, y, tx, ty), tx, ty);
    return pick.choice;
}

Point plain_farthest_from_all(Level& level, const PointList& points) {
    if (points.size() == 0) {
        int sx = 0;
        int sy = 0;
        level.random_walkable_tile(&sx, &sy, false);
        return plain_farthest_tile(level, sx, sy);
    }
    std::vector<IntGrid> maps;
    for (int i = 0; i < points.size(); ++i) maps.push_back(level.cached_walk_map(points.at(i).x, points.at(i).y));
    Ties pick{-1, Point{0, 0}};
    for (int ty = 0; ty < level.height; ++ty) {
        for (int tx = 0; tx < level.width; ++tx) {
            // A tile counts by its nearest point, and the greatest such distance wins: 6 and 7
            // beat 4 and 9. A tile that some point cannot reach is left out.
            int nearest = NO_DANGER_DISTANCE;
            bool reached = true;
            for (const IntGrid& map : maps) {
                if (map.get(tx, ty) == -1) reached = false;
                if (map.get(tx, ty) < nearest) nearest = map.get(tx, ty);
            }
            if (reached) pick.greatest(nearest, tx, ty);
        }
    }
    return pick.choice;
}

Point plain_nearest_clear_tile(Level& level, int x, int y, int min_mountain) {
    // The start tile is the fallback when no tile qualifies.
    Ties pick{NO_DANGER_DISTANCE, Point{x, y}};
    for (int ty = 0; ty < level.height; ++ty)
        for (int tx = 0; tx < level.width; ++tx)
            if (level.same_safe_region(x, y, tx, ty, 0) && level.mountain_distance(tx, ty) >= min_mountain)
                pick.smallest(level.walk_distance(x, y, tx, ty), tx, ty);
    return pick.choice;
}

void plain_mark_start_region_known(Level& level, int x, int y) {
    for (int ty = 0; ty < level.height; ++ty) {
        for (int tx = 0; tx < level.width; ++tx) {
            // Tiles touching the region count as well, so the ground bordering it becomes known.
            // Neighbours off the map are passed on unchecked, so same_safe_region must answer for
            // those.
            bool seen = level.same_safe_region(x, y, tx, ty, 0);
            for (int k = 0; k < 8 && !seen; ++k)
                seen = level.same_safe_region(x, y, tx + dir8(k).dx, ty + dir8(k).dy, 0);
            if (seen) level.set_tile_flag(tx, ty, TILE_KNOWN, true);
        }
    }
}

// Each point is chosen against all those before it, the first against a random walkable tile. The
// list grows to n even if that repeats points.
void plain_spread_points(Level& level, PointList& list, int n) {
    list.clear();
    while (list.size() < n) list.append(plain_farthest_from_all(level, list));
}
