#include <cstdint>
#include <vector>

#include "base/random.h"
#include "world/item.h"
#include "world/level.h"

namespace {

constexpr int FAR_AWAY = 1000;

uint32_t terrain_flags(int32_t type) {
    return type >= 0 && type < TERRAIN_COUNT ? TERRAIN_TABLE[type].flags : 0;
}

// Water and every terrain that water turns into something else: the land floods and fires act on.
bool terrain_is_open(int32_t type) {
    return type == TERRAIN_WATER || (type >= 0 && type < TERRAIN_COUNT && TERRAIN_TABLE[type].floods_into != 0);
}

int32_t pack(int x, int y) { return y * 65536 + x; }

constexpr int32_t UNVISITED = -1;
constexpr int32_t CLOSED = -2;

// A breadth-first search on a copy of the map framed by one closed tile on every side,
// so that the neighbour loop needs no bounds tests.
struct PaddedSearch {
    int width;
    int height;
    int padded_width;
    std::vector<int32_t> cells;  // distance, UNVISITED or CLOSED
    std::vector<int32_t> queue;

    PaddedSearch(int w, int h)
        : width(w > 0 && h > 0 ? w : 0),
          height(w > 0 && h > 0 ? h : 0),
          padded_width(width + 2),
          cells(static_cast<size_t>(padded_width) * (height + 2), CLOSED) {
        queue.reserve(static_cast<size_t>(width) * height);
    }
    bool empty() const { return width == 0; }
    int32_t index(int x, int y) const { return (y + 1) * padded_width + x + 1; }
    void add_source(int32_t i) {
        cells[i] = 0;
        queue.push_back(i);
    }
    void spread() {
        const int32_t offsets[8] = {
            DIR8[0].dy * padded_width + DIR8[0].dx, DIR8[1].dy * padded_width + DIR8[1].dx,
            DIR8[2].dy * padded_width + DIR8[2].dx, DIR8[3].dy * padded_width + DIR8[3].dx,
            DIR8[4].dy * padded_width + DIR8[4].dx, DIR8[5].dy * padded_width + DIR8[5].dx,
            DIR8[6].dy * padded_width + DIR8[6].dx, DIR8[7].dy * padded_width + DIR8[7].dx,
        };
        int32_t* c = cells.data();
        for (size_t front = 0; front < queue.size(); ++front) {
            int32_t t = queue[front];
            int32_t next = c[t] + 1;
            for (int32_t offset : offsets) {
                int32_t n = t + offset;
                if (c[n] != UNVISITED) continue;
                c[n] = next;
                queue.push_back(n);
            }
        }
    }
    // The level-sized map: every tile not reached holds -1.
    IntGrid result() const {
        IntGrid map(width, height);
        if (empty()) return map;
        int32_t* out = map.writable();
        for (int y = 0; y < height; ++y) {
            const int32_t* row = cells.data() + index(0, y);
            for (int x = 0; x < width; ++x) out[y * width + x] = row[x] < 0 ? -1 : row[x];
        }
        return map;
    }
};

// One walk over the item list instead of a list search per tile.
std::vector<uint8_t> tiles_holding_items(const Level& level) {
    std::vector<uint8_t> holds(static_cast<size_t>(level.width) * level.height, 0);
    for (const Item* item = level.items; item; item = item->next)
        if (level.in_bounds(item->x, item->y)) holds[item->y * level.width + item->x] = 1;
    return holds;
}

// Keeps one of the tiles tied at the best score, each with equal chance.
struct TieBreaker {
    int best;
    Point choice;
    int ties = 0;

    void offer_greatest(int score, int x, int y) {
        if (score > best) {
            best = score;
            ties = 0;
        }
        if (score == best && rand_int(++ties) == 0) choice = Point{x, y};
    }
    void offer_smallest(int score, int x, int y) {
        if (score < best) {
            best = score;
            ties = 0;
        }
        if (score == best && rand_int(++ties) == 0) choice = Point{x, y};
    }
};

}  // namespace

int uf_find(IntGrid& grid, int x, int y) {
    const int width = grid.width();
    int32_t* cells = grid.writable();
    int32_t root = cells[y * width + x];
    if (root == -1) return -1;
    for (;;) {
        int32_t parent = cells[(root >> 16) * width + (root & 0xFFFF)];
        if (parent == root || parent == -1) break;
        root = parent;
    }
    // Path compression: every cell on the way now names the root.
    int32_t at = pack(x, y);
    while (at != root) {
        int32_t& cell = cells[(at >> 16) * width + (at & 0xFFFF)];
        int32_t parent = cell;
        cell = root;
        at = parent;
    }
    return root;
}

IntGrid Level::walk_map_from(int x, int y) const {
    PaddedSearch search(width, height);
    if (search.empty() || !in_bounds(x, y)) return search.result();
    const int32_t* ter = terrain.data();
    for (int ty = 0; ty < height; ++ty)
        for (int tx = 0; tx < width; ++tx)
            if (terrain_flags(ter[ty * width + tx]) & TF_WALKABLE) search.cells[search.index(tx, ty)] = UNVISITED;
    search.add_source(search.index(x, y));
    search.spread();
    return search.result();
}

int Level::walk_distance(int x1, int y1, int x2, int y2) {
    if (!in_bounds(x1, y1) || !in_bounds(x2, y2)) return -1;
    for (int i = 0; i < walk_map_sources.size(); ++i) {
        const Point& source = walk_map_sources.ref(i);
        if (source.x == x2 && source.y == y2) return walk_maps.ref(i).get(x1, y1);
        if (source.x == x1 && source.y == y1) {
            // The source asked for most recently moves to the front, where the next search starts.
            walk_map_sources.swap(0, i);
            walk_maps.swap(0, i);
            return walk_maps.ref(0).get(x2, y2);
        }
    }
    IntGrid map = walk_map_from(x1, y1);
    walk_map_sources.append(Point{x1, y1});
    walk_maps.append(map);
    return map.get(x2, y2);
}

IntGrid Level::cached_walk_map(int x, int y) {
    for (int i = 0; i < walk_map_sources.size(); ++i) {
        const Point& source = walk_map_sources.ref(i);
        if (source.x == x && source.y == y) return walk_maps.ref(i);
    }
    IntGrid map = walk_map_from(x, y);
    walk_map_sources.append(Point{x, y});
    walk_maps.append(map);
    return map;
}

IntGrid Level::danger_map() {
    PaddedSearch search(width, height);
    if (search.empty()) return search.result();
    const int32_t* ter = terrain.data();
    std::vector<uint8_t> holds_item = tiles_holding_items(*this);
    // Open tiles on the padded grid; the border stays closed.
    std::vector<uint8_t> open(search.cells.size(), 0);

    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int32_t i = y * width + x;
            int32_t p = search.index(x, y);
            bool item_here = holds_item[i];
            open[p] = terrain_is_open(ter[i]) && !item_here;
            if (terrain_flags(ter[i]) & TF_DANGER) {
                search.add_source(p);
                continue;
            }
            // Looking for an item here drops a stale hint, as item_at does.
            if (!item_here) set_tile_flag(x, y, TILE_MAY_HAVE_ITEM, false);
            if (item_here) {
                for (const Dir& d : DIR4) {
                    if (terrain_flags(terrain_at(x + d.dx, y + d.dy)) & TF_DANGER) {
                        search.cells[p] = 1;
                        break;
                    }
                }
                continue;
            }
            if (open[p]) search.cells[p] = UNVISITED;
        }
    }

    const int pw = search.padded_width;
    for (size_t front = 0; front < search.queue.size(); ++front) {
        int32_t t = search.queue[front];
        int32_t next = search.cells[t] + 1;
        for (const Dir& d : DIR8) {
            int32_t n = t + d.dy * pw + d.dx;
            if (search.cells[n] != UNVISITED) continue;
            // Nothing seeps diagonally between two closed tiles.
            if (d.dx != 0 && d.dy != 0 && !open[t + d.dx] && !open[t + d.dy * pw]) continue;
            search.cells[n] = next;
            search.queue.push_back(n);
        }
    }
    return search.result();
}

int Level::danger_distance(int x, int y) {
    if (!in_bounds(x, y)) return FAR_AWAY;
    if (!danger_cache_valid) {
        danger_cache = danger_map();
        danger_cache_valid = true;
    }
    int d = danger_cache.get(x, y);
    return d == -1 ? FAR_AWAY : d;
}

IntGrid Level::mountain_distance_map() const {
    PaddedSearch search(width, height);
    if (search.empty()) return search.result();
    const int32_t* ter = terrain.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) search.cells[search.index(x, y)] = UNVISITED;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int32_t type = ter[y * width + x];
            if (type == TERRAIN_MOUNTAIN || type == TERRAIN_ICY_MOUNTAIN) search.add_source(search.index(x, y));
        }
    }
    search.spread();
    return search.result();
}

int Level::mountain_distance(int x, int y) {
    if (!in_bounds(x, y)) return -1;
    if (!mountain_cache_valid) {
        mountain_cache = mountain_distance_map();
        mountain_cache_valid = true;
    }
    return mountain_cache.get(x, y);
}

IntGrid Level::safe_regions(int threshold) {
    IntGrid labels(width, height);
    const int n_tiles = width * height;
    if (n_tiles <= 0) return labels;
    std::vector<uint8_t> qualifies(static_cast<size_t>(n_tiles));
    const int32_t* ter = terrain.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int32_t i = y * width + x;
            qualifies[i] = (terrain_flags(ter[i]) & TF_WALKABLE) && danger_distance(x, y) >= threshold;
        }
    int32_t* cells = labels.writable();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) cells[y * width + x] = pack(x, y);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!qualifies[y * width + x]) {
                labels.writable()[y * width + x] = -1;
                continue;
            }
            for (const Dir& d : DIR8) {
                int nx = x + d.dx;
                int ny = y + d.dy;
                if (nx < 0 || ny < 0 || nx >= width || ny >= height || !qualifies[ny * width + nx]) continue;
                int32_t root = uf_find(labels, x, y);
                int32_t other = uf_find(labels, nx, ny);
                if (root != other) labels.writable()[(other >> 16) * width + (other & 0xFFFF)] = root;
            }
        }
    }
    return labels;
}

bool Level::same_safe_region(int x1, int y1, int x2, int y2, int threshold) {
    if (!in_bounds(x1, y1) || !in_bounds(x2, y2)) return false;
    // A negative threshold would match the empty cache's marker, so it always rebuilds.
    if (threshold != safe_region_threshold || threshold < 0) {
        safe_region_cache = safe_regions(threshold);
        safe_region_threshold = threshold;
    }
    int r1 = uf_find(safe_region_cache, x1, y1);
    int r2 = uf_find(safe_region_cache, x2, y2);
    return r1 != -1 && r1 == r2;
}

void Level::mark_start_region_known(int x, int y) {
    // Same answers as asking same_safe_region for every tile and its neighbours, with the
    // start's root looked up once.
    if (!same_safe_region(x, y, x, y, 0)) return;
    int32_t root = uf_find(safe_region_cache, x, y);
    std::vector<uint8_t> in_region(static_cast<size_t>(width) * height);
    for (int ty = 0; ty < height; ++ty)
        for (int tx = 0; tx < width; ++tx) in_region[ty * width + tx] = uf_find(safe_region_cache, tx, ty) == root;
    for (int ty = 0; ty < height; ++ty) {
        for (int tx = 0; tx < width; ++tx) {
            bool near_region = in_region[ty * width + tx];
            for (int i = 0; i < 8 && !near_region; ++i) {
                int nx = tx + DIR8[i].dx;
                int ny = ty + DIR8[i].dy;
                near_region = in_bounds(nx, ny) && in_region[ny * width + nx];
            }
            if (near_region) set_tile_flag(tx, ty, TILE_KNOWN, true);
        }
    }
}

Point Level::farthest_tile(int x, int y) {
    TieBreaker pick{-1, Point{0, 0}};
    for (int ty = 0; ty < height; ++ty)
        for (int tx = 0; tx < width; ++tx)
            if (same_safe_region(x, y, tx, ty, 0)) pick.offer_greatest(walk_distance(x, y, tx, ty), tx, ty);
    return pick.choice;
}

Point Level::farthest_from_all(const PointList& points) {
    if (points.size() == 0) {
        int sx = 0;
        int sy = 0;
        random_walkable_tile(&sx, &sy, false);
        return farthest_tile(sx, sy);
    }
    std::vector<IntGrid> maps;
    for (int i = 0; i < points.size(); ++i) maps.push_back(cached_walk_map(points.at(i).x, points.at(i).y));
    std::vector<const int32_t*> cells;
    for (const IntGrid& map : maps) cells.push_back(map.data());

    TieBreaker pick{-1, Point{0, 0}};
    for (int ty = 0; ty < height; ++ty) {
        for (int tx = 0; tx < width; ++tx) {
            int32_t i = ty * width + tx;
            int nearest = FAR_AWAY;
            bool reached = true;
            for (const int32_t* map : cells) {
                if (map[i] == -1) {
                    reached = false;
                    break;
                }
                if (map[i] < nearest) nearest = map[i];
            }
            if (reached) pick.offer_greatest(nearest, tx, ty);
        }
    }
    return pick.choice;
}

Point Level::nearest_clear_tile(int x, int y, int min_mountain) {
    TieBreaker pick{FAR_AWAY, Point{x, y}};
    for (int ty = 0; ty < height; ++ty)
        for (int tx = 0; tx < width; ++tx)
            if (same_safe_region(x, y, tx, ty, 0) && mountain_distance(tx, ty) >= min_mountain)
                pick.offer_smallest(walk_distance(x, y, tx, ty), tx, ty);
    return pick.choice;
}
