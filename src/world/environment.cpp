#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/byte_lanes.h"
#include "base/int_grid.h"
#include "base/turn_clock.h"
#include "creature/creature.h"
#include "creature/creature_actions.h"
#include "text/message.h"
#include "world/item.h"
#include "world/level.h"
#include "world/level_scratch.h"
#include "world/terrain.h"
#include "world/union_find.h"

namespace {

constexpr int MOISTURE_LIMIT = 1000;
constexpr int FIRE_DAMAGE = 10;

int clamp_moisture(int m) {
    return m > MOISTURE_LIMIT ? MOISTURE_LIMIT : (m < -MOISTURE_LIMIT ? -MOISTURE_LIMIT : m);
}

// The limits as bytes, compared with moistures saturated to a byte: a terrain
// that cannot flood has 127 and one that cannot burn -128, which no saturated
// moisture passes.
int8_t flood_byte(const TerrainDef& def) {
    return static_cast<int8_t>(def.floods_into != 0 ? def.flood_limit : INT8_MAX);
}

int8_t ignite_byte(const TerrainDef& def) {
    return static_cast<int8_t>(def.burns_into != 0 ? def.ignite_limit : INT8_MIN);
}

// Terrains with the same limits and the same change of their own share a
// class, numbered in the order of the table, so that sixteen tiles find each
// of them with one shuffle.
constexpr int LIMIT_CLASSES = 16;

struct LimitClasses {
    uint8_t of[TERRAIN_COUNT];
    int8_t flood[LIMIT_CLASSES];
    int8_t ignite[LIMIT_CLASSES];
    bool counted[LIMIT_CLASSES];  // can turn, so its moisture decides whether the level settled
    int8_t self[LIMIT_CLASSES];
};

LimitClasses make_limit_classes() {
    LimitClasses c{};
    int count = 0;
    for (int t = 0; t < TERRAIN_COUNT; ++t) {
        const TerrainDef& def = TERRAIN_TABLE[t];
        const bool counted = def.floods_into != 0 || def.burns_into != 0;
        int k = 0;
        while (k < count && (c.flood[k] != flood_byte(def) || c.ignite[k] != ignite_byte(def) ||
                             c.counted[k] != counted || c.self[k] != def.self_moisture))
            ++k;
        if (k == count) {
            if (count == LIMIT_CLASSES) {
                std::fprintf(stderr, "the terrain table has more than %d classes of limits\n", LIMIT_CLASSES);
                std::abort();
            }
            c.flood[k] = flood_byte(def);
            c.ignite[k] = ignite_byte(def);
            c.counted[k] = counted;
            c.self[k] = static_cast<int8_t>(def.self_moisture);
            ++count;
        }
        c.of[t] = static_cast<uint8_t>(k);
    }
    return c;
}

const LimitClasses& limit_classes() {
    static const LimitClasses classes = make_limit_classes();
    return classes;
}

// The moisture columns of the terrain table, unpacked for the tile loops.
struct MoistureRules {
    int8_t self[TERRAIN_COUNT];
    int32_t flood_above[TERRAIN_COUNT];  // INT_MAX where water does not act
    int32_t burn_below[TERRAIN_COUNT];   // INT_MIN where the terrain cannot burn
    uint8_t floods_into[TERRAIN_COUNT];
    uint8_t burns_into[TERRAIN_COUNT];
    uint8_t counted[TERRAIN_COUNT];   // can turn, so its moisture decides whether the level settled
    uint8_t openable[TERRAIN_COUNT];  // open unless an item lies on it
    uint8_t member[TERRAIN_COUNT];    // belongs to the body of water when item-free and joined to water
    int8_t spread[TERRAIN_COUNT];
    uint8_t limit_class[TERRAIN_COUNT];
    int reach;  // the most one update can add to or take from a tile
};

MoistureRules make_rules() {
    MoistureRules r{};
    for (int t = 0; t < TERRAIN_COUNT; ++t) {
        const TerrainDef& def = TERRAIN_TABLE[t];
        r.self[t] = static_cast<int8_t>(def.self_moisture);
        r.flood_above[t] = def.floods_into != 0 ? def.flood_limit : INT_MAX;
        r.burn_below[t] = def.burns_into != 0 ? def.ignite_limit : INT_MIN;
        r.floods_into[t] = def.floods_into;
        r.burns_into[t] = def.burns_into;
        r.counted[t] = def.floods_into != 0 || def.burns_into != 0;
        r.openable[t] = terrain_can_be_open(t);
        r.member[t] = terrain_can_be_open(t) && def.wet_spread > 0;
        r.spread[t] = static_cast<int8_t>(def.wet_spread);
        r.limit_class[t] = limit_classes().of[t];
    }
    int spread = 0;
    int self = 0;
    for (int t = 0; t < TERRAIN_COUNT; ++t) {
        spread = std::max(spread, std::abs(static_cast<int>(TERRAIN_TABLE[t].wet_spread)));
        self = std::max(self, std::abs(static_cast<int>(TERRAIN_TABLE[t].self_moisture)));
    }
    r.reach = 8 * spread + self;
    return r;
}

const MoistureRules& rules() {
    static const MoistureRules table = make_rules();
    return table;
}

// A terrain number outside the table reads as the edge, as terrain_def does.
int row_of(int32_t type) {
    return static_cast<uint32_t>(type) < static_cast<uint32_t>(TERRAIN_COUNT) ? type : 0;
}

// The same columns as byte tables, for sixteen tiles at a time.
constexpr int8_t KIND_OPENABLE = 1;
constexpr int8_t KIND_MEMBER = 2;  // item-free, it may belong to the body of water
constexpr int8_t KIND_WATER = 4;

struct LaneRules {
    ByteTable32 kind;
    ByteTable32 spread;
    ByteTable32 limit_class;
    ByteTable32 floods_into;
    ByteTable32 burns_into;
    // By limit class: the limits, and -1 where the terrain can turn (its moisture
    // decides whether the level settled).
    Bytes16 flood;
    Bytes16 ignite;
    Bytes16 counted;
    Bytes16 self;
};

static_assert(TERRAIN_COUNT <= 32, "terrain rows are looked up in 32-entry byte tables");

LaneRules make_lane_rules() {
    LaneRules l{};
    for (int t = 0; t < TERRAIN_COUNT; ++t) {
        const TerrainDef& def = TERRAIN_TABLE[t];
        int kind = 0;
        if (terrain_can_be_open(t)) kind |= KIND_OPENABLE;
        if (terrain_can_be_open(t) && def.wet_spread > 0) kind |= KIND_MEMBER;
        if (t == TERRAIN_WATER) kind |= KIND_WATER;
        l.kind.set(t, kind);
        l.spread.set(t, def.wet_spread);
        l.limit_class.set(t, limit_classes().of[t]);
        l.floods_into.set(t, def.floods_into);
        l.burns_into.set(t, def.burns_into);
    }
    for (int k = 0; k < LIMIT_CLASSES; ++k) {
        l.flood[k] = limit_classes().flood[k];
        l.ignite[k] = limit_classes().ignite[k];
        l.counted[k] = static_cast<int8_t>(limit_classes().counted[k] ? -1 : 0);
        l.self[k] = limit_classes().self[k];
    }
    return l;
}

const LaneRules& lane_rules() {
    static const LaneRules table = make_lane_rules();
    return table;
}

constexpr int BLOCK = 16;

// The whole-map loops built a second time for processors with AVX2, whose
// three-operand forms of the same instructions spare most register copies.
#if defined(SIMD_AVX2_CLONES)
#define ENVIRONMENT_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ENVIRONMENT_CLONES
#endif

// A tile index's row without a division: the quotient is at least 0.5 / width
// away from the next whole number, far beyond the rounding of a double.
struct TileRows {
    double per_row;
    explicit TileRows(int w) : per_row(w > 0 ? 1.0 / w : 0.0) {}
    int row(int32_t i) const { return static_cast<int>((i + 0.5) * per_row); }
};

int blocks_across(int width) {
    return (width + BLOCK - 1) / BLOCK;
}

// 64-bit words per row of the live blocks.
int live_words(int width) {
    return (blocks_across(width) + 63) / 64;
}

void prepare_scratch(Level& level) {
    EnvironmentScratch& s = level.scratch().environment;
    if (s.width == level.width && s.height == level.height) return;
    size_t n = static_cast<size_t>(level.width) * static_cast<size_t>(level.height);
    s.turning.assign(static_cast<size_t>(blocks_across(level.width)) * static_cast<size_t>(level.height), {});
    s.turning_count = 0;
    s.runs.reserve(n / 2 + 2);
    s.parent.reserve(n / 2 + 2);
    s.items.assign(n, 0);
    // Spare bytes at the ends of the byte grids: the loops read sixteen at a time.
    s.covered.assign(n + 16, 0);
    s.kind.assign(n + 16, 0);
    s.limits.assign(n + 16, 0);
    // The borders stay closed and dry for good; the loops rewrite only the inside.
    s.open.assign(static_cast<size_t>(level.width + 2) * static_cast<size_t>(level.height + 2) + 32, 0);
    s.give.assign(s.open.size(), 0);
    s.member_bits.assign(static_cast<size_t>(level.width / 64 + 1), 0);
    s.water_bits.assign(s.member_bits.size(), 0);
    size_t blocks = static_cast<size_t>(blocks_across(level.width)) * static_cast<size_t>(level.height);
    s.gifts.assign(blocks * BLOCK, 0);
    s.live.assign(static_cast<size_t>(live_words(level.width)) * static_cast<size_t>(level.height), 0);
    s.regather.assign(s.live.size(), 0);
    s.covered_slot.assign(n, -1);
    s.washable.assign(n, 0);
    s.washable_tiles.clear();
    s.width = level.width;
    s.height = level.height;
    s.row_words = live_words(level.width);
    s.kept = false;
}

void cover_tile(EnvironmentScratch& s, int32_t i) {
    s.covered[i] = 1;
    s.covered_slot[i] = static_cast<int32_t>(s.covered_tiles.size());
    s.covered_tiles.push_back(i);
}

void uncover_tile(EnvironmentScratch& s, int32_t i) {
    s.covered[i] = 0;
    int32_t slot = s.covered_slot[i];
    int32_t last = s.covered_tiles.back();
    s.covered_tiles[slot] = last;
    s.covered_slot[last] = slot;
    s.covered_tiles.pop_back();
    s.covered_slot[i] = -1;
}

// Every tile's item count from the level's list.
void count_items_afresh(Level& level) {
    EnvironmentScratch& s = level.scratch().environment;
    std::fill(s.items.begin(), s.items.end(), 0);
    std::fill(s.covered.begin(), s.covered.end(), 0);
    for (int32_t i : s.covered_tiles) s.covered_slot[i] = -1;
    s.covered_tiles.clear();
    s.items_off_map = 0;
    for (const Item* item = level.items; item; item = item->next) {
        if (!level.in_bounds(item->x, item->y)) {
            ++s.items_off_map;
            continue;
        }
        int32_t i = item->x + item->y * level.width;
        if (s.items[i]++ == 0) cover_tile(s, i);
    }
}

// Joins the set of node b with the set whose root is `root` and gives the root of
// the union; node 0, the water node, always stays a root.
int unite(int32_t* parent, int root, int b) {
    int other = uf_root(parent, b);
    if (other == root) return root;
    if (root == 0 || other == 0) {
        parent[root == 0 ? other : root] = 0;
        return 0;
    }
    parent[root] = other;
    return other;
}

uint32_t first_lanes(int n) {
    return n >= 16 ? 0xFFFFu : (1u << n) - 1;
}

// Sixteen terrain numbers from `at`, of which the first n are the row's.
void load_types(const int32_t* at, int n, int32_t (&out)[16]) {
    std::memset(out, 0, sizeof out);
    std::memcpy(out, at, sizeof(int32_t) * static_cast<size_t>(n));
}

Bytes16 terrain_rows(const int32_t* types) {
    typedef uint32_t Unsigned4 __attribute__((vector_size(16)));
    Ints4 q[4];
    for (int k = 0; k < 4; ++k) {
        Ints4 t = load_ints4(types + 4 * k);
        q[k] = t & reinterpret_cast<Ints4>(reinterpret_cast<Unsigned4>(t) < static_cast<uint32_t>(TERRAIN_COUNT));
    }
    return narrow(q[0], q[1], q[2], q[3]);
}

// One row's terrain rows, open tiles and gifts (water and mud count as giving
// until the body is known), and its water and mud as bits for the runs.
void classify_row(EnvironmentScratch& s, const int32_t* terrain, int w, int y) {
    const LaneRules& l = lane_rules();
    int pw = w + 2;
    uint8_t* kind = s.kind.data() + static_cast<size_t>(y) * w;
    uint8_t* limits = s.limits.data() + static_cast<size_t>(y) * w;
    const uint8_t* covered = s.covered.data() + static_cast<size_t>(y) * w;
    uint8_t* open = s.open.data() + (y + 1) * pw + 1;
    int8_t* give = s.give.data() + (y + 1) * pw + 1;
    uint64_t* members = s.member_bits.data();
    uint64_t* water = s.water_bits.data();
    std::fill(s.member_bits.begin(), s.member_bits.end(), 0);
    std::fill(s.water_bits.begin(), s.water_bits.end(), 0);
    for (int x = 0; x < w; x += 16) {
        int n = std::min(16, w - x);
        int32_t tail[16];
        const int32_t* types = terrain + x;
        if (n < 16) {
            load_types(types, n, tail);
            types = tail;
        }
        Bytes16 rows = terrain_rows(types);
        Bytes16 bits = lookup(l.kind, rows);
        Bytes16 free = load16(covered + x) == 0;
        Bytes16 opened = ((bits & KIND_OPENABLE) != 0) & free;
        Bytes16 member = ((bits & KIND_MEMBER) != 0) & free;
        Bytes16 spread = lookup(l.spread, rows);
        Bytes16 gives = spread & (member | (spread < 0));
        store_first(kind + x, rows, n);
        store_first(limits + x, lookup(l.limit_class, rows), n);
        store_first(open + x, opened, n);
        store_first(give + x, gives, n);
        uint32_t lanes = first_lanes(n);
        members[x / 64] |= static_cast<uint64_t>(lane_bits(member) & lanes) << (x % 64);
        water[x / 64] |= static_cast<uint64_t>(lane_bits(member & ((bits & KIND_WATER) != 0)) & lanes) << (x % 64);
    }
}

// The first x at or after `from` whose bit is `value`, or w.
int next_bit(const uint64_t* bits, int from, int w, bool value) {
    int x = from;
    while (x < w) {
        uint64_t word = bits[x >> 6];
        if (!value) word = ~word;
        word >>= (x & 63);
        if (word) return std::min(w, x + __builtin_ctzll(word));
        x = (x | 63) + 1;
    }
    return w;
}

bool any_bit(const uint64_t* bits, int x0, int x1) {
    int x = x0;
    while (x < x1) {
        int end = std::min(x1, (x | 63) + 1);
        uint64_t word = bits[x >> 6] >> (x & 63);
        int count = end - x;
        if (count < 64 && (word & ((uint64_t{1} << count) - 1))) return true;
        if (count == 64 && word) return true;
        x = end;
    }
    return false;
}

// Marks the open tiles and builds the body of water by union-find over runs of
// water and mud along the rows: a run and the runs of the row above it that share
// a column are joined, which joins exactly the orthogonal neighbours. A run with
// water in it starts out joined with node 0, so all water tiles share one set as
// if each were joined with the first. The result is kept as what each tile gives
// its neighbours in the soaking step: its wet_spread, or nothing for water and
// mud outside the body.
void build_water_body(Level& level) {
    EnvironmentScratch& s = level.scratch().environment;
    int w = level.width;
    int h = level.height;
    int pw = w + 2;
    const int32_t* terrain = level.terrain.data();
    std::vector<EnvironmentScratch::WaterRun>& runs = s.runs;
    std::vector<int32_t>& parent = s.parent;
    runs.clear();
    parent.clear();
    runs.push_back({-1, 0, 0});
    parent.push_back(0);
    int above_first = 1;
    int above_end = 1;
    for (int y = 0; y < h; ++y) {
        classify_row(s, terrain + static_cast<size_t>(y) * w, w, y);
        const uint64_t* members = s.member_bits.data();
        int row_first = static_cast<int>(runs.size());
        int above = above_first;
        for (int x0 = next_bit(members, 0, w, true); x0 < w; x0 = next_bit(members, x0, w, true)) {
            int x = next_bit(members, x0, w, false);
            bool water = any_bit(s.water_bits.data(), x0, x);
            int node = static_cast<int>(runs.size());
            runs.push_back({y, x0, x});
            parent.push_back(water ? 0 : node);
            int root = water ? 0 : node;
            while (above < above_end && runs[above].x1 <= x0) ++above;
            int last = above;
            for (int k = above; k < above_end && runs[k].x0 < x; ++k) {
                root = unite(parent.data(), root, k);
                last = k;
            }
            // The last run above that touched this one may touch the next run too.
            above = last;
            x0 = x;
        }
        above_first = row_first;
        above_end = static_cast<int>(runs.size());
    }
    for (int k = 1; k < static_cast<int>(runs.size()); ++k) {
        if (uf_root(parent.data(), k) == 0) continue;
        const EnvironmentScratch::WaterRun& run = runs[k];
        std::memset(s.give.data() + (run.y + 1) * pw + 1 + run.x0, 0, static_cast<size_t>(run.x1 - run.x0));
    }
}

// Marks the blocks of row y whose tiles may take from tile (x, y); those of the
// rows above and below are gathered with them.
inline void regather_around(EnvironmentScratch& s, int x, int y) {
    uint64_t* row = s.regather.data() + static_cast<size_t>(y) * s.row_words;
    unsigned b0 = static_cast<unsigned>(std::max(0, x - 1)) / BLOCK;
    unsigned b1 = static_cast<unsigned>(std::min(s.width - 1, x + 1)) / BLOCK;
    row[b0 / 64] |= uint64_t{1} << (b0 % 64);
    row[b1 / 64] |= uint64_t{1} << (b1 % 64);
}

// A tile joining the body of water; the tiles it gives to are gathered again.
void set_give(EnvironmentScratch& s, int x, int y, int value) {
    int8_t& give = s.give[(y + 1) * (s.width + 2) + x + 1];
    if (give == value) return;
    give = static_cast<int8_t>(value);
    regather_around(s, x, y);
}

// The item tiles among tile i at (x, y) and its four neighbours.
void watch_for_washing(EnvironmentScratch& s, int x, int y, int32_t i) {
    if (s.covered_tiles.empty()) return;
    const uint8_t* covered = s.covered.data();
    if (covered[i]) s.wash_watch.push_back(i);
    if (x > 0 && covered[i - 1]) s.wash_watch.push_back(i - 1);
    if (x + 1 < s.width && covered[i + 1]) s.wash_watch.push_back(i + 1);
    if (y > 0 && covered[i - s.width]) s.wash_watch.push_back(i - s.width);
    if (y + 1 < s.height && covered[i + s.width]) s.wash_watch.push_back(i + s.width);
}

// Its block soaked at the next update, its gifts unchanged.
inline void keep_live(EnvironmentScratch& s, int x, int y) {
    unsigned b = static_cast<unsigned>(x) / BLOCK;
    s.live[static_cast<size_t>(y) * s.row_words + b / 64] |= uint64_t{1} << (b % 64);
}

// Classifies tile i at (x, y) again after its terrain or its cover changed.
// What its neighbours take from it, and it from them, follows from its open
// flag, its gift and its own change alone: when none of them moved (land that
// floods into mud not yet joined to the body, mud into water, forest into
// grass), nothing is gathered again, and only its own block is soaked again.
inline void reclassify(EnvironmentScratch& s, const MoistureRules& r, const int32_t* terrain, int x, int y, int32_t i) {
    watch_for_washing(s, x, y, i);
    int before = s.kind[i];
    int t = row_of(terrain[i]);
    s.kind[i] = static_cast<uint8_t>(t);
    s.limits[i] = r.limit_class[t];
    int cell = (y + 1) * (s.width + 2) + x + 1;
    bool item_free = !s.covered[i];
    uint8_t open = r.openable[t] && item_free ? 0xFF : 0;
    bool candidate = r.member[t] && item_free;
    bool joined = s.give[cell] > 0;
    if (joined && (!candidate || (before == TERRAIN_WATER && t != TERRAIN_WATER))) {
        s.open[cell] = open;
        s.body_broken = true;
        return;
    }
    const bool gives = r.spread[t] < 0 || (candidate && joined);
    int8_t give = gives ? r.spread[t] : int8_t{0};
    if (open != s.open[cell] || give != s.give[cell] || r.self[t] != r.self[before])
        regather_around(s, x, y);
    else
        keep_live(s, x, y);
    s.open[cell] = open;
    s.give[cell] = give;
    if (candidate && !joined) s.joining.push_back(i);
}

// Candidates that are water, or touch the body, join it with every candidate
// they reach through orthogonal steps. Joining only ever adds to the body, so
// these floods give the body a full rebuild would. The floods step over the
// padded grids, whose closed border ends them without tests of the bounds: a
// candidate is an open tile whose terrain may belong to the body.
void join_body(Level& level) {
    const MoistureRules& r = rules();
    EnvironmentScratch& s = level.scratch().environment;
    const int w = level.width;
    const int pw = w + 2;
    std::vector<int32_t>& queue = s.joining;
    const TileRows rows(w);
    const size_t waiting = queue.size();
    // The flood's tiles follow the waiting ones as pairs: the padded cell, then the tile.
    const int32_t steps[4][2] = {{pw, w}, {1, 1}, {-pw, -w}, {-1, -1}};
    auto join = [&](int32_t cell, int32_t i) {
        int y = rows.row(i);
        set_give(s, i - y * w, y, r.spread[s.kind[i]]);
        queue.push_back(cell);
        queue.push_back(i);
    };
    for (size_t k = 0; k < waiting; ++k) {
        const int32_t i = queue[k];
        const int y = rows.row(i);
        const int32_t cell = i + 2 * y + pw + 1;
        const int8_t* give = s.give.data();
        if (give[cell] > 0 || !s.open[cell] || !r.member[s.kind[i]]) continue;
        bool joins = s.kind[i] == TERRAIN_WATER || give[cell + pw] > 0 || give[cell + 1] > 0 || give[cell - pw] > 0 ||
                     give[cell - 1] > 0;
        if (!joins) continue;
        size_t flood = queue.size();
        join(cell, i);
        while (flood < queue.size()) {
            const int32_t c = queue[flood];
            const int32_t j = queue[flood + 1];
            flood += 2;
            for (const auto& step : steps) {
                const int32_t nc = c + step[0];
                const int32_t n = j + step[1];
                if (s.give[nc] > 0 || !s.open[nc] || !r.member[s.kind[n]]) continue;
                join(nc, n);
            }
        }
    }
    queue.clear();
}

// Lanes 0..n-1 set.
Bytes16 first_lanes_mask(int n) {
    static const Bytes16 index = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    return index < static_cast<int8_t>(n);
}

// The grids one row of blocks is gathered from and into, held in locals: the
// byte stores could otherwise touch any field the loops read.
struct GatherRow {
    const uint8_t* open;  // the padded grids at the row's first tile
    const int8_t* give;
    const uint8_t* limits;  // the row's limit classes, from its first tile
    int8_t* gifts;          // the row's blocks
    int pw;
};

GatherRow gather_row(EnvironmentScratch& s, int y) {
    int pw = s.width + 2;
    size_t padded_row = static_cast<size_t>(blocks_across(s.width)) * BLOCK;
    return {s.open.data() + (y + 1) * pw + 1, s.give.data() + (y + 1) * pw + 1,
            s.limits.data() + static_cast<size_t>(y) * s.width, s.gifts.data() + y * padded_row, pw};
}

// The gifts sixteen tiles from x take from their eight neighbours, each before
// the test that the tile itself is open (`in`).
struct NeighbourGifts {
    Bytes16 in;
    Bytes16 part[8];
};

__attribute__((always_inline)) inline NeighbourGifts neighbour_gifts(const uint8_t* open, const int8_t* give, int pw,
                                                                     int x) {
    const uint8_t* o = open + x;
    const int8_t* g = give + x;
    NeighbourGifts n;
    n.in = load16(o);
    Bytes16 open_n = load16(o - pw), open_s = load16(o + pw);
    Bytes16 open_w = load16(o - 1), open_e = load16(o + 1);
    // A diagonal gift needs an open tile beside the corner.
    n.part[0] = load16(g - pw - 1) & (open_n | open_w);
    n.part[1] = load16(g - pw + 1) & (open_n | open_e);
    n.part[2] = load16(g + pw - 1) & (open_s | open_w);
    n.part[3] = load16(g + pw + 1) & (open_s | open_e);
    n.part[4] = load16(g - pw);
    n.part[5] = load16(g + pw);
    n.part[6] = load16(g - 1);
    n.part[7] = load16(g + 1);
    return n;
}

// Sixteen tiles from x: the gifts each takes from its neighbours and its own
// change, summed. Bytes hold the sums because the terrain table's spreads lie
// within -2..1. Lanes outside `keep` (past the row's end) take nothing.
__attribute__((always_inline)) inline void gather_block(const GatherRow& row, const LaneRules& l, int x, Bytes16 keep) {
    const NeighbourGifts n = neighbour_gifts(row.open, row.give, row.pw, x);
    Bytes16 self = lookup16(l.self, load16(row.limits + x));
    Bytes16 around =
        ((n.part[0] + n.part[1]) + (n.part[2] + n.part[3])) + ((n.part[4] + n.part[5]) + (n.part[6] + n.part[7]));
    Bytes16 sum = ((around & n.in) + self) & keep;
    std::memcpy(row.gifts + x, &sum, sizeof sum);
}

// Lanes below 0 where one of the additions sixteen tiles from x take dries them.
__attribute__((always_inline)) inline Bytes16 drying_lanes(const uint8_t* open, const int8_t* give, int pw,
                                                           const uint8_t* limits, const LaneRules& l, int x) {
    const NeighbourGifts n = neighbour_gifts(open, give, pw, x);
    Bytes16 any =
        ((n.part[0] | n.part[1]) | (n.part[2] | n.part[3])) | ((n.part[4] | n.part[5]) | (n.part[6] | n.part[7]));
    return (any & n.in) | lookup16(l.self, load16(limits + x));
}

// The lanes of the block from x that lie on a row of w tiles.
Bytes16 row_lanes(int x, int w, Bytes16 last) {
    return x + BLOCK <= w ? Bytes16{} - 1 : last;
}

// Every block gathered again and soaked at the next update.
ENVIRONMENT_CLONES void gather_all(EnvironmentScratch& s) {
    const LaneRules l = lane_rules();
    const int w = s.width;
    const int h = s.height;
    const int bw = blocks_across(w);
    const int words = live_words(w);
    const Bytes16 last = first_lanes_mask(w - (bw - 1) * BLOCK);
    for (int y = 0; y < h; ++y) {
        const GatherRow row = gather_row(s, y);
        for (int b = 0; b < bw; ++b) gather_block(row, l, b * BLOCK, row_lanes(b * BLOCK, w, last));
    }
    uint64_t* live = s.live.data();
    for (int y = 0; y < h; ++y) {
        for (int word = 0; word < words; ++word) {
            int count = std::min(64, bw - word * 64);
            live[y * words + word] = count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
        }
    }
    std::fill(s.regather.begin(), s.regather.end(), 0);
}

// The marked blocks, and those above and below them, gathered again; they are
// soaked at the next update.
ENVIRONMENT_CLONES void gather_marked(EnvironmentScratch& s) {
    const LaneRules l = lane_rules();
    const int w = s.width;
    const int h = s.height;
    const int words = live_words(w);
    const Bytes16 last = first_lanes_mask(w - (blocks_across(w) - 1) * BLOCK);
    const uint64_t* marks = s.regather.data();
    // Before an update usually nothing is marked: only item moves mark blocks there.
    if (std::all_of(s.regather.begin(), s.regather.end(), [](uint64_t bits) { return bits == 0; })) return;
    uint64_t* live = s.live.data();
    for (int y = 0; y < h; ++y) {
        const GatherRow row = gather_row(s, y);
        for (int word = 0; word < words; ++word) {
            size_t at = static_cast<size_t>(y) * words + word;
            uint64_t bits = marks[at];
            if (y > 0) bits |= marks[at - words];
            if (y + 1 < h) bits |= marks[at + words];
            live[at] |= bits;
            for (; bits; bits &= bits - 1) {
                int x = (word * 64 + __builtin_ctzll(bits)) * BLOCK;
                gather_block(row, l, x, row_lanes(x, w, last));
            }
        }
    }
    std::fill(s.regather.begin(), s.regather.end(), 0);
}

void build_kept_afresh(Level& level) {
    EnvironmentScratch& s = level.scratch().environment;
    prepare_scratch(level);
    count_items_afresh(level);
    build_water_body(level);
    gather_all(s);
    s.stale_tiles.clear();
    s.joining.clear();
    s.body_broken = false;
    s.wash_watch.clear();
    s.wash_all = true;
    s.kept = true;
    s.within_limits = false;
}

// Brings the tiles whose cover changed, and the body of water, up to date.
void apply_changes(Level& level) {
    EnvironmentScratch& s = level.scratch().environment;
    const TileRows rows(level.width);
    for (int32_t i : s.stale_tiles) {
        int y = rows.row(i);
        reclassify(s, rules(), level.terrain.data(), i - y * level.width, y, i);
    }
    s.stale_tiles.clear();
    if (s.body_broken) {
        s.body_broken = false;
        s.joining.clear();
        build_water_body(level);
        gather_all(s);
        return;
    }
    join_body(level);
    gather_marked(s);
}

// Makes the kept tiles describe the level as it is.
void sync_kept(Level& level) {
    EnvironmentScratch& s = level.scratch().environment;
    bool afresh = !s.kept || s.width != level.width || s.height != level.height ||
                  level.terrain.data() != s.terrain_seen.data() || level.moisture.data() != s.moisture_seen.data();
    if (afresh)
        build_kept_afresh(level);
    else
        apply_changes(level);
    s.terrain_seen = level.terrain;
    s.moisture_seen = level.moisture;
}

// What a tile receives while the tiles are visited in row-major order, applied
// one addition at a time with the clamp after each: its neighbours give when they
// are visited, its own change comes at its own place. A 0 is no addition at all.
// When every addition has the same sign, clamping once at the end is the same.
int soaked_near_limit(int m, const int (&parts)[9]) {
    int sum = 0;
    bool any_below = false;
    bool any_above = false;
    for (int part : parts) {
        sum += part;
        any_below = any_below || part < 0;
        any_above = any_above || part > 0;
    }
    if (m >= -MOISTURE_LIMIT && m <= MOISTURE_LIMIT) {
        if (!any_below) return m + sum > MOISTURE_LIMIT ? MOISTURE_LIMIT : m + sum;
        if (!any_above) return m + sum < -MOISTURE_LIMIT ? -MOISTURE_LIMIT : m + sum;
    }
    for (int part : parts)
        if (part != 0) m = clamp_moisture(m + part);
    return m;
}

// One row of the soaking step.
struct SoakRow {
    const uint8_t* open;  // the padded grids at the row's first tile
    const int8_t* give;
    int pw;
    const uint8_t* kinds;  // the row's terrain rows and limit classes, from its first tile
    const uint8_t* limits;
};

// The soaking of tiles x..x+n-1 one by one, exact near the ends of the scale.
// Gives the lanes whose moisture changed.
uint32_t soak_tiles_exactly(const SoakRow& row, int x, int n, int32_t* m) {
    const MoistureRules& r = rules();
    const uint8_t* o = row.open;
    const int8_t* g = row.give;
    int pw = row.pw;
    uint32_t changed = 0;
    for (int k = 0; k < n; ++k) {
        int i = x + k;
        int in = o[i] & 1;
        int open_n = o[i - pw] & 1, open_s = o[i + pw] & 1, open_w = o[i - 1] & 1, open_e = o[i + 1] & 1;
        // Row-major order of the givers: NW, N, NE, W, the tile itself, E, SW, S, SE.
        const int parts[9] = {
            in * (open_n | open_w) * g[i - pw - 1],
            in * g[i - pw],
            in * (open_n | open_e) * g[i - pw + 1],
            in * g[i - 1],
            r.self[row.kinds[i]],
            in * g[i + 1],
            in * (open_s | open_w) * g[i + pw - 1],
            in * g[i + pw],
            in * (open_s | open_e) * g[i + pw + 1],
        };
        int before = m[k];
        m[k] = soaked_near_limit(before, parts);
        if (m[k] != before) changed |= 1u << k;
    }
    return changed;
}

// Far enough from the limits that no sum of one update's additions reaches them.
int safe_band() {
    return MOISTURE_LIMIT - rules().reach;
}

// The soaking of sixteen tiles at once, as the one-by-one soaking would do it,
// when every tile lies well inside the scale, or on it and only taking water
// (then clamping once at the top is the same as after each addition). Else it
// gives false and changes nothing. `changed` gets the lanes that moved.
// Forced inline: each build of the soak needs its own copy, which the compiler
// did not make for a caller of another build.
__attribute__((always_inline)) inline bool soak_block(Ints4 (&m)[4], const int8_t* gifts, const SoakRow& row, int x,
                                                      const LaneRules& l, int16_t safe, uint32_t& changed) {
    const int16_t limit = MOISTURE_LIMIT;
    Shorts8 low = pack_shorts(m[0], m[1]);
    Shorts8 high = pack_shorts(m[2], m[3]);
    const int16_t below = static_cast<int16_t>(-safe);
    // All sixteen lie inside the band when the larger of each pair does, and the smaller.
    Shorts8 top = low > high ? low : high;
    Shorts8 bottom = low > high ? high : low;
    Shorts8 inside = (top < safe) & (bottom > below);
    Bytes16 delta = load16(gifts);
    if (lane_bits(reinterpret_cast<Bytes16>(inside)) == 0xFFFF) {
        for (int k = 0; k < 4; ++k) m[k] += widen_at(gifts + 4 * k);
        changed = lane_bits(delta != 0);
        return true;
    }
    Ints4 d[4] = {widen<0>(delta), widen<1>(delta), widen<2>(delta), widen<3>(delta)};
    Bytes16 in_band = pack_bytes((low > below) & (low < safe), (high > below) & (high < safe));
    Bytes16 on_scale = pack_bytes((low >= -limit) & (low <= limit), (high >= -limit) & (high <= limit));
    // Only here is it asked what dries them: most blocks lie inside the band.
    Bytes16 drying = drying_lanes(row.open, row.give, row.pw, row.limits, l, x);
    if (lane_bits(on_scale & (in_band | (drying >= 0))) != 0xFFFF) return false;
    Ints4 moved[4];
    for (int k = 0; k < 4; ++k) {
        Ints4 sum = m[k] + d[k];
        Ints4 over = sum > MOISTURE_LIMIT;
        Ints4 after = (sum & ~over) | ((Ints4{} + MOISTURE_LIMIT) & over);
        moved[k] = after != m[k];
        m[k] = after;
    }
    changed = lane_bits(narrow(moved[0], moved[1], moved[2], moved[3]));
    return true;
}

// Bit k set when tile k of the sixteen will turn, and in `floods` when it
// floods. Saturating keeps every comparison with a limit within -127..126
// exact, which holds for every terrain.
uint32_t turning_lanes(const LaneRules& l, const Ints4 (&m)[4], Bytes16 classes, uint32_t& floods) {
    Bytes16 bytes = narrow(m[0], m[1], m[2], m[3]);
    Bytes16 flooding = bytes > lookup16(l.flood, classes);
    floods = lane_bits(flooding);
    return lane_bits(flooding | (bytes < lookup16(l.ignite, classes)));
}

// What the soaking step hands on: the blocks with tiles that turn, and whether
// a tile that can turn changed its moisture.
struct SoakResult {
    EnvironmentScratch::TurningBlock* turning;
    int turning_count;
    bool moved;
};

// The soaking of the n tiles of the block from x (16 but at a ragged row end).
// Gives whether a moisture moved.
__attribute__((always_inline)) inline bool soak_one(const SoakRow& row, const int8_t* gifts, int32_t* moistures, int x,
                                                    int y, int n, const LaneRules& l, int16_t safe, bool every_tile,
                                                    SoakResult& out) {
    uint32_t lanes = first_lanes(n);
    int32_t tail[16] = {};
    int32_t* at = moistures + x;
    if (n < 16) {
        copy_first_ints(tail, at, n);
        at = tail;
    }
    // A block on which nothing acts goes through unchanged.
    Ints4 m[4] = {load_ints4(at), load_ints4(at + 4), load_ints4(at + 8), load_ints4(at + 12)};
    uint32_t changed = 0;
    if (soak_block(m, gifts + x, row, x, l, safe, changed)) {
        for (int k = 0; k < 4; ++k) store_ints4(at + 4 * k, m[k]);
    } else {
        changed = soak_tiles_exactly(row, x, n, at);
        for (int k = 0; k < 4; ++k) m[k] = load_ints4(at + 4 * k);
    }
    changed &= lanes;
    if (n < 16) copy_first_ints(moistures + x, tail, n);
    Bytes16 classes = load16(row.limits + x);
    if (!out.moved) out.moved = (changed & lane_bits(lookup16(l.counted, classes))) != 0;
    if (!changed && !every_tile) return false;
    uint32_t floods = 0;
    uint32_t turns = turning_lanes(l, m, classes, floods) & lanes;
    // Whether a block turns is close to a coin toss on a flooding map: the record
    // is written in any case and kept only when it turns. The list has room for
    // every block and each is soaked at most once, so the write stays inside it.
    out.turning[out.turning_count] = {x, y, turns, floods & turns};
    out.turning_count += turns != 0;
    return changed != 0;
}

// Soaking and drying. The walk over the tiles adds to the live grid, so a tile
// can take from several neighbours in one update; nothing in this step reads a
// moisture except to add to it, so each tile's result is made of its own
// additions alone, kept per receiving tile as its gifts. On the way it lists
// the blocks with tiles that will turn, in row-major order, and tells whether a
// tile that can turn changed its moisture (the settled test, once nothing turned).
//
// A tile's next moisture depends on its moisture and its gifts alone, so one
// that did not move stays put until its gifts change: only live blocks are
// soaked. After the last update no tile is past its limits unless the grids
// were written since (`every_tile`); then every block is live, and each is
// looked at for tiles to turn even when nothing acts on it.
ENVIRONMENT_CLONES bool soak(Level& level, bool every_tile) {
    // A local copy: the compiler then knows the moisture writes cannot touch it.
    const LaneRules l = lane_rules();
    const int16_t safe = static_cast<int16_t>(safe_band());
    EnvironmentScratch& scratch = level.scratch().environment;
    const int w = level.width;
    const int h = level.height;
    const int pw = w + 2;
    const int words = live_words(w);
    const size_t padded_row = static_cast<size_t>(blocks_across(w)) * BLOCK;
    // The last block of a row whose width is not a whole number of blocks is
    // soaked on its own, so that the others need no test of their length.
    const int last = blocks_across(w) - 1;
    const uint64_t ragged = w % BLOCK != 0 ? uint64_t{1} << (last % 64) : 0;
    int32_t* moisture = level.moisture.writable();
    SoakResult out{scratch.turning.data(), 0, false};
    for (int y = 0; y < h; ++y) {
        uint64_t* live = scratch.live.data() + static_cast<size_t>(y) * words;
        SoakRow row{scratch.open.data() + (y + 1) * pw + 1, scratch.give.data() + (y + 1) * pw + 1, pw,
                    scratch.kind.data() + static_cast<size_t>(y) * w,
                    scratch.limits.data() + static_cast<size_t>(y) * w};
        const int8_t* gifts = scratch.gifts.data() + y * padded_row;
        int32_t* moistures = moisture + static_cast<size_t>(y) * w;
        for (int word = 0; word < words; ++word) {
            uint64_t bits = live[word];
            const uint64_t short_block = word == last / 64 ? bits & ragged : 0;
            uint64_t still = 0;  // blocks in which no moisture moved
            for (bits &= ~short_block; bits; bits &= bits - 1) {
                int x = (word * 64 + __builtin_ctzll(bits)) * BLOCK;
                if (!soak_one(row, gifts, moistures, x, y, BLOCK, l, safe, every_tile, out)) still |= bits & -bits;
            }
            if (short_block &&
                !soak_one(row, gifts, moistures, last * BLOCK, y, w - last * BLOCK, l, safe, every_tile, out))
                still |= short_block;
            live[word] &= ~still;
        }
    }
    scratch.turning_count = out.turning_count;
    return out.moved;
}

bool washed_away(const Level& level, const int32_t* counts, int x, int y) {
    if (level.terrain_at(x, y) == TERRAIN_WATER) return true;
    bool water_beside = false;
    for (const Dir& d : DIR4) {
        int nx = x + d.dx;
        int ny = y + d.dy;
        int type = level.terrain_at(nx, ny);
        if (type == TERRAIN_WATER) water_beside = true;
        // Land the water could spread into instead keeps the item in place.
        if (level.in_bounds(nx, ny) && terrain_def(type).floods_into != 0 && counts[nx + ny * level.width] == 0)
            return false;
    }
    return water_beside;
}

// Marks the item tiles that let the water take their items, found from the
// tiles alone among those watched since the last look; gives whether an item
// may go. The look ends the watch: after the walk over the items none is left
// that the water takes.
bool mark_washable_tiles(Level& level) {
    EnvironmentScratch& s = level.scratch().environment;
    const TileRows rows(level.width);
    for (int32_t i : s.wash_all ? s.covered_tiles : s.wash_watch) {
        int y = rows.row(i);
        if (s.washable[i] || s.items[i] == 0 || !washed_away(level, s.items.data(), i - y * level.width, y)) continue;
        s.washable[i] = 1;
        s.washable_tiles.push_back(i);
    }
    s.wash_watch.clear();
    s.wash_all = false;
    return !s.washable_tiles.empty() || s.items_off_map > 0;
}

// Removing an item brings its tile's count down at once (Level::remove_item_after), so
// the items after it see that tile as open. That only ever keeps items in place:
// a tile not marked at the start keeps its items to the end of the walk.
bool wash_items_away(Level& level) {
    EnvironmentScratch& s = level.scratch().environment;
    if (!mark_washable_tiles(level)) return false;
    bool changed = false;
    const int32_t* counts = s.items.data();
    Item* kept = nullptr;  // the last item left in the list so far
    Item* item = level.items;
    while (item) {
        Item* next = item->next;
        bool on_map = level.in_bounds(item->x, item->y);
        if ((!on_map || s.washable[item->x + item->y * level.width]) && washed_away(level, counts, item->x, item->y)) {
            msg_report_item("%S <wash> away.", item);
            level.remove_item_after(kept, item);
            item_destroy_single(item);
            changed = true;
        } else {
            kept = item;
        }
        item = next;
    }
    for (int32_t i : s.washable_tiles) s.washable[i] = 0;
    s.washable_tiles.clear();
    return changed;
}

// What a tile becomes when it floods or burns, and what of its classification
// that changes, in one small record per terrain row and way of turning.
struct TurnStep {
    uint8_t into;
    uint8_t limit_class;
    uint8_t open;  // 0xFF when open unless an item lies on it
    uint8_t member;
    int8_t spread;
    uint8_t self_moved;  // its own change differs from that of the row it leaves
    uint8_t left_water;
};

struct TurnSteps {
    TurnStep of[2 * TERRAIN_COUNT];  // [row * 2 + 1] floods, [row * 2] burns
};

TurnSteps make_turn_steps() {
    const MoistureRules& r = rules();
    TurnSteps steps{};
    for (int k = 0; k < 2 * TERRAIN_COUNT; ++k) {
        const int before = k / 2;
        const int t = k % 2 ? r.floods_into[before] : r.burns_into[before];
        steps.of[k] = {static_cast<uint8_t>(t),
                       r.limit_class[t],
                       static_cast<uint8_t>(r.openable[t] ? 0xFF : 0),
                       r.member[t],
                       r.spread[t],
                       static_cast<uint8_t>(r.self[t] != r.self[before]),
                       static_cast<uint8_t>(before == TERRAIN_WATER && t != TERRAIN_WATER)};
    }
    return steps;
}

// The creature on a tile that has just turned learns of it.
void tell_of_turn(Level& level, int x, int y, int type) {
    Creature* there = level.creature_at(x, y);
    if (!there) return;
    if (type == TERRAIN_WATER) msg_report("%S <fall> into the water!", there);
    if (terrain_is_fire(type)) msg_report("%S <be> engulfed by the flames!", there);
}

// The turning step, over the blocks the soaking step listed; their moisture
// has not moved since. Each tile that turns is classified again at once, as
// `reclassify` does it. Gives true when a tile turned.
bool turn_tiles(Level& level) {
    static const TurnSteps shared = make_turn_steps();
    // Local copies: the byte stores below could otherwise touch any of them.
    const TurnSteps steps = shared;
    EnvironmentScratch& s = level.scratch().environment;
    int32_t* terrain = level.terrain.writable();
    int32_t* moisture = level.moisture.writable();
    const int32_t* flags = level.tile_flags.data();
    uint8_t* kind = s.kind.data();
    uint8_t* limits = s.limits.data();
    uint8_t* open = s.open.data();
    int8_t* give = s.give.data();
    const uint8_t* covered = s.covered.data();
    uint64_t* regather_bits = s.regather.data();
    const EnvironmentScratch::TurningBlock* blocks = s.turning.data();
    const int w = level.width;
    const int pw = w + 2;
    const int row_words = s.row_words;
    const int count = s.turning_count;
    const bool watched = !s.covered_tiles.empty();
    bool broken = false;
    for (int k = 0; k < count; ++k) {
        const EnvironmentScratch::TurningBlock block = blocks[k];
        const int x = block.x;
        const int y = block.y;
        const int32_t i0 = x + y * w;
        const int cell0 = (y + 1) * pw + x + 1;
        uint32_t regather = 0;
        bool still = false;
        for (uint32_t lanes = block.turns; lanes; lanes &= lanes - 1) {
            const int lane = __builtin_ctz(lanes);
            const int32_t i = i0 + lane;
            // A tile that floods sits at 0 after, above every ignite limit, so it never
            // burns in the same update.
            const TurnStep& step = steps.of[2 * kind[i] + ((block.floods >> lane) & 1)];
            const int t = step.into;
            moisture[i] = 0;
            terrain[i] = t;
            // Most tiles have never held a creature: their flag spares the lookup.
            if (flags[i] & TILE_MAY_HAVE_CREATURE) tell_of_turn(level, x + lane, y, t);
            if (watched) watch_for_washing(s, x + lane, y, i);
            kind[i] = static_cast<uint8_t>(t);
            limits[i] = step.limit_class;
            const int cell = cell0 + lane;
            const bool item_free = !covered[i];
            const uint8_t opened = item_free ? step.open : 0;
            const bool candidate = item_free && step.member;
            const int8_t gave = give[cell];
            const bool joined = gave > 0;
            if (joined && (!candidate || step.left_water)) {
                open[cell] = opened;
                broken = true;
                continue;
            }
            const int8_t gives = step.spread < 0 || (candidate && joined) ? step.spread : int8_t{0};
            if (opened != open[cell] || gives != gave || step.self_moved)
                regather |= 1u << lane;
            else
                still = true;
            open[cell] = opened;
            give[cell] = gives;
            if (candidate && !joined) s.joining.push_back(i);
        }
        if (regather) {
            // As regather_around for each of them: the block, and the blocks beside
            // it that its first and last tiles give to.
            uint64_t* row = regather_bits + static_cast<size_t>(y) * row_words;
            unsigned b = static_cast<unsigned>(x) / BLOCK;
            row[b / 64] |= uint64_t{1} << (b % 64);
            if ((regather & 1) && x > 0) row[(b - 1) / 64] |= uint64_t{1} << ((b - 1) % 64);
            if ((regather >> 15) & 1 && x + BLOCK < w) row[(b + 1) / 64] |= uint64_t{1} << ((b + 1) % 64);
        }
        if (still) keep_live(s, x, y);
    }
    if (broken) s.body_broken = true;
    if (count == 0) return false;
    level.invalidate_caches();
    return true;
}

int land_points(int type) {
    if (type == TERRAIN_WATER) return 0;
    const TerrainDef& def = terrain_def(type);
    return (def.floods_into != 0 ? 1 : 0) + (def.burns_into != 0 ? 1 : 0);
}

}  // namespace

IntGrid Level::water_body_mask() {
    sync_kept(*this);
    IntGrid mask(width, height);
    int32_t* cells = mask.writable();
    const int8_t* give = scratch().environment.give.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) cells[x + y * width] = give[(x + 1) + (y + 1) * (width + 2)] > 0;
    return mask;
}

bool Level::update_environment(bool force) {
    if (!force && turn_phase() != 0) return false;
    EnvironmentScratch& s = scratch().environment;
    sync_kept(*this);
    bool every_tile = !s.within_limits;
    // Let go of the grids seen, so that writing the level's own does not copy them.
    scratch().sight.let_go();
    s.terrain_seen = IntGrid();
    s.moisture_seen = IntGrid();
    // Moisture changes only while soaking, so comparing with the moisture at the
    // start is asking whether soaking moved a tile that can turn.
    bool moisture_moved = soak(*this, every_tile);
    bool changed = wash_items_away(*this);
    if (turn_tiles(*this)) changed = true;
    apply_changes(*this);
    s.within_limits = true;
    s.terrain_seen = terrain;
    s.moisture_seen = moisture;
    return !changed && !moisture_moved;
}

void Level::note_item_moved(int x, int y, int delta) {
    EnvironmentScratch& s = scratch().environment;
    if (!s.kept) return;
    if (!in_bounds(x, y)) {
        s.items_off_map += delta;
        return;
    }
    int32_t i = x + y * width;
    bool was_covered = s.items[i] > 0;
    s.items[i] += delta;
    if (was_covered == (s.items[i] > 0)) return;
    if (was_covered)
        uncover_tile(s, i);
    else
        cover_tile(s, i);
    s.stale_tiles.push_back(i);
}

void Level::burn_and_drown(bool force) {
    if (!force && turn_phase() != 0) return;
    Creature* c = creatures;
    while (c) {
        Creature* next = c->next;
        if (in_bounds(c->x, c->y)) {
            int type = terrain_at(c->x, c->y);
            bool hurt = false;
            if (type == TERRAIN_WATER) {
                msg_report("%S <drown>.", c);
                hurt = true;
            } else if (terrain_is_fire(type)) {
                msg_report("%S <burn>.", c);
                hurt = true;
            }
            if (hurt) creature_take_damage(c, nullptr, FIRE_DAMAGE);
        }
        c = next;
    }
}

int Level::score() const {
    int sum = 0;
    int n = width * height;
    const int32_t* cells = terrain.data();
    for (int i = 0; i < n; ++i) sum += land_points(cells[i]);
    // A tile under one or more items scores nothing; count each such tile once. Marks
    // per tile, not a search of the list per item: a map can hold a great many items.
    std::vector<uint8_t> covered(static_cast<size_t>(n > 0 ? n : 0), 0);
    for (const Item* item = items; item; item = item->next) {
        if (!in_bounds(item->x, item->y)) continue;
        uint8_t& here = covered[static_cast<size_t>(item->x + item->y * width)];
        if (here) continue;
        here = 1;
        sum -= land_points(cells[item->x + item->y * width]);
    }
    if (!g_father) sum /= 2;
    for (int type : {CREATURE_PRIMUS, CREATURE_DEUCE, CREATURE_TREO}) {
        if (had_creature[type] && !find_creature(type)) sum /= 2;
    }
    return sum;
}
