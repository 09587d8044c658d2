#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "base/byte_lanes.h"
#include "base/random.h"
#include "world/danger_map.h"
#include "world/level.h"
#include "world/level_scratch.h"
#include "world/safe_regions.h"
#include "world/terrain_bits.h"
#include "world/walk_map_cache.h"
#include "world/walk_search.h"

namespace {

bool same_point(const Point& a, const Point& b) {
    return a.x == b.x && a.y == b.y;
}

// Keeps one of the tiles tied at the best score, each with equal chance; tiles
// are offered by index on a map `width` wide. The draws for a run of ties are
// made together when the run ends (a better tile, or the result asked for),
// with the same words in the same order as a draw per tie; a run a better tile
// ends only uses up its words. Nothing is drawn before the result is asked for,
// so a scan may run ahead of the draws it stands for.
class TieBreaker {
public:
    TieBreaker(int start, Point fallback, int width) : best(start), fallback_(fallback), width_(width) {}

    int best;

    void offer_greatest(int score, int32_t tile) {
        if (score > best)
            restart(score, tile);
        else if (score == best)
            tie(tile);
    }
    void offer_smallest(int score, int32_t tile) {
        if (score < best)
            restart(score, tile);
        else if (score == best)
            tie(tile);
    }
    Point choice() {
        rand_discard(unused_);
        unused_ = 0;
        const int waiting = static_cast<int>(waiting_.size());
        int j = rand_last_one_in(ties_ + 1, waiting);
        if (j >= 0) chosen_ = waiting_[static_cast<size_t>(j)];
        ties_ += waiting;
        waiting_.clear();
        return chosen_ < 0 ? fallback_ : Point{chosen_ % width_, chosen_ / width_};
    }

private:
    // The first tile at a score is kept without a draw.
    void restart(int score, int32_t tile) {
        unused_ += static_cast<int>(waiting_.size());
        waiting_.clear();
        best = score;
        ties_ = 1;
        chosen_ = tile;
    }
    void tie(int32_t tile) {
        if (ties_ == 0) {
            ties_ = 1;
            chosen_ = tile;
            return;
        }
        waiting_.push_back(tile);
    }

    Point fallback_;
    int width_;
    int32_t chosen_ = -1;  // none yet: the fallback
    int ties_ = 0;
    std::vector<int32_t> waiting_;  // ties since the last draws, in the order offered
    int unused_ = 0;                // the words of the runs better tiles ended
};

// walk_distance (x, y, tile) for every tile of a scan that asks it of many: once
// the entry for (x, y) is at the front, every answer comes from its map, exactly
// as walk_distance would give it.
struct WalkFrom {
    Level& level;
    int x;
    int y;
    const int32_t* front_map = nullptr;
    int distance(int tx, int ty) {
        if (!front_map && level.walk_map_sources.size() > 0) {
            const Point& front = level.walk_map_sources.ref(0);
            if (front.x == x && front.y == y) front_map = finished_walk_map(level, 0).data();
        }
        if (front_map) return front_map[ty * level.width + tx];
        return level.walk_distance(x, y, tx, ty);
    }
};

}  // namespace

Point Level::farthest_tile(int x, int y) {
    TieBreaker pick(-1, Point{0, 0}, width);
    if (!in_bounds(x, y)) return pick.choice();
    std::vector<uint8_t> in_region;
    safe_region_of(*this, x, y, in_region);
    WalkFrom walk{*this, x, y};
    for (int ty = 0; ty < height; ++ty) {
        for (int tx = 0; tx < width; ++tx) {
            if (!in_region[ty * width + tx]) continue;
            int d = walk.distance(tx, ty);
            // A tile below the best so far changes nothing.
            if (d >= pick.best) pick.offer_greatest(d, ty * width + tx);
        }
    }
    return pick.choice();
}

Point Level::farthest_from_all(const PointList& points) {
    if (points.size() == 0) {
        int sx = 0;
        int sy = 0;
        random_walkable_tile(&sx, &sy, false);
        return farthest_tile(sx, sy);
    }
    const int n_tiles = width * height > 0 ? width * height : 0;
    // Each tile's distance to the nearest point, or -1 where some point cannot be
    // reached. The maps do not change while the terrain stands, so a list that
    // only adds points to the last one asked about folds in just their maps; the
    // maps of the others are in the cache already.
    PointList& farthest_points = scratch().farthest_points;
    std::vector<int32_t>& farthest_nearest = scratch().farthest_nearest;
    bool grows = farthest_points.size() > 0 && farthest_points.size() <= points.size() &&
                 farthest_nearest.size() == static_cast<size_t>(n_tiles);
    for (int i = 0; grows && i < farthest_points.size(); ++i) grows = same_point(farthest_points.ref(i), points.ref(i));
    if (!grows) {
        farthest_points.clear();
        farthest_nearest.assign(static_cast<size_t>(n_tiles), NO_DANGER_DISTANCE);
    }
    int32_t* nearest = farthest_nearest.data();
    for (int i = farthest_points.size(); i < points.size(); ++i) {
        const int32_t* cells = cached_walk_map(points.at(i).x, points.at(i).y).data();
        for (int t = 0; t < n_tiles; ++t) {
            int32_t d = cells[t];
            int32_t m = nearest[t];
            nearest[t] = (d == -1 || m == -1) ? -1 : (d < m ? d : m);
        }
        farthest_points.append(points.at(i));
    }
    TieBreaker pick(-1, Point{0, 0}, width);
    for (int ty = 0; ty < height; ++ty) {
        for (int tx = 0; tx < width; ++tx) {
            int32_t m = nearest[ty * width + tx];
            // A tile below the best so far changes nothing; most are, once the best is high.
            if (m >= 0 && m >= pick.best) pick.offer_greatest(m, ty * width + tx);
        }
    }
    return pick.choice();
}

Point Level::nearest_clear_tile(int x, int y, int min_mountain) {
    TieBreaker pick(NO_DANGER_DISTANCE, Point{x, y}, width);
    if (!in_bounds(x, y)) return pick.choice();
    std::vector<uint8_t> in_region;
    safe_region_of(*this, x, y, in_region);
    mountain_distance(x, y);
    const int32_t* mountain = mountain_cache.data();
    WalkFrom walk{*this, x, y};
    for (int ty = 0; ty < height; ++ty) {
        for (int tx = 0; tx < width; ++tx) {
            int32_t i = ty * width + tx;
            if (!in_region[i] || mountain[i] < min_mountain) continue;
            int d = walk.distance(tx, ty);
            // A tile farther than the best so far changes nothing.
            if (d <= pick.best) pick.offer_smallest(d, ty * width + tx);
        }
    }
    return pick.choice();
}

namespace {

constexpr int SCAN_BLOCK = 64;

// Bit k set when tile k of a run of at most 64 has a distance of `low` or more.
// The scans test only those tiles: the others would take a branch each that no
// predictor follows.
uint64_t tiles_at_least(const int32_t* cells, int count, int32_t low) {
    const Ints4 lows = Ints4{} + low;
    uint64_t bits = 0;
    int k = 0;
    for (; k + 16 <= count; k += 16) {
        const Bytes16 in = narrow(load_ints4(cells + k) >= lows, load_ints4(cells + k + 4) >= lows,
                                  load_ints4(cells + k + 8) >= lows, load_ints4(cells + k + 12) >= lows);
        bits |= static_cast<uint64_t>(lane_bits(in)) << k;
    }
    for (; k + 4 <= count; k += 4) {
        const Bytes16 in = narrow(load_ints4(cells + k) >= lows, Ints4{}, Ints4{}, Ints4{});
        bits |= static_cast<uint64_t>(lane_bits(in) & 0xF) << k;
    }
    for (; k < count; ++k)
        if (cells[k] >= low) bits |= uint64_t{1} << k;
    return bits;
}

// The same for the tiles with a distance from `low` to `high` and, with a
// mask, marked in it.
uint64_t tiles_within(const int32_t* cells, const uint8_t* mask, int count, int32_t low, int32_t high) {
    const Ints4 lows = Ints4{} + low;
    const Ints4 highs = Ints4{} + high;
    auto within = [&](int k) {
        const Ints4 a = load_ints4(cells + k);
        return (a >= lows) & (a <= highs);
    };
    uint64_t bits = 0;
    int k = 0;
    for (; k + 16 <= count; k += 16) {
        Bytes16 in = narrow(within(k), within(k + 4), within(k + 8), within(k + 12));
        if (mask) in &= load16(mask + k) != 0;
        bits |= static_cast<uint64_t>(lane_bits(in)) << k;
    }
    for (; k + 4 <= count; k += 4) {
        Bytes16 in = narrow(within(k), Ints4{}, Ints4{}, Ints4{});
        if (mask) {
            Bytes16 marks{};
            std::memcpy(&marks, mask + k, 4);
            in &= marks != 0;
        }
        bits |= static_cast<uint64_t>(lane_bits(in) & 0xF) << k;
    }
    for (; k < count; ++k)
        if (cells[k] >= low && cells[k] <= high && (!mask || mask[k])) bits |= uint64_t{1} << k;
    return bits;
}

// Each tile of a run of at most 64 takes the smaller of its nearest distance
// and its distance from the new point (saturated: the nearest never exceeds
// NO_DANGER_DISTANCE); bit k of the result is set when tile k is then at `low`
// (0 or more) or farther. A tile the new point's map leaves at -1 is one it
// cannot reach, which makes it -1 too, or with KEEP_UNMEASURED one the search
// did not measure, which keeps its distance (compared unsigned, -1 is the
// largest of all).
template <bool KEEP_UNMEASURED>
uint64_t fold_nearest(int16_t* near, const int32_t* cells, int count, int16_t low) {
    typedef uint16_t UShorts8 __attribute__((vector_size(16)));
    const Shorts8 lows = Shorts8{} + low;
    auto fold8 = [near, cells](int k) {
        const Shorts8 d = pack_shorts(load_ints4(cells + k), load_ints4(cells + k + 4));
        const Shorts8 n = load_shorts8(near + k);
        Shorts8 m;
        if (KEEP_UNMEASURED) {
            const UShorts8 du = reinterpret_cast<UShorts8>(d);
            const UShorts8 nu = reinterpret_cast<UShorts8>(n);
            m = reinterpret_cast<Shorts8>(du < nu ? du : nu);
        } else {
            m = d < n ? d : n;
        }
        std::memcpy(near + k, &m, sizeof m);
        return m;
    };
    uint64_t bits = 0;
    int k = 0;
    for (; k + 16 <= count; k += 16) {
        const Shorts8 a = fold8(k);
        const Shorts8 b = fold8(k + 8);
        bits |= static_cast<uint64_t>(lane_bits(pack_bytes(a >= lows, b >= lows))) << k;
    }
    if (k + 8 <= count) {
        const Shorts8 a = fold8(k);
        bits |= static_cast<uint64_t>(lane_bits(pack_bytes(a >= lows, Shorts8{})) & 0xFF) << k;
        k += 8;
    }
    for (; k < count; ++k) {
        if (!KEEP_UNMEASURED || cells[k] >= 0) near[k] = static_cast<int16_t>(std::min<int32_t>(near[k], cells[k]));
        if (near[k] >= low) bits |= uint64_t{1} << k;
    }
    return bits;
}

// The walking map from (x, y), as walk_map_from gives it, read where the
// search leaves it, with the walkable tiles as open_walkable leaves them in a
// search: the first search of a spread, and the next ones on the same tiles.
const WalkSearch& walk_from(const Level& level, const std::vector<uint8_t>& walkable, int x, int y) {
    WalkSearch& search = level.scratch().walk;
    search.reset_like(level.width, level.height, walkable);
    search.add_source(x, y);
    search.run_kept();
    return search;
}

const WalkSearch& walk_again_from(const Level& level, const std::vector<uint8_t>& walkable, int x, int y) {
    WalkSearch& search = level.scratch().walk;
    search.restart_like(level.width, level.height, walkable, x, y);
    search.run_kept();
    return search;
}

// Each byte set where it or one of its eight neighbours was.
void grow_by_one(std::vector<uint8_t>& bytes, std::vector<uint8_t>& spare, int w, int h) {
    spare.resize(bytes.size());
    for (int y = 0; y < h; ++y) {
        const uint8_t* __restrict in = bytes.data() + static_cast<size_t>(y) * w;
        uint8_t* __restrict out = spare.data() + static_cast<size_t>(y) * w;
        out[0] = in[0] | (w > 1 ? in[1] : 0);
        for (int x = 1; x + 1 < w; ++x) out[x] = in[x - 1] | in[x] | in[x + 1];
        if (w > 1) out[w - 1] = in[w - 2] | in[w - 1];
    }
    for (int y = 0; y < h; ++y) {
        const uint8_t* __restrict mid = spare.data() + static_cast<size_t>(y) * w;
        const uint8_t* __restrict above = y > 0 ? mid - w : mid;
        const uint8_t* __restrict below = y + 1 < h ? mid + w : mid;
        uint8_t* __restrict out = bytes.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) out[x] = above[x] | mid[x] | below[x];
    }
}

// 1 on the tiles whose mountain distance is at least `min_mountain`: the
// chessboard distance to a mountain is at least m exactly where no mountain
// lies within m - 1 steps on either axis. Without mountains every distance is -1.
void mark_clear_of_mountains(const Level& level, int min_mountain, std::vector<uint8_t>& clear,
                             std::vector<uint8_t>& spare) {
    const int w = level.width;
    const int h = level.height;
    const size_t n_tiles = static_cast<size_t>(w) * h;
    clear.resize(n_tiles);
    const int32_t* __restrict ter = level.terrain.data();
    uint8_t* __restrict mountain = clear.data();
    uint8_t any = 0;
    for (size_t i = 0; i < n_tiles; ++i) {
        mountain[i] = terrain_is_mountain(ter[i]);
        any |= mountain[i];
    }
    if (!any || min_mountain <= 0) {
        std::fill(clear.begin(), clear.end(), any ? 1 : -1 >= min_mountain);
        return;
    }
    for (int reach = 1; reach < min_mountain; ++reach) grow_by_one(clear, spare, w, h);
    for (uint8_t& tile : clear) tile ^= 1;
}

// The tiles a search may enter are the walkable tiles, the same as the level's
// list of them and in the same order, so random_walkable_tile (x, y, false)
// can pick from them without the list being filled.
// Every byte is 0 or 1, so each run of eight counts its ones at once.
int count_ones(const uint8_t* bytes, size_t count) {
    int ones = 0;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        ones += __builtin_popcountll(word);
    }
    for (; i < count; ++i) ones += bytes[i];
    return ones;
}

int count_open(const std::vector<uint8_t>& tiles) {
    return count_ones(tiles.data(), tiles.size());
}

Point open_tile_ranked(const std::vector<uint8_t>& tiles, int width, int rank) {
    constexpr size_t BLOCK = 64;
    const size_t pitch = static_cast<size_t>(width) + 2;
    size_t first = 0;
    for (;; first += BLOCK) {
        const int open = count_ones(tiles.data() + first, std::min(BLOCK, tiles.size() - first));
        if (rank < open) break;
        rank -= open;
    }
    for (size_t i = first;; ++i)
        if (tiles[i] && rank-- == 0) return Point{static_cast<int>(i % pitch) - 1, static_cast<int>(i / pitch) - 1};
}

// What building the danger map does to the tiles besides measuring: a tile
// that is not dangerous and holds no item loses a stale item hint.
void drop_stale_item_hints(Level& level) {
    const int n_tiles = level.width * level.height;
    const int32_t* flags = level.tile_flags.data();
    // Bit k set when tile first + k of a run of at most 64 has the hint.
    auto hinted = [&flags, n_tiles](int first) {
        const int count = std::min(SCAN_BLOCK, n_tiles - first);
        const Ints4 hint = Ints4{} + static_cast<int32_t>(TILE_MAY_HAVE_ITEM);
        uint64_t bits = 0;
        int k = 0;
        for (; k + 16 <= count; k += 16) {
            const int32_t* at = flags + first + k;
            const Bytes16 in = narrow((load_ints4(at) & hint) != 0, (load_ints4(at + 4) & hint) != 0,
                                      (load_ints4(at + 8) & hint) != 0, (load_ints4(at + 12) & hint) != 0);
            bits |= static_cast<uint64_t>(lane_bits(in)) << k;
        }
        for (; k < count; ++k)
            if (flags[first + k] & TILE_MAY_HAVE_ITEM) bits |= uint64_t{1} << k;
        return bits;
    };
    int first = 0;
    while (first < n_tiles && !hinted(first)) first += SCAN_BLOCK;
    if (first >= n_tiles) return;
    const uint8_t* holds_item = tiles_holding_items(level);
    const int32_t* ter = level.terrain.data();
    // The flags are made writable (which may move them) at the first hint dropped.
    int32_t* cells = nullptr;
    for (; first < n_tiles; first += SCAN_BLOCK) {
        for (uint64_t bits = hinted(first); bits; bits &= bits - 1) {
            const int i = first + __builtin_ctzll(bits);
            if (holds_item[i] || (terrain_bits(ter[i]) & TB_DANGER)) continue;
            if (!cells) flags = cells = level.tile_flags.writable();
            cells[i] &= ~TILE_MAY_HAVE_ITEM;
        }
    }
}

// The first spread point: the farthest tile from `start` within its region,
// read from the start's map.
Point farthest_from_start(const Level& level, const std::vector<uint8_t>& walkable, Point start) {
    const int width = level.width;
    TieBreaker pick(-1, Point{0, 0}, width);
    if (level.is_walkable(start.x, start.y)) {
        const WalkSearch& from_start = walk_from(level, walkable, start.x, start.y);
        for (int y = 0; y < level.height; ++y) {
            const int32_t* cells = from_start.kept_row(y);
            for (int x0 = 0; x0 < width; x0 += SCAN_BLOCK) {
                const int count = std::min(SCAN_BLOCK, width - x0);
                for (uint64_t bits = tiles_at_least(cells + x0, count, std::max(pick.best, 0)); bits;
                     bits &= bits - 1) {
                    const int x = x0 + __builtin_ctzll(bits);
                    if (cells[x] >= pick.best) pick.offer_greatest(cells[x], y * width + x);
                }
            }
        }
    }
    return pick.choice();
}

// The next spread point: the last point's map folds into each tile's distance
// to its nearest point so far (rows `pitch` apart), and the tile farthest from
// its nearest point is chosen. A tile some point cannot reach holds -1, which
// stays the smallest.
template <bool KEEP_UNMEASURED>
Point farthest_from_nearest(int width, int height, const WalkSearch& from_p, int16_t* __restrict nearest, int pitch) {
    TieBreaker pick(-1, Point{0, 0}, width);
    for (int y = 0; y < height; ++y) {
        const int32_t* __restrict cells = from_p.kept_row(y);
        int16_t* __restrict near = nearest + static_cast<size_t>(y) * pitch;
        // A block of tiles all below the best so far changes nothing; most are.
        for (int x0 = 0; x0 < width; x0 += SCAN_BLOCK) {
            const int end = std::min(x0 + SCAN_BLOCK, width);
            const int16_t low = static_cast<int16_t>(std::max(pick.best, 0));
            for (uint64_t bits = fold_nearest<KEEP_UNMEASURED>(near + x0, cells + x0, end - x0, low); bits;
                 bits &= bits - 1) {
                const int x = x0 + __builtin_ctzll(bits);
                if (near[x] >= pick.best) pick.offer_greatest(near[x], y * width + x);
            }
        }
    }
    return pick.choice();
}

// The first tile in row-major order that is clear of the mountains and in the
// region, which every point's nearest clear tile scan offers first; -1 for none.
int first_clear_in_region(int width, int height, const uint8_t* clear, const int16_t* nearest, int pitch) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (clear[y * width + x] && nearest[y * pitch + x] >= 0) return y * width + x;
    return -1;
}

// The nearest tile to `p` of its region clear of the mountains, read from the
// point's map, with `first` the region's first clear tile (or -1, and then the
// scan starts at the top); its draws wait until the pick's choice is asked for.
TieBreaker nearest_clear_pick(const Level& level, Point p, const WalkSearch& from_p, const uint8_t* __restrict clear,
                              int first) {
    const int width = level.width;
    TieBreaker pick(NO_DANGER_DISTANCE, p, width);
    if (!level.is_walkable(p.x, p.y)) return pick;
    // A walk is never shorter than its count of rows or of columns, so rows
    // farther below the point than the best distance so far, and columns
    // farther to either side, hold no candidate.
    for (int y = first >= 0 ? first / width : 0; y < level.height && y <= p.y + pick.best; ++y) {
        const int32_t* __restrict cells = from_p.kept_row(y);
        const uint8_t* __restrict clear_row = clear + static_cast<size_t>(y) * width;
        const int end = std::min(width, p.x + pick.best + 1);
        for (int x0 = std::max(0, p.x - pick.best); x0 < end; x0 += SCAN_BLOCK) {
            const int count = std::min(SCAN_BLOCK, end - x0);
            for (uint64_t bits = tiles_within(cells + x0, clear_row + x0, count, 0, pick.best); bits;
                 bits &= bits - 1) {
                const int x = x0 + __builtin_ctzll(bits);
                if (cells[x] <= pick.best) pick.offer_smallest(cells[x], y * width + x);
            }
        }
    }
    return pick;
}

// spread_clear_points on a level without tiles, through the choices themselves.
void spread_on_empty_level(Level& level, PointList& list, int n, int min_mountain, bool (*shown)()) {
    for (int i = 0; i < n; ++i) {
        list.append(level.farthest_from_all(list));
        if (shown && !shown()) {
            list.clear();
            return;
        }
    }
    for (int i = 0; i < list.size(); ++i)
        list.set(i, level.nearest_clear_tile(list.at(i).x, list.at(i).y, min_mountain));
}

}  // namespace

// A walkable tile's safe region for threshold 0 is every walkable tile it is
// joined to through walkable neighbours, which is exactly what its walking map
// reaches; and the walking distance between two walkable tiles is the same
// both ways. So every region test of the point choices is a test of the map
// from the point itself, and every distance is read from that map.
void Level::spread_clear_points(PointList& list, int n, int min_mountain, bool (*shown)()) {
    list.clear();
    if (n <= 0) return;
    if (width <= 0 || height <= 0) {
        spread_on_empty_level(*this, list, n, min_mountain, shown);
        return;
    }
    SpreadMaps& maps = scratch().spread;
    {
        WalkSearch& search = scratch().walk;
        search.reset(width, height);
        open_walkable(*this, search);
        maps.walkable = search.tiles();
    }
    const std::vector<uint8_t>& walkable = maps.walkable;

    // The first point: farthest from a random walkable tile, within its region.
    Point start{0, 0};
    if (const int open = count_open(walkable)) start = open_tile_ranked(walkable, width, rand_int(open));
    drop_stale_item_hints(*this);
    list.append(farthest_from_start(*this, walkable, start));
    if (shown && !shown()) {
        list.clear();
        return;
    }

    // Every point moves to the nearest tile of its region clear of the
    // mountains. Each point's scan runs while its map is at hand; its draws are
    // made at the end, point by point, as the rules order them.
    mark_clear_of_mountains(*this, min_mountain, maps.clear, maps.spare);
    std::vector<TieBreaker> clear_picks;
    clear_picks.reserve(static_cast<size_t>(n));
    // Each tile's distance to its nearest point, in rows padded as the
    // searches' so that a search can read it.
    const int pitch = width + 2;
    maps.nearest.assign(static_cast<size_t>(pitch) * static_cast<size_t>(height + 2), NO_DANGER_DISTANCE);
    int16_t* const nearest = maps.nearest.data() + pitch + 1;
    int first_clear = -1;
    for (;;) {
        const Point p = list.at(list.size() - 1);
        const bool folds = list.size() < n;
        if (list.size() == 1) {
            const WalkSearch& from_p = walk_again_from(*this, walkable, p.x, p.y);
            if (folds) {
                list.append(farthest_from_nearest<false>(width, height, from_p, nearest, pitch));
                first_clear = first_clear_in_region(width, height, maps.clear.data(), nearest, pitch);
            }
        } else {
            // Every point lies in the first one's region. The nearest clear tile
            // scan offers the region's first clear tile before any other and
            // then only tiles as near as that, so the search is whole only that
            // far; beyond, only the tiles it brings nearer than the other points
            // matter to the fold.
            WalkSearch& search = scratch().walk;
            search.reset_like(width, height, walkable);
            search.add_source(p.x, p.y);
            if (first_clear >= 0) search.distance_to(first_clear % width, first_clear / width);
            if (folds) {
                search.run_below(maps.nearest.data());
                list.append(farthest_from_nearest<true>(width, height, search, nearest, pitch));
            }
        }
        if (folds && shown && !shown()) {
            list.clear();
            return;
        }
        const WalkSearch& from_p = scratch().walk;
        clear_picks.push_back(nearest_clear_pick(*this, p, from_p, maps.clear.data(), first_clear));
        if (static_cast<int>(clear_picks.size()) == n) break;
    }
    for (int i = 0; i < n; ++i) list.set(i, clear_picks[static_cast<size_t>(i)].choice());
}
