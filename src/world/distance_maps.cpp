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
    IntGrid map(width, height);
    map.fill(-1);
    if (!in_bounds(x, y)) return map;
    int32_t* cells = map.writable();
    const int32_t* ter = terrain.data();
    std::vector<int32_t> queue;
    queue.reserve(static_cast<size_t>(width) * height);
    cells[y * width + x] = 0;
    queue.push_back(y * width + x);
    for (size_t front = 0; front < queue.size(); ++front) {
        int32_t t = queue[front];
        int tx = t % width;
        int ty = t / width;
        int32_t next = cells[t] + 1;
        for (const Dir& d : DIR8) {
            int nx = tx + d.dx;
            int ny = ty + d.dy;
            if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
            int32_t n = ny * width + nx;
            if (cells[n] >= 0 || !(terrain_flags(ter[n]) & TF_WALKABLE)) continue;
            cells[n] = next;
            queue.push_back(n);
        }
    }
    return map;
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
    IntGrid map(width, height);
    map.fill(-1);
    const int n_tiles = width * height;
    if (n_tiles <= 0) return map;
    int32_t* cells = map.writable();
    const int32_t* ter = terrain.data();
    // Whether a tile holds an item: 1 yes, 0 no, -1 not looked up yet.
    std::vector<int8_t> has_item(static_cast<size_t>(n_tiles), -1);
    std::vector<int32_t> queue;
    queue.reserve(static_cast<size_t>(n_tiles));

    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int32_t i = y * width + x;
            if (terrain_flags(ter[i]) & TF_DANGER) {
                cells[i] = 0;
                queue.push_back(i);
                continue;
            }
            has_item[i] = item_at(x, y) != nullptr;
            if (!has_item[i]) continue;
            for (const Dir& d : DIR4) {
                if (terrain_flags(terrain_at(x + d.dx, y + d.dy)) & TF_DANGER) {
                    cells[i] = 1;
                    break;
                }
            }
        }
    }

    auto is_open = [&](int x, int y) {
        int32_t i = y * width + x;
        if (!terrain_is_open(ter[i])) return false;
        if (has_item[i] < 0) has_item[i] = item_at(x, y) != nullptr;
        return has_item[i] == 0;
    };

    for (size_t front = 0; front < queue.size(); ++front) {
        int32_t t = queue[front];
        int tx = t % width;
        int ty = t / width;
        int32_t next = cells[t] + 1;
        for (const Dir& d : DIR8) {
            int nx = tx + d.dx;
            int ny = ty + d.dy;
            if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
            int32_t n = ny * width + nx;
            if (cells[n] != -1 || !is_open(nx, ny)) continue;
            // Nothing seeps diagonally between two closed tiles.
            if (d.dx != 0 && d.dy != 0 && !is_open(tx + d.dx, ty) && !is_open(tx, ty + d.dy)) continue;
            cells[n] = next;
            queue.push_back(n);
        }
    }
    return map;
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
    IntGrid map(width, height);
    map.fill(-1);
    const int n_tiles = width * height;
    if (n_tiles <= 0) return map;
    int32_t* cells = map.writable();
    const int32_t* ter = terrain.data();
    std::vector<int32_t> queue;
    queue.reserve(static_cast<size_t>(n_tiles));
    for (int32_t i = 0; i < n_tiles; ++i) {
        if (ter[i] == TERRAIN_MOUNTAIN || ter[i] == TERRAIN_ICY_MOUNTAIN) {
            cells[i] = 0;
            queue.push_back(i);
        }
    }
    for (size_t front = 0; front < queue.size(); ++front) {
        int32_t t = queue[front];
        int tx = t % width;
        int ty = t / width;
        int32_t next = cells[t] + 1;
        for (const Dir& d : DIR8) {
            int nx = tx + d.dx;
            int ny = ty + d.dy;
            if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
            int32_t n = ny * width + nx;
            if (cells[n] != -1) continue;
            cells[n] = next;
            queue.push_back(n);
        }
    }
    return map;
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
    if (threshold != safe_region_threshold) {
        safe_region_cache = safe_regions(threshold);
        safe_region_threshold = threshold;
    }
    int r1 = uf_find(safe_region_cache, x1, y1);
    int r2 = uf_find(safe_region_cache, x2, y2);
    return r1 != -1 && r1 == r2;
}

void Level::mark_start_region_known(int x, int y) {
    for (int ty = 0; ty < height; ++ty) {
        for (int tx = 0; tx < width; ++tx) {
            bool near_region = same_safe_region(x, y, tx, ty, 0);
            for (int i = 0; i < 8 && !near_region; ++i)
                near_region = same_safe_region(x, y, tx + DIR8[i].dx, ty + DIR8[i].dy, 0);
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
