#include "world/walk_map_cache.h"

#include <cstdlib>
#include <vector>

#include "world/level.h"
#include "world/terrain_bits.h"
#include "world/walk_search.h"

namespace {

// The cache keeps every source it was asked for, in the order the rules give
// it, but holds the maps of only so many of them: a tag chase asks for a map
// from a new square every turn, and a map of a 300x300 level takes 352 KiB. A
// map let go is built again when its source is asked for; it comes out the same.
constexpr int HELD_MAP_CELLS = 1 << 21;
constexpr int LIVE_SEARCHES = 8;

int held_map_limit(const Level& level) {
    int cells = level.width * level.height;
    int limit = cells > 0 ? HELD_MAP_CELLS / cells : 64;
    return limit < 4 ? 4 : limit > 64 ? 64 : limit;
}

bool same_point(const Point& a, const Point& b) {
    return a.x == b.x && a.y == b.y;
}

void drop_search(Level& level, const Point& source) {
    std::vector<UnfinishedWalkMap>& searches = level.unfinished_walk_maps;
    for (size_t i = 0; i < searches.size(); ++i) {
        if (same_point(searches[i].source, source)) {
            searches.erase(searches.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

UnfinishedWalkMap* search_of(Level& level, const Point& source) {
    for (UnfinishedWalkMap& search : level.unfinished_walk_maps)
        if (same_point(search.source, source)) return &search;
    return nullptr;
}

// Lets go of the map nearest the back (never entry `keep`) when the cache holds
// as many as it may: a map built and not asked for again, or one the front gave up.
void make_room(Level& level, int keep) {
    int held = 0;
    for (int i = 0; i < level.walk_maps.size(); ++i) held += !level.walk_maps.ref(i).empty();
    if (held < held_map_limit(level)) return;
    for (int i = level.walk_maps.size() - 1; i >= 0; --i) {
        if (i == keep || level.walk_maps.ref(i).empty()) continue;
        level.walk_maps.set(i, IntGrid());
        drop_search(level, level.walk_map_sources.ref(i));
        return;
    }
}

// Expands the search until tile `target` (a tile index) has its distance. The
// steps are taken without branches, as in spread_padded, and write the map as they go.
void go_on(Level& level, UnfinishedWalkMap& search, IntGrid& map, int target) {
    const int width = level.width;
    const int32_t pw = width + 2;
    int32_t* out = map.writable();
    int32_t* distance = search.distance.data();
    int front = search.front;
    int back = search.back;
    int32_t discard = 0;
    int32_t* queue = search.queue.data();
    while (front < back && out[target] == -1) {
        // Room for eight more pairs and the one written past the end.
        if (static_cast<size_t>(back) + 18 > search.queue.size()) {
            search.queue.resize(search.queue.size() * 2 + 18);
            queue = search.queue.data();
        }
        const int32_t p = queue[front];
        const int32_t t = queue[front + 1];
        front += 2;
        const int32_t next = distance[p] + 1;
        auto step = [&](int32_t dp, int32_t dt) {
            const int32_t old = distance[p + dp];
            const int enter = old == UNREACHED;
            distance[p + dp] = enter ? next : old;
            *(enter ? out + t + dt : &discard) = next;
            queue[back] = p + dp;
            queue[back + 1] = t + dt;
            back += 2 * enter;
        };
        step(1, 1);
        step(pw + 1, width + 1);
        step(pw, width);
        step(pw - 1, width - 1);
        step(-1, -1);
        step(-pw - 1, -width - 1);
        step(-pw, -width);
        step(-pw + 1, -width + 1);
    }
    search.front = front;
    search.back = back;
    if (front >= back) drop_search(level, search.source);
}

// Runs the search to its end on the padded grid alone, then writes the whole
// map from it (it holds every value the map was given so far), and lets it go.
void finish(Level& level, UnfinishedWalkMap& search, IntGrid& map) {
    const PaddedFrame f(level);
    static std::vector<int32_t> queue;
    size_t pending = static_cast<size_t>(search.back - search.front) / 2;
    size_t needed = static_cast<size_t>(level.width) * level.height + 1;
    if (queue.size() < needed) queue.resize(needed);
    for (size_t k = 0; k < pending; ++k) queue[k] = search.queue[search.front + 2 * k];
    spread_padded(f, search.distance.data(), queue.data(), static_cast<int>(pending));
    int32_t* out = map.writable();
    const int w = level.width;
    const int h = level.height;
    for (int y = 0; y < h; ++y) {
        const int32_t* __restrict row = search.distance.data() + f.padded(0, y);
        int32_t* __restrict out_row = out + y * w;
        for (int x = 0; x < w; ++x) out_row[x] = row[x] < 0 ? -1 : row[x];
    }
    drop_search(level, search.source);
}

// A new map for entry i, every tile -1 but the source, searched only as far as
// it is asked for.
void start_map(Level& level, int i) {
    make_room(level, i);
    Point source = level.walk_map_sources.ref(i);
    IntGrid map = unreached_map(level);
    if (map.width() == 0 || !level.in_bounds(source.x, source.y)) {
        level.walk_maps.set(i, map);
        return;
    }
    if (static_cast<int>(level.unfinished_walk_maps.size()) >= LIVE_SEARCHES) {
        // The oldest search lets its map go with it.
        Point oldest = level.unfinished_walk_maps.front().source;
        level.unfinished_walk_maps.erase(level.unfinished_walk_maps.begin());
        for (int j = 0; j < level.walk_maps.size(); ++j)
            if (j != i && same_point(level.walk_map_sources.ref(j), oldest)) level.walk_maps.set(j, IntGrid());
    }
    const PaddedFrame f(level);
    level.unfinished_walk_maps.emplace_back();
    UnfinishedWalkMap& search = level.unfinished_walk_maps.back();
    search.source = source;
    search.distance.assign(f.padded_size(), CLOSED);
    const int32_t* ter = level.terrain.data();
    const int w = level.width;
    const int h = level.height;
    for (int ty = 0; ty < h; ++ty) {
        int32_t* __restrict row = search.distance.data() + f.padded(0, ty);
        const int32_t* __restrict terrain_row = ter + ty * w;
        for (int tx = 0; tx < w; ++tx) row[tx] = (terrain_bits(terrain_row[tx]) & TB_WALKABLE) ? UNREACHED : CLOSED;
    }
    // The source need not be walkable; holding 0, it is never entered again.
    int32_t p = f.padded(source.x, source.y);
    int32_t t = source.y * level.width + source.x;
    search.distance[p] = 0;
    map.writable()[t] = 0;
    search.queue.assign(64, 0);
    search.queue[0] = p;
    search.queue[1] = t;
    search.front = 0;
    search.back = 2;
    level.walk_maps.set(i, map);
}

// The value of entry i's map at (x, y), searching on as far as that needs.
int entry_value(Level& level, int i, int x, int y) {
    if (level.walk_maps.ref(i).empty()) start_map(level, i);
    IntGrid& map = level.walk_maps.ref(i);
    int value = map.get(x, y);
    if (value != -1) return value;
    UnfinishedWalkMap* search = search_of(level, level.walk_map_sources.ref(i));
    if (!search) return -1;
    go_on(level, *search, map, y * level.width + x);
    return map.get(x, y);
}

}  // namespace

const IntGrid& finished_walk_map(Level& level, int i) {
    IntGrid& map = level.walk_maps.ref(i);
    if (map.empty()) {
        make_room(level, i);
        const Point& source = level.walk_map_sources.ref(i);
        map = level.walk_map_from(source.x, source.y);
    } else if (UnfinishedWalkMap* search = search_of(level, level.walk_map_sources.ref(i))) {
        finish(level, *search, map);
    }
    return map;
}

namespace {

int add_entry(Level& level, int x, int y) {
    level.walk_map_sources.append(Point{x, y});
    level.walk_maps.append(IntGrid());
    return level.walk_maps.size() - 1;
}

}  // namespace

int Level::walk_distance(int x1, int y1, int x2, int y2) {
    if (!in_bounds(x1, y1) || !in_bounds(x2, y2)) return -1;
    for (int i = 0; i < walk_map_sources.size(); ++i) {
        const Point& source = walk_map_sources.ref(i);
        if (source.x == x2 && source.y == y2) return entry_value(*this, i, x1, y1);
        if (source.x == x1 && source.y == y1) {
            // The source asked for most recently moves to the front, where the next search starts.
            walk_map_sources.swap(0, i);
            walk_maps.swap(0, i);
            return entry_value(*this, 0, x2, y2);
        }
    }
    int i = add_entry(*this, x1, y1);
    // A search that must reach that far covers most of the map: build it whole.
    int far = (width > height ? width : height) / 4;
    if (std::abs(x2 - x1) >= far || std::abs(y2 - y1) >= far) return finished_walk_map(*this, i).get(x2, y2);
    return entry_value(*this, i, x2, y2);
}

IntGrid Level::cached_walk_map(int x, int y) {
    for (int i = 0; i < walk_map_sources.size(); ++i) {
        const Point& source = walk_map_sources.ref(i);
        if (source.x == x && source.y == y) return finished_walk_map(*this, i);
    }
    return finished_walk_map(*this, add_entry(*this, x, y));
}
