#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/byte_lanes.h"
#include "base/random.h"
#include "world/item.h"
#include "world/level.h"
#include "world/union_find.h"

namespace {

constexpr int FAR_AWAY = 1000;

int32_t pack(int x, int y) {
    return y * 65536 + x;
}

// Per terrain: bit 0 walkable, bit 1 danger, bit 2 open (water, or land that floods).
struct TerrainBits {
    uint8_t bits[TERRAIN_COUNT];
    TerrainBits() {
        for (int t = 0; t < TERRAIN_COUNT; ++t) {
            const TerrainDef& def = TERRAIN_TABLE[t];
            bits[t] = static_cast<uint8_t>(((def.flags & TF_WALKABLE) ? 1 : 0) | ((def.flags & TF_DANGER) ? 2 : 0) |
                                           (terrain_can_be_open(t) ? 4 : 0));
        }
    }
};
const TerrainBits TERRAIN_BITS;
constexpr uint8_t WALKABLE = 1;
constexpr uint8_t DANGER = 2;
constexpr uint8_t OPEN = 4;

uint8_t terrain_bits(int32_t type) {
    return type >= 0 && type < TERRAIN_COUNT ? TERRAIN_BITS.bits[type] : 0;
}

static_assert(TERRAIN_COUNT <= 32, "terrain rows are looked up in 32-entry byte tables");

ByteTable32 terrain_bits_table() {
    ByteTable32 table{};
    for (int t = 0; t < TERRAIN_COUNT; ++t) table.set(t, TERRAIN_BITS.bits[t]);
    return table;
}

// The terrain bits of sixteen tiles at once; a number outside the table reads as the edge.
Bytes16 terrain_bits16(const int32_t* types) {
    static const ByteTable32 table = terrain_bits_table();
    typedef uint32_t Unsigned4 __attribute__((vector_size(16)));
    Ints4 q[4];
    for (int k = 0; k < 4; ++k) {
        Ints4 t = load_ints4(types + 4 * k);
        q[k] = t & reinterpret_cast<Ints4>(reinterpret_cast<Unsigned4>(t) < static_cast<uint32_t>(TERRAIN_COUNT));
    }
    return lookup(table, narrow(q[0], q[1], q[2], q[3]));
}

// A breadth-first search runs on a distance grid framed by one closed tile on
// every side, so that the neighbour steps need no bounds tests.
constexpr int32_t UNREACHED = -1;
constexpr int32_t CLOSED = -2;

// Storage kept from search to search; the game runs on one thread.
struct Scratch {
    std::vector<int32_t> distance;  // padded: a distance, UNREACHED or CLOSED
    std::vector<int32_t> queue;     // padded indices
    std::vector<int32_t> parent;    // union-find over tile indices
    std::vector<uint8_t> flags;     // one byte per tile
    std::vector<int32_t> ties;      // a tie-breaking scan's waiting tiles
};
Scratch& scratch() {
    static Scratch s;
    return s;
}

struct Frame {
    int width;
    int height;
    int pw;  // padded width
    explicit Frame(const Level& level) : width(level.width), height(level.height), pw(level.width + 2) {}
    int32_t padded(int x, int y) const { return (y + 1) * pw + x + 1; }
    size_t padded_size() const { return static_cast<size_t>(pw) * (height + 2); }
};

// The padded distance grid, every tile CLOSED, and a queue long enough for every
// tile plus the one slot a step may write past the end.
int32_t* closed_distances(const Frame& f) {
    std::vector<int32_t>& distance = scratch().distance;
    distance.assign(f.padded_size(), CLOSED);
    std::vector<int32_t>& queue = scratch().queue;
    size_t needed = static_cast<size_t>(f.width) * f.height + 1;
    if (queue.size() < needed) queue.resize(needed);
    return distance.data();
}

// Breadth-first over dir8 from the queued tiles (their distances set) into
// UNREACHED tiles. The steps are taken without branches: a search over a map's
// walkable tiles would otherwise mispredict about every other neighbour. The
// neighbours are visited in dir8 order.
void spread(const Frame& f, int32_t* distance, int queued) {
    int32_t* queue = scratch().queue.data();
    const int32_t pw = f.pw;
    int back = queued;
    for (int front = 0; front < back; ++front) {
        const int32_t p = queue[front];
        const int32_t next = distance[p] + 1;
        int32_t* above = distance + p - pw;
        int32_t* here = distance + p;
        int32_t* below = distance + p + pw;
        auto step = [&](int32_t* cell, int32_t index) {
            const int32_t old = *cell;
            const int enter = old == UNREACHED;
            *cell = enter ? next : old;
            queue[back] = index;
            back += enter;
        };
        step(here + 1, p + 1);
        step(below + 1, p + pw + 1);
        step(below, p + pw);
        step(below - 1, p + pw - 1);
        step(here - 1, p - 1);
        step(above - 1, p - pw - 1);
        step(above, p - pw);
        step(above + 1, p - pw + 1);
    }
}

// A lean breadth-first search: one byte per tile says whether the tile may
// still be entered, in rows with closed tiles around, and a queue of indices
// into that grid. Each tile's distance is written, in the same layout, when it
// is taken from the queue, whose levels follow each other; the map is copied
// out at the end. Distances do not depend on the order of the neighbours, so
// the maps equal the tile-by-tile searches.
class LeanSearch {
public:
    // Every tile closed, ready for the caller to open tiles and queue sources.
    void reset(int width, int height) {
        size_to(width, height);
        free_.assign(grid_size(), 0);
    }

    // The tiles open as `tiles` has them (from tiles () of an earlier search on
    // the same terrain), ready for the caller to queue sources.
    void reset_like(int width, int height, const std::vector<uint8_t>& tiles) {
        size_to(width, height);
        free_ = tiles;
    }

    uint8_t* free_row(int y) { return free_.data() + static_cast<size_t>(y + 1) * pitch_ + 1; }

    // A tile of the first level (distance 0), closed so that it is not entered again.
    void add_source(int x, int y) {
        int32_t p = (y + 1) * pitch_ + x + 1;
        free_[static_cast<size_t>(p)] = 0;
        queue_[static_cast<size_t>(back_++)] = p | SOURCE;
    }

    // Writes every tile's distance into `out` (width x height, row-major), -1
    // where the search did not reach.
    void run(int32_t* out) {
        search();
        const int width = width_;
        for (int y = 0; y < height_; ++y)
            std::memcpy(out + static_cast<size_t>(y) * width,
                        distance_.data() + static_cast<size_t>(y + 1) * pitch_ + 1,
                        sizeof(int32_t) * static_cast<size_t>(width));
    }

    // The same, with every distance above `cap` written as `cap` (at most 32767).
    void run_capped(int16_t* out, int32_t cap) {
        search();
        const int width = width_;
        for (int y = 0; y < height_; ++y) {
            const int32_t* __restrict row = distance_.data() + static_cast<size_t>(y + 1) * pitch_ + 1;
            int16_t* __restrict out_row = out + static_cast<size_t>(y) * width;
            for (int x = 0; x < width; ++x) out_row[x] = static_cast<int16_t>(row[x] < cap ? row[x] : cap);
        }
    }

    // The tiles the search may enter, to be given back to reset_like for the
    // next search on the same terrain.
    const std::vector<uint8_t>& tiles() const { return free_; }

private:
    void size_to(int width, int height) {
        width_ = width;
        height_ = height;
        pitch_ = width + 2;
        // Every tile enters at most once, and a step may write eight past the end.
        size_t needed = static_cast<size_t>(width) * height + 9;
        if (queue_.size() < needed) queue_.resize(needed);
        back_ = 0;
    }

    size_t grid_size() const { return static_cast<size_t>(pitch_) * (height_ + 2); }

    // A queued tile carries the dir8 step that entered it in its top bits. Its
    // parent closed every tile around itself, so of the entered tile's
    // neighbours only those out of the parent's reach can still be free: three
    // after a straight step, five after a diagonal one. The tiles entered, and
    // their order, are those of a search that tries all eight every time. (A
    // level holds at most 2^20 tiles, so a padded index stays below 2^28.)
    static constexpr int STEP_SHIFT = 28;
    static constexpr int32_t SOURCE = 8 << STEP_SHIFT;
    static constexpr int32_t TILE_MASK = (1 << STEP_SHIFT) - 1;

    void search() {
        distance_.assign(grid_size(), -1);
        // The largest random maps' rows, known to the compiler, make every
        // neighbour offset a constant.
        if (pitch_ == LARGEST_MAP_PITCH)
            spread<LARGEST_MAP_PITCH>();
        else
            spread<0>();
        back_ = 0;
    }

    static constexpr int LARGEST_MAP_PITCH = 302;

    // With PITCH 0 the rows are pitch_ apart.
    template <int PITCH>
    void spread() {
        uint8_t* const free = free_.data();
        int32_t* const dist = distance_.data();
        const intptr_t down = PITCH ? PITCH : pitch_;
        const intptr_t up = -down;
        int32_t* front = queue_.data();
        int32_t* back = front + back_;
        int32_t level = 0;
        while (front < back) {
            int32_t* const end = back;
            for (; front < end; ++front) {
                const uint32_t entry = static_cast<uint32_t>(*front);
                const intptr_t p = entry & TILE_MASK;
                dist[p] = level;
                uint8_t* const here = free + p;
                // The tile `row + dx` away, entered by dir8 step `i`; the tag
                // lands in bits the index never reaches.
                auto step = [&](intptr_t row, int dx, int i) {
                    uint8_t* const cell = here + row + dx;
                    const uint8_t f = *cell;
                    *cell = 0;
                    *back = static_cast<int32_t>(p + row + (dx + (static_cast<intptr_t>(i) << STEP_SHIFT)));
                    back += f;
                };
                auto e = [&](intptr_t row, int i) { step(row, 1, i); };
                auto w = [&](intptr_t row, int i) { step(row, -1, i); };
                switch (entry >> STEP_SHIFT) {
                    case 0:
                        e(up, 7), e(0, 0), e(down, 1);
                        break;
                    case 2:
                        e(down, 1), step(down, 0, 2), w(down, 3);
                        break;
                    case 4:
                        w(down, 3), w(0, 4), w(up, 5);
                        break;
                    case 6:
                        w(up, 5), step(up, 0, 6), e(up, 7);
                        break;
                    case 1:
                        e(up, 7), e(0, 0), e(down, 1), step(down, 0, 2), w(down, 3);
                        break;
                    case 3:
                        e(down, 1), step(down, 0, 2), w(down, 3), w(0, 4), w(up, 5);
                        break;
                    case 5:
                        w(down, 3), w(0, 4), w(up, 5), step(up, 0, 6), e(up, 7);
                        break;
                    case 7:
                        w(up, 5), step(up, 0, 6), e(up, 7), e(0, 0), e(down, 1);
                        break;
                    case 8:
                        e(0, 0), e(down, 1), step(down, 0, 2), w(down, 3), w(0, 4), w(up, 5), step(up, 0, 6), e(up, 7);
                        break;
                    default:
                        __builtin_unreachable();
                }
            }
            ++level;
        }
    }

    int width_ = 0;
    int height_ = 0;
    int pitch_ = 2;
    std::vector<uint8_t> free_;
    std::vector<int32_t> distance_;
    std::vector<int32_t> queue_;
    int back_ = 0;
};

LeanSearch& lean_search() {
    static LeanSearch s;
    return s;
}

// The walkable tiles of the level as the tiles the search may enter.
void open_walkable(const Level& level, LeanSearch& search) {
    const int32_t* ter = level.terrain.data();
    const int w = level.width;
    for (int y = 0; y < level.height; ++y) {
        uint8_t* __restrict row = search.free_row(y);
        const int32_t* __restrict terrain_row = ter + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) row[x] = terrain_bits(terrain_row[x]) & WALKABLE;
    }
}

// The level-sized map: every tile not reached holds -1.
IntGrid distances_of(const Frame& f, const int32_t* distance) {
    // Sizes in locals: the stores could otherwise alias them, and the loop would
    // neither keep them in registers nor vectorise.
    const int width = f.width;
    const int height = f.height;
    IntGrid map(width, height);
    int32_t* out = map.writable();
    for (int y = 0; y < height; ++y) {
        const int32_t* __restrict row = distance + f.padded(0, y);
        int32_t* __restrict out_row = out + y * width;
        for (int x = 0; x < width; ++x) out_row[x] = row[x] < 0 ? -1 : row[x];
    }
    return map;
}

IntGrid empty_map(const Level& level) {
    bool any = level.width > 0 && level.height > 0;
    IntGrid map(any ? level.width : 0, any ? level.height : 0);
    if (any) map.fill(-1);
    return map;
}

// The tiles that hold items, one byte each: the environment update keeps them
// while it follows the level; otherwise one walk over the item list.
const uint8_t* tiles_holding_items(const Level& level) {
    const EnvironmentScratch& env = level.env_scratch;
    if (env.kept && env.width == level.width && env.height == level.height) return env.covered.data();
    std::vector<uint8_t>& holds = scratch().flags;
    holds.assign(static_cast<size_t>(level.width) * level.height, 0);
    for (const Item* item = level.items; item; item = item->next)
        if (level.in_bounds(item->x, item->y)) holds[item->y * level.width + item->x] = 1;
    return holds.data();
}

// The danger map's breadth-first search, lean like the walking search: one byte
// per tile says whether the tile may still be entered, distances are written as
// tiles leave the queue, level by level. A diagonal step needs an open tile
// beside the corner, so a refused step leaves its tile free for another parent.
class DangerSearch {
public:
    void run(Level& level, int32_t* distance, const uint8_t* holds_item) {
        const int w = level.width;
        const int h = level.height;
        const int pw = w + 2;
        const size_t padded = static_cast<size_t>(pw) * (h + 2);
        open_.assign(padded, 0);
        free_.assign(padded, 0);
        size_t needed = static_cast<size_t>(w) * h + 9;
        if (queue_.size() < needed) queue_.resize(needed);
        int32_t* queue = queue_.data();
        int32_t back = 0;
        const int32_t* ter = level.terrain.data();
        const int32_t* flags = level.tile_flags.data();
        int32_t* writable_flags = nullptr;
        for (int y = 0; y < h; ++y) {
            const int32_t* row = ter + static_cast<size_t>(y) * w;
            const uint8_t* holds = holds_item + static_cast<size_t>(y) * w;
            uint8_t* open = open_.data() + (y + 1) * pw + 1;
            uint8_t* free = free_.data() + (y + 1) * pw + 1;
            const int32_t p0 = (y + 1) * pw + 1;
            const int32_t* flag_row = flags + static_cast<size_t>(y) * w;
            int x = 0;
            for (; x + 16 <= w; x += 16) {
                const Bytes16 bits = terrain_bits16(row + x);
                const Bytes16 clear = load16(holds + x) == 0;
                const Bytes16 o = ((bits & OPEN) != 0) & clear & 1;
                const Bytes16 danger = (bits & DANGER) != 0;
                std::memcpy(open + x, &o, sizeof o);
                const Bytes16 f = o & ~danger;
                std::memcpy(free + x, &f, sizeof f);
                for (uint32_t lanes = lane_bits(danger); lanes; lanes &= lanes - 1)
                    queue[back++] = p0 + x + __builtin_ctz(lanes);
                const int32_t hint = TILE_MAY_HAVE_ITEM;
                const Bytes16 hinted =
                    narrow(load_ints4(flag_row + x) & hint, load_ints4(flag_row + x + 4) & hint,
                           load_ints4(flag_row + x + 8) & hint, load_ints4(flag_row + x + 12) & hint) != 0;
                for (uint32_t lanes = lane_bits((hinted | ~clear) & ~danger); lanes; lanes &= lanes - 1)
                    look_for_item(level, flags, writable_flags, distance, holds_item, x + __builtin_ctz(lanes), y, p0);
            }
            for (; x < w; ++x) {
                const uint8_t bits = terrain_bits(row[x]);
                const uint8_t o = (bits & OPEN) && !holds[x];
                open[x] = o;
                free[x] = o && !(bits & DANGER);
                if (bits & DANGER) {
                    queue[back++] = p0 + x;
                    continue;
                }
                if (holds[x] || (flag_row[x] & TILE_MAY_HAVE_ITEM))
                    look_for_item(level, flags, writable_flags, distance, holds_item, x, y, p0);
            }
        }
        spread(distance, pw, back);
    }

private:
    // A tile with an item beside danger is 1 away; looking for an item on a
    // hinted tile that is not dangerous and holds none drops the stale hint, as
    // item_at does. The flags are made writable (which may move them) at the
    // first hint dropped.
    static void look_for_item(Level& level, const int32_t*& flags, int32_t*& writable_flags, int32_t* distance,
                              const uint8_t* holds_item, int x, int y, int32_t p0) {
        const int w = level.width;
        const size_t i = static_cast<size_t>(y) * w + x;
        if (holds_item[i]) {
            if (danger_beside(level.terrain.data(), w, level.height, x, y)) distance[p0 + x] = 1;
            return;
        }
        if (!writable_flags) flags = writable_flags = level.tile_flags.writable();
        writable_flags[i] &= ~TILE_MAY_HAVE_ITEM;
    }

    // One of the four tiles beside (x, y) is dangerous; off the map is the edge.
    static bool danger_beside(const int32_t* ter, int w, int h, int x, int y) {
        const int32_t* here = ter + static_cast<size_t>(y) * w + x;
        return (y + 1 < h && (terrain_bits(here[w]) & DANGER)) || (x + 1 < w && (terrain_bits(here[1]) & DANGER)) ||
               (y > 0 && (terrain_bits(here[-w]) & DANGER)) || (x > 0 && (terrain_bits(here[-1]) & DANGER));
    }

    // As in the walking search, a queued tile carries the dir8 step that entered
    // it, and only the neighbours its parent cannot have closed are tried. A
    // parent's diagonal step may be refused, but never one towards a tile beside
    // an open tile it entered: the open tile is beside that corner. So after a
    // straight step the parent closed the two tiles beside the child and the two
    // diagonals across, and after a diagonal step the two tiles beside both.
    static constexpr int STEP_SHIFT = 28;
    static constexpr int32_t SOURCE = 8 << STEP_SHIFT;
    static constexpr int32_t TILE_MASK = (1 << STEP_SHIFT) - 1;

    void spread(int32_t* distance, intptr_t pw, int32_t queued) {
        uint8_t* const free = free_.data();
        const uint8_t* const open = open_.data();
        int32_t* front = queue_.data();
        int32_t* back = front + queued;
        for (int32_t* source = front; source < back; ++source) *source |= SOURCE;
        const intptr_t down = pw;
        const intptr_t up = -pw;
        int32_t level = 0;
        while (front < back) {
            int32_t* const end = back;
            for (; front < end; ++front) {
                const uint32_t entry = static_cast<uint32_t>(*front);
                const intptr_t p = entry & TILE_MASK;
                distance[p] = level;
                const uint8_t left = open[p - 1], right = open[p + 1], above = open[p + up], below = open[p + down];
                // The tile `row + dx` away, entered by dir8 step `i` when `allowed`.
                auto step = [&](intptr_t row, int dx, int i, uint8_t allowed) {
                    const intptr_t n = p + row + dx;
                    const uint8_t f = free[n];
                    const uint8_t take = f & allowed;
                    free[n] = f ^ take;
                    *back = static_cast<int32_t>(n + (static_cast<intptr_t>(i) << STEP_SHIFT));
                    back += take;
                };
                auto e = [&]() { step(0, 1, 0, 1); };
                auto se = [&]() { step(down, 1, 1, right | below); };
                auto s = [&]() { step(down, 0, 2, 1); };
                auto sw = [&]() { step(down, -1, 3, left | below); };
                auto w = [&]() { step(0, -1, 4, 1); };
                auto nw = [&]() { step(up, -1, 5, left | above); };
                auto n = [&]() { step(up, 0, 6, 1); };
                auto ne = [&]() { step(up, 1, 7, right | above); };
                switch (entry >> STEP_SHIFT) {
                    case 0:
                        ne(), e(), se();
                        break;
                    case 2:
                        se(), s(), sw();
                        break;
                    case 4:
                        sw(), w(), nw();
                        break;
                    case 6:
                        nw(), n(), ne();
                        break;
                    case 1:
                        ne(), e(), se(), s(), sw();
                        break;
                    case 3:
                        se(), s(), sw(), w(), nw();
                        break;
                    case 5:
                        sw(), w(), nw(), n(), ne();
                        break;
                    case 7:
                        nw(), n(), ne(), e(), se();
                        break;
                    case 8:
                        e(), se(), s(), sw(), w(), nw(), n(), ne();
                        break;
                    default:
                        __builtin_unreachable();
                }
            }
            ++level;
        }
    }

    std::vector<uint8_t> open_;
    std::vector<uint8_t> free_;
    std::vector<int32_t> queue_;
};

// Keeps one of the tiles tied at the best score, each with equal chance; tiles
// are offered by index on a map `width` wide. The draws for a run of ties are
// made together when the run ends (a better tile, or the result asked for),
// with the same words in the same order as a draw per tie; a run a better tile
// ends only uses up its words. Nothing is drawn before the result is asked for,
// so a scan may run ahead of the draws it stands for. The waiting ties are kept
// in the scratch room, so one scan at a time may use it, until set aside.
class TieBreaker {
public:
    TieBreaker(int start, Point fallback, int width, int height) : best(start), fallback_(fallback), width_(width) {
        std::vector<int32_t>& room = scratch().ties;
        const size_t tiles = width > 0 && height > 0 ? static_cast<size_t>(width) * height : 0;
        if (room.size() < tiles) room.resize(tiles);
        waiting_ = room.data();
    }
    TieBreaker(const TieBreaker&) = delete;
    TieBreaker(TieBreaker&&) = default;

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
        int j = rand_last_one_in(ties_ + 1, waiting_count_);
        if (j >= 0) chosen_ = waiting_[j];
        ties_ += waiting_count_;
        waiting_count_ = 0;
        return chosen_ < 0 ? fallback_ : Point{chosen_ % width_, chosen_ / width_};
    }
    // The waiting ties move out of the scratch room, for another scan to use it.
    void set_aside() {
        kept_.assign(waiting_, waiting_ + waiting_count_);
        waiting_ = kept_.data();
    }

private:
    // The first tile at a score is kept without a draw.
    void restart(int score, int32_t tile) {
        unused_ += waiting_count_;
        waiting_count_ = 0;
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
        waiting_[waiting_count_++] = tile;
    }

    Point fallback_;
    int width_;
    int32_t chosen_ = -1;  // none yet: the fallback
    int ties_ = 0;
    int32_t* waiting_;  // ties since the last draws, in the order offered
    int waiting_count_ = 0;
    int unused_ = 0;  // the words of the runs better tiles ended
    std::vector<int32_t> kept_;
};

// The smaller index becomes the root, so every set's root is its first tile.
void unite(int32_t* parent, int32_t a, int32_t b) {
    int32_t ra = uf_root(parent, a);
    int32_t rb = uf_root(parent, b);
    if (ra < rb)
        parent[rb] = ra;
    else if (rb < ra)
        parent[ra] = rb;
}

}  // namespace

int uf_find(IntGrid& grid, int x, int y) {
    const int width = grid.width();
    const int32_t* cells = grid.data();
    int32_t start = cells[y * width + x];
    if (start == -1) return -1;
    int32_t root = start;
    for (;;) {
        int32_t parent = cells[(root >> 16) * width + (root & 0xFFFF)];
        if (parent == root || parent == -1) break;
        root = parent;
    }
    // A cell that names its root already needs no compression, and no copy of a shared grid.
    if (start == root) return root;
    // Path compression: every cell on the way now names the root.
    int32_t* writable = grid.writable();
    int32_t at = pack(x, y);
    while (at != root) {
        int32_t& cell = writable[(at >> 16) * width + (at & 0xFFFF)];
        int32_t parent = cell;
        cell = root;
        at = parent;
    }
    return root;
}

IntGrid Level::walk_map_from(int x, int y) const {
    if (width <= 0 || height <= 0 || !in_bounds(x, y)) return empty_map(*this);
    LeanSearch& search = lean_search();
    search.reset(width, height);
    open_walkable(*this, search);
    // The source need not be walkable; it is entered first and never again.
    search.add_source(x, y);
    IntGrid map(width, height);
    search.run(map.writable());
    return map;
}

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
    std::vector<WalkSearch>& searches = level.walk_searches;
    for (size_t i = 0; i < searches.size(); ++i) {
        if (same_point(searches[i].source, source)) {
            searches.erase(searches.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

WalkSearch* search_of(Level& level, const Point& source) {
    for (WalkSearch& search : level.walk_searches)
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
// steps are taken without branches, as in spread, and write the map as they go.
void go_on(Level& level, WalkSearch& search, IntGrid& map, int target) {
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
void finish(Level& level, WalkSearch& search, IntGrid& map) {
    const Frame f(level);
    std::vector<int32_t>& queue = scratch().queue;
    size_t pending = static_cast<size_t>(search.back - search.front) / 2;
    size_t needed = static_cast<size_t>(level.width) * level.height + 1;
    if (queue.size() < needed) queue.resize(needed);
    for (size_t k = 0; k < pending; ++k) queue[k] = search.queue[search.front + 2 * k];
    spread(f, search.distance.data(), static_cast<int>(pending));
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
    IntGrid map = empty_map(level);
    if (map.width() == 0 || !level.in_bounds(source.x, source.y)) {
        level.walk_maps.set(i, map);
        return;
    }
    if (static_cast<int>(level.walk_searches.size()) >= LIVE_SEARCHES) {
        // The oldest search lets its map go with it.
        Point oldest = level.walk_searches.front().source;
        level.walk_searches.erase(level.walk_searches.begin());
        for (int j = 0; j < level.walk_maps.size(); ++j)
            if (j != i && same_point(level.walk_map_sources.ref(j), oldest)) level.walk_maps.set(j, IntGrid());
    }
    const Frame f(level);
    level.walk_searches.emplace_back();
    WalkSearch& search = level.walk_searches.back();
    search.source = source;
    search.distance.assign(f.padded_size(), CLOSED);
    const int32_t* ter = level.terrain.data();
    const int w = level.width;
    const int h = level.height;
    for (int ty = 0; ty < h; ++ty) {
        int32_t* __restrict row = search.distance.data() + f.padded(0, ty);
        const int32_t* __restrict terrain_row = ter + ty * w;
        for (int tx = 0; tx < w; ++tx) row[tx] = (terrain_bits(terrain_row[tx]) & WALKABLE) ? UNREACHED : CLOSED;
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
    WalkSearch* search = search_of(level, level.walk_map_sources.ref(i));
    if (!search) return -1;
    go_on(level, *search, map, y * level.width + x);
    return map.get(x, y);
}

// Entry i's whole map.
const IntGrid& finished_map(Level& level, int i) {
    IntGrid& map = level.walk_maps.ref(i);
    if (map.empty()) {
        make_room(level, i);
        const Point& source = level.walk_map_sources.ref(i);
        map = level.walk_map_from(source.x, source.y);
    } else if (WalkSearch* search = search_of(level, level.walk_map_sources.ref(i))) {
        finish(level, *search, map);
    }
    return map;
}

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
    if (std::abs(x2 - x1) >= far || std::abs(y2 - y1) >= far) return finished_map(*this, i).get(x2, y2);
    return entry_value(*this, i, x2, y2);
}

IntGrid Level::cached_walk_map(int x, int y) {
    for (int i = 0; i < walk_map_sources.size(); ++i) {
        const Point& source = walk_map_sources.ref(i);
        if (source.x == x && source.y == y) return finished_map(*this, i);
    }
    return finished_map(*this, add_entry(*this, x, y));
}

IntGrid Level::danger_map() {
    if (width <= 0 || height <= 0) return empty_map(*this);
    static DangerSearch search;
    const Frame f(*this);
    int32_t* distance = closed_distances(f);
    search.run(*this, distance, tiles_holding_items(*this));
    return distances_of(f, distance);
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

namespace {

// Each tile of `row` at most one more than the smallest of the three tiles of
// `other` beside or across from it.
void lower_by_row(int32_t* __restrict row, const int32_t* __restrict other, int w) {
    if (w == 1) {
        row[0] = std::min(row[0], other[0] + 1);
        return;
    }
    row[0] = std::min(row[0], std::min(other[0], other[1]) + 1);
    for (int x = 1; x + 1 < w; ++x)
        row[x] = std::min(row[x], std::min(std::min(other[x - 1], other[x]), other[x + 1]) + 1);
    row[w - 1] = std::min(row[w - 1], std::min(other[w - 2], other[w - 1]) + 1);
}

// Each tile at most one more than the tile before it, taken in order; no
// branches, as the comparisons go either way.
void sweep_rightwards(int32_t* row, int w) {
    int32_t run = row[0];
    for (int x = 1; x < w; ++x) {
        run = std::min(row[x], run + 1);
        row[x] = run;
    }
}

void sweep_leftwards(int32_t* row, int w) {
    int32_t run = row[w - 1];
    for (int x = w - 2; x >= 0; --x) {
        run = std::min(row[x], run + 1);
        row[x] = run;
    }
}

}  // namespace

IntGrid Level::mountain_distance_map() const {
    if (width <= 0 || height <= 0) return empty_map(*this);
    // A search that may enter every tile measures the chessboard distance to the
    // nearest mountain, which two raster passes give exactly: each tile takes
    // the smallest of its four neighbours already passed, plus one.
    constexpr int32_t NONE = 1 << 30;
    const int w = width;
    const int h = height;
    IntGrid map(w, h);
    int32_t* out = map.writable();
    const int32_t* ter = terrain.data();
    bool any = false;
    for (int i = 0; i < w * h; ++i) {
        bool mountain = ter[i] == TERRAIN_MOUNTAIN || ter[i] == TERRAIN_ICY_MOUNTAIN;
        out[i] = mountain ? 0 : NONE;
        any |= mountain;
    }
    if (!any) {
        map.fill(-1);
        return map;
    }
    for (int y = 0; y < h; ++y) {
        int32_t* row = out + y * w;
        if (y > 0) lower_by_row(row, row - w, w);
        sweep_rightwards(row, w);
    }
    for (int y = h - 1; y >= 0; --y) {
        int32_t* row = out + y * w;
        if (y + 1 < h) lower_by_row(row, row + w, w);
        sweep_leftwards(row, w);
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
    danger_distance(0, 0);
    const int32_t* danger = danger_cache.data();
    const int32_t* ter = terrain.data();
    std::vector<int32_t>& parent_store = scratch().parent;
    parent_store.resize(static_cast<size_t>(n_tiles));
    int32_t* parent = parent_store.data();

    // Every pair of touching members is joined. A tile's earlier neighbours
    // (west, north-west, north, north-east) that touch each other were joined
    // already, so each tile needs at most one real join: the north neighbour
    // touches the other three; otherwise west and north-west touch, and
    // north-east is joined apart. A parent always has the smaller index.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int32_t i = y * width + x;
            int32_t d = danger[i] == -1 ? FAR_AWAY : danger[i];
            if (!(terrain_bits(ter[i]) & WALKABLE) || d < threshold) {
                parent[i] = -1;
                continue;
            }
            parent[i] = i;
            int32_t up = i - width;
            if (y > 0 && parent[up] >= 0) {
                parent[i] = up;
                continue;
            }
            if (x > 0 && parent[i - 1] >= 0)
                parent[i] = i - 1;
            else if (x > 0 && y > 0 && parent[up - 1] >= 0)
                parent[i] = up - 1;
            if (y > 0 && x + 1 < width && parent[up + 1] >= 0) unite(parent, i, up + 1);
        }
    }
    // Every member names its root directly. A parent comes before its child, so
    // its cell already names the final root.
    int32_t* cells = labels.writable();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int32_t i = y * width + x;
            int32_t up = parent[i];
            cells[i] = up < 0 ? -1 : up == i ? pack(x, y) : cells[up];
        }
    }
    return labels;
}

bool Level::same_safe_region(int x1, int y1, int x2, int y2, int threshold) {
    if (!in_bounds(x1, y1) || !in_bounds(x2, y2)) return false;
    // A negative threshold would match the empty cache's marker, so it always rebuilds.
    if (threshold != safe_region_threshold || threshold < 0) {
        // The labelling for the last threshold moves to the spares, and the one asked
        // for comes out of them or is built.
        int found = -1;
        for (int i = 0; i < SAFE_REGION_SPARES && threshold >= 0; ++i)
            if (safe_region_spare_threshold[i] == threshold) found = i;
        IntGrid wanted = found >= 0 ? safe_region_spare[found] : IntGrid();
        int last = found >= 0 ? found : SAFE_REGION_SPARES - 1;
        for (int i = last; i > 0; --i) {
            safe_region_spare[i] = safe_region_spare[i - 1];
            safe_region_spare_threshold[i] = safe_region_spare_threshold[i - 1];
        }
        safe_region_spare[0] = safe_region_threshold >= 0 ? safe_region_cache : IntGrid();
        safe_region_spare_threshold[0] = safe_region_threshold;
        safe_region_cache = found >= 0 ? wanted : safe_regions(threshold);
        safe_region_threshold = threshold;
    }
    int r1 = uf_find(safe_region_cache, x1, y1);
    if (r1 == -1) return false;
    return r1 == uf_find(safe_region_cache, x2, y2);
}

namespace {

// One byte per tile: 1 on the tiles same_safe_region (x, y, tile, 0) accepts.
// A member whose cell names the root directly is in the region; any other cell
// is looked up.
void region_of(Level& level, int x, int y, std::vector<uint8_t>& in_region) {
    bool member = level.same_safe_region(x, y, x, y, 0);
    in_region.assign(static_cast<size_t>(level.width) * level.height, 0);
    if (!member) return;
    IntGrid& labels = level.safe_region_cache;
    int32_t root = uf_find(labels, x, y);
    // The labelling safe_regions builds names the root in every member's cell;
    // other members (the grid may come from elsewhere) are looked up.
    const int n_tiles = level.width * level.height;
    const int32_t* cells = labels.data();
    uint8_t* __restrict region = in_region.data();
    const int width = level.width;
    bool direct = true;
    for (int i = 0; i < n_tiles; ++i) {
        int32_t cell = cells[i];
        region[i] = cell == root;
        if (cell == root || cell == -1) continue;
        // uf_find stops at a cell that names itself or a non-member.
        int32_t next = cells[(cell >> 16) * width + (cell & 0xFFFF)];
        direct &= next == cell || next == -1;
    }
    if (direct) return;
    for (int ty = 0; ty < level.height; ++ty) {
        for (int tx = 0; tx < level.width; ++tx) {
            int32_t i = ty * level.width + tx;
            int32_t cell = labels.data()[i];
            if (cell != root && cell != -1) region[i] = uf_find(labels, tx, ty) == root;
        }
    }
}

}  // namespace

void Level::mark_start_region_known(int x, int y) {
    // Same answers as asking same_safe_region for every tile and its neighbours.
    std::vector<uint8_t> in_region;
    region_of(*this, x, y, in_region);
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

namespace {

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
            if (front.x == x && front.y == y) front_map = finished_map(level, 0).data();
        }
        if (front_map) return front_map[ty * level.width + tx];
        return level.walk_distance(x, y, tx, ty);
    }
};

}  // namespace

Point Level::farthest_tile(int x, int y) {
    TieBreaker pick(-1, Point{0, 0}, width, height);
    if (!in_bounds(x, y)) return pick.choice();
    std::vector<uint8_t> in_region;
    region_of(*this, x, y, in_region);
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
    bool grows = farthest_points.size() > 0 && farthest_points.size() <= points.size() &&
                 farthest_nearest.size() == static_cast<size_t>(n_tiles);
    for (int i = 0; grows && i < farthest_points.size(); ++i) grows = same_point(farthest_points.ref(i), points.ref(i));
    if (!grows) {
        farthest_points.clear();
        farthest_nearest.assign(static_cast<size_t>(n_tiles), FAR_AWAY);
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
    TieBreaker pick(-1, Point{0, 0}, width, height);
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
    TieBreaker pick(FAR_AWAY, Point{x, y}, width, height);
    if (!in_bounds(x, y)) return pick.choice();
    std::vector<uint8_t> in_region;
    region_of(*this, x, y, in_region);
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

// Bit k set when tile k of a run of at most 64 has a distance from `low` to
// `high` and, with a mask, is marked in it. The scans test only those tiles: the
// others would take a branch each that no predictor follows.
uint64_t tiles_within(const int16_t* cells, const uint8_t* mask, int count, int16_t low, int16_t high) {
    const Shorts8 lows = Shorts8{} + low;
    const Shorts8 highs = Shorts8{} + high;
    uint64_t bits = 0;
    int k = 0;
    for (; k + 16 <= count; k += 16) {
        const Shorts8 a = load_shorts8(cells + k);
        const Shorts8 b = load_shorts8(cells + k + 8);
        Bytes16 in = pack_bytes((a >= lows) & (a <= highs), (b >= lows) & (b <= highs));
        if (mask) in &= load16(mask + k) != 0;
        bits |= static_cast<uint64_t>(lane_bits(in)) << k;
    }
    for (; k < count; ++k)
        if (cells[k] >= low && cells[k] <= high && (!mask || mask[k])) bits |= uint64_t{1} << k;
    return bits;
}

// The same for a run of whole distances: the tiles at `low` or more.
uint64_t tiles_at_least(const int32_t* cells, int count, int32_t low) {
    const Ints4 lows = Ints4{} + low;
    uint64_t bits = 0;
    int k = 0;
    for (; k + 16 <= count; k += 16) {
        const Bytes16 in = narrow(load_ints4(cells + k) >= lows, load_ints4(cells + k + 4) >= lows,
                                  load_ints4(cells + k + 8) >= lows, load_ints4(cells + k + 12) >= lows);
        bits |= static_cast<uint64_t>(lane_bits(in)) << k;
    }
    for (; k < count; ++k)
        if (cells[k] >= low) bits |= uint64_t{1} << k;
    return bits;
}

// The maps of one spread_clear_points call, kept from call to call so that a
// new random map does not fault in fresh pages for them.
// The point choices never look past FAR_AWAY: the nearest distance starts there
// and a nearest clear tile must be no farther. So the points' maps hold every
// larger distance as one more, in half the memory the scans read.
constexpr int32_t BEYOND = FAR_AWAY + 1;

struct SpreadScratch {
    std::vector<int32_t> from_start;  // the random start's map, whole
    std::vector<int16_t> map;         // a point's, capped at BEYOND
    std::vector<int16_t> nearest;
    std::vector<uint8_t> clear;     // 1 where the mountains are far enough
    std::vector<uint8_t> walkable;  // the tiles every search may enter
    std::vector<uint8_t> spare;
};
SpreadScratch& spread_scratch() {
    static SpreadScratch s;
    return s;
}

// The walking map from (x, y) into `out`, as walk_map_from gives it, with the
// walkable tiles as open_walkable leaves them in a search.
LeanSearch& search_from(const Level& level, const std::vector<uint8_t>& walkable, int x, int y) {
    LeanSearch& search = lean_search();
    search.reset_like(level.width, level.height, walkable);
    search.add_source(x, y);
    return search;
}

void walk_map_into(const Level& level, const std::vector<uint8_t>& walkable, int x, int y, std::vector<int32_t>& out) {
    out.resize(static_cast<size_t>(level.width) * level.height);
    search_from(level, walkable, x, y).run(out.data());
}

void walk_map_into(const Level& level, const std::vector<uint8_t>& walkable, int x, int y, std::vector<int16_t>& out) {
    out.resize(static_cast<size_t>(level.width) * level.height);
    search_from(level, walkable, x, y).run_capped(out.data(), BEYOND);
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
        mountain[i] = ter[i] == TERRAIN_MOUNTAIN || ter[i] == TERRAIN_ICY_MOUNTAIN;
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
int count_open(const std::vector<uint8_t>& tiles) {
    int open = 0;
    for (uint8_t tile : tiles) open += tile;
    return open;
}

Point open_tile_ranked(const std::vector<uint8_t>& tiles, int width, int rank) {
    constexpr size_t BLOCK = 64;
    const size_t pitch = static_cast<size_t>(width) + 2;
    size_t first = 0;
    for (;; first += BLOCK) {
        int open = 0;
        for (size_t i = first; i < first + BLOCK && i < tiles.size(); ++i) open += tiles[i];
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
    bool stale = false;
    for (int i = 0; i < n_tiles && !stale; ++i) stale = flags[i] & TILE_MAY_HAVE_ITEM;
    if (!stale) return;
    const uint8_t* holds_item = tiles_holding_items(level);
    const int32_t* ter = level.terrain.data();
    // The flags are made writable (which may move them) at the first hint dropped.
    int32_t* cells = nullptr;
    for (int i = 0; i < n_tiles; ++i) {
        if (!(flags[i] & TILE_MAY_HAVE_ITEM) || holds_item[i] || (terrain_bits(ter[i]) & DANGER)) continue;
        if (!cells) flags = cells = level.tile_flags.writable();
        cells[i] &= ~TILE_MAY_HAVE_ITEM;
    }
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
        for (int i = 0; i < n; ++i) {
            list.append(farthest_from_all(list));
            if (shown && !shown()) {
                list.clear();
                return;
            }
        }
        for (int i = 0; i < list.size(); ++i) list.set(i, nearest_clear_tile(list.at(i).x, list.at(i).y, min_mountain));
        return;
    }
    const int n_tiles = width * height;
    SpreadScratch& scratch_maps = spread_scratch();

    {
        LeanSearch& search = lean_search();
        search.reset(width, height);
        open_walkable(*this, search);
        scratch_maps.walkable = search.tiles();
    }
    const std::vector<uint8_t>& walkable = scratch_maps.walkable;

    // The first point: farthest from a random walkable tile, within its region.
    int sx = 0;
    int sy = 0;
    if (const int open = count_open(walkable)) {
        const Point start = open_tile_ranked(walkable, width, rand_int(open));
        sx = start.x;
        sy = start.y;
    }
    drop_stale_item_hints(*this);
    {
        TieBreaker pick(-1, Point{0, 0}, width, height);
        if (is_walkable(sx, sy)) {
            std::vector<int32_t>& from_start = scratch_maps.from_start;
            walk_map_into(*this, walkable, sx, sy, from_start);
            const int32_t* cells = from_start.data();
            for (int first = 0; first < n_tiles; first += SCAN_BLOCK) {
                const int count = std::min(SCAN_BLOCK, n_tiles - first);
                for (uint64_t bits = tiles_at_least(cells + first, count, std::max(pick.best, 0)); bits;
                     bits &= bits - 1) {
                    const int t = first + __builtin_ctzll(bits);
                    if (cells[t] >= pick.best) pick.offer_greatest(cells[t], t);
                }
            }
        }
        list.append(pick.choice());
        if (shown && !shown()) {
            list.clear();
            return;
        }
    }

    // Every point moves to the nearest tile of its region clear of the
    // mountains. Each point's scan runs while its map is at hand; its draws are
    // made at the end, point by point, as the rules order them.
    std::vector<uint8_t>& clear_tiles = scratch_maps.clear;
    mark_clear_of_mountains(*this, min_mountain, clear_tiles, scratch_maps.spare);
    const uint8_t* __restrict clear = clear_tiles.data();
    std::vector<TieBreaker> clear_picks;
    clear_picks.reserve(static_cast<size_t>(n));
    auto scan_clear = [&](const Point p, const int16_t* __restrict cells) {
        TieBreaker pick(FAR_AWAY, p, width, height);
        if (is_walkable(p.x, p.y)) {
            // A walk is never shorter than its count of rows, so rows farther
            // below the point than the best distance so far hold no candidate.
            for (int first = 0; first < n_tiles && first < (p.y + pick.best + 1) * width; first += SCAN_BLOCK) {
                const int end = std::min(first + SCAN_BLOCK, n_tiles);
                const int16_t best = static_cast<int16_t>(pick.best);
                for (uint64_t bits = tiles_within(cells + first, clear + first, end - first, 0, best); bits;
                     bits &= bits - 1) {
                    const int t = first + __builtin_ctzll(bits);
                    if (cells[t] <= pick.best) pick.offer_smallest(cells[t], t);
                }
            }
        }
        pick.set_aside();
        clear_picks.push_back(std::move(pick));
    };

    // Each further point: farthest from its nearest point so far. A tile some
    // point cannot reach holds -1, which stays the smallest.
    std::vector<int16_t>& nearest = scratch_maps.nearest;
    nearest.assign(static_cast<size_t>(n_tiles), FAR_AWAY);
    std::vector<int16_t>& map = scratch_maps.map;
    while (list.size() < n) {
        const Point p = list.at(list.size() - 1);
        walk_map_into(*this, walkable, p.x, p.y, map);
        const int16_t* __restrict cells = map.data();
        int16_t* __restrict near = nearest.data();
        TieBreaker pick(-1, Point{0, 0}, width, height);
        // A block of tiles all below the best so far changes nothing; most are.
        for (int first = 0; first < n_tiles; first += SCAN_BLOCK) {
            const int end = std::min(first + SCAN_BLOCK, n_tiles);
            int32_t top = -1;
            for (int i = first; i < end; ++i) {
                int16_t m = std::min(near[i], cells[i]);
                near[i] = m;
                top = std::max<int32_t>(top, m);
            }
            if (top < 0 || top < pick.best) continue;
            const int16_t low = static_cast<int16_t>(std::max(pick.best, 0));
            for (uint64_t bits = tiles_within(near + first, nullptr, end - first, low, INT16_MAX); bits;
                 bits &= bits - 1) {
                const int i = first + __builtin_ctzll(bits);
                if (near[i] >= pick.best) pick.offer_greatest(near[i], i);
            }
        }
        list.append(pick.choice());
        if (shown && !shown()) {
            list.clear();
            return;
        }
        scan_clear(p, cells);
    }
    const Point last = list.at(n - 1);
    walk_map_into(*this, walkable, last.x, last.y, map);
    scan_clear(last, map.data());
    for (int i = 0; i < n; ++i) list.set(i, clear_picks[static_cast<size_t>(i)].choice());
}
