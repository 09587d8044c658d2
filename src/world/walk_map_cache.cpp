#include "world/walk_map_cache.h"

#include <cstdlib>
#include <vector>

#include "world/level.h"
#include "world/level_scratch.h"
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
    std::vector<UnfinishedWalkMap>& searches = level.scratch().unfinished_walks;
    for (size_t i = 0; i < searches.size(); ++i) {
        if (same_point(searches[i].source, source)) {
            searches.erase(searches.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

UnfinishedWalkMap* search_of(Level& level, const Point& source) {
    for (UnfinishedWalkMap& search : level.scratch().unfinished_walks)
        if (same_point(search.source, source)) return &search;
    return nullptr;
}

// Lets go of the map nearest the back (never entry `keep`) when the cache holds
// as many as it may. The entries still being searched, at most LIVE_SEARCHES of
// them, hold no map until the search ends or the whole map is asked for.
void make_room(Level& level, int keep) {
    int held = 0;
    for (int i = 0; i < level.walk_maps.size(); ++i) held += !level.walk_maps.ref(i).empty();
    if (held < held_map_limit(level)) return;
    for (int i = level.walk_maps.size() - 1; i >= 0; --i) {
        if (i == keep || level.walk_maps.ref(i).empty()) continue;
        level.walk_maps.set(i, IntGrid());
        return;
    }
}

// Searches entry i's map to its end, writes it whole and lets the search go.
void finish(Level& level, int i, UnfinishedWalkMap& search) {
    make_room(level, i);
    IntGrid map(level.width, level.height, IntGrid::Unset{});
    search.search.run(map.writable());
    level.walk_maps.set(i, map);
    const Point source = search.source;
    drop_search(level, source);
}

// A search for entry i's map, which goes only as far as it is asked for; the
// oldest search lets go when there are too many.
UnfinishedWalkMap& start_search(Level& level, int i) {
    if (static_cast<int>(level.scratch().unfinished_walks.size()) >= LIVE_SEARCHES)
        level.scratch().unfinished_walks.erase(level.scratch().unfinished_walks.begin());
    const Point source = level.walk_map_sources.ref(i);
    level.scratch().unfinished_walks.emplace_back();
    UnfinishedWalkMap& search = level.scratch().unfinished_walks.back();
    search.source = source;
    // The first search after a terrain change finds the walkable tiles; the
    // others start from its copy of them.
    std::vector<uint8_t>& tiles = level.scratch().walk_tiles;
    if (tiles.empty()) {
        search.search.reset(level.width, level.height);
        open_walkable(level, search.search);
        tiles = search.search.tiles();
    } else {
        search.search.reset_like(level.width, level.height, tiles);
    }
    search.search.add_source(source.x, source.y);
    return search;
}

// The value of entry i's map at (x, y), searching on as far as that needs.
int entry_value(Level& level, int i, int x, int y) {
    const IntGrid& map = level.walk_maps.ref(i);
    if (!map.empty()) return map.get(x, y);
    UnfinishedWalkMap* search = search_of(level, level.walk_map_sources.ref(i));
    if (!search) search = &start_search(level, i);
    const int value = search->search.distance_to(x, y);
    if (search->search.finished()) finish(level, i, *search);
    return value;
}

}  // namespace

const IntGrid& finished_walk_map(Level& level, int i) {
    IntGrid& map = level.walk_maps.ref(i);
    if (!map.empty()) return map;
    if (UnfinishedWalkMap* search = search_of(level, level.walk_map_sources.ref(i))) {
        finish(level, i, *search);
    } else {
        make_room(level, i);
        const Point& source = level.walk_map_sources.ref(i);
        level.walk_maps.set(i, level.walk_map_from(source.x, source.y));
    }
    return level.walk_maps.ref(i);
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
