#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/int_grid.h"
#include "base/turn_clock.h"
#include "creature/creature.h"
#include "creature/creature_actions.h"
#include "text/message.h"
#include "world/item.h"
#include "world/level.h"
#include "world/union_find.h"
#include "world/terrain.h"

namespace {

constexpr int MOISTURE_LIMIT = 1000;
constexpr int FIRE_DAMAGE = 10;

int clamp_moisture(int m) { return m > MOISTURE_LIMIT ? MOISTURE_LIMIT : (m < -MOISTURE_LIMIT ? -MOISTURE_LIMIT : m); }

bool is_fire(int type) { return type == TERRAIN_BRUSH_FIRE || type == TERRAIN_FOREST_FIRE; }

// The moisture columns of the terrain table, unpacked for the tile loops.
struct MoistureRules {
    int8_t spread[TERRAIN_COUNT];
    int8_t self[TERRAIN_COUNT];
    int32_t flood_above[TERRAIN_COUNT];  // INT_MAX where water does not act
    int32_t burn_below[TERRAIN_COUNT];   // INT_MIN where the terrain cannot burn
    uint8_t floods_into[TERRAIN_COUNT];
    uint8_t burns_into[TERRAIN_COUNT];
    uint8_t openable[TERRAIN_COUNT];     // water and every land that can flood
    uint8_t candidate[TERRAIN_COUNT];    // water and mud: may belong to the body of water
    uint8_t counted[TERRAIN_COUNT];      // can turn, so its moisture decides whether the level settled
    int reach;                           // the most one update can add to or take from a tile
};

MoistureRules make_rules() {
    MoistureRules r{};
    for (int t = 0; t < TERRAIN_COUNT; ++t) {
        const TerrainDef& def = TERRAIN_TABLE[t];
        r.spread[t] = static_cast<int8_t>(def.wet_spread);
        r.self[t] = static_cast<int8_t>(def.self_moisture);
        r.flood_above[t] = def.floods_into != 0 ? def.flood_limit : INT_MAX;
        r.burn_below[t] = def.burns_into != 0 ? def.ignite_limit : INT_MIN;
        r.floods_into[t] = def.floods_into;
        r.burns_into[t] = def.burns_into;
        r.openable[t] = terrain_can_be_open(t);
        r.candidate[t] = def.wet_spread > 0;
        r.counted[t] = def.floods_into != 0 || def.burns_into != 0;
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
int row_of(int32_t type) { return static_cast<uint32_t>(type) < static_cast<uint32_t>(TERRAIN_COUNT) ? type : 0; }

void prepare_scratch(Level& level) {
    EnvironmentScratch& s = level.env_scratch;
    if (s.width == level.width && s.height == level.height) return;
    size_t n = static_cast<size_t>(level.width) * static_cast<size_t>(level.height);
    s.turning.assign(n, 0);
    s.turning_count = 0;
    s.runs.reserve(n / 2 + 2);
    s.parent.reserve(n / 2 + 2);
    s.items.assign(n, 0);
    // The borders stay closed and dry for good; the loops rewrite only the inside.
    s.open.assign(static_cast<size_t>(level.width + 2) * static_cast<size_t>(level.height + 2), 0);
    // Spare bytes at the end: the soaking step reads sixteen at a time.
    s.open.resize(s.open.size() + 32, 0);
    s.give.assign(s.open.size(), 0);
    s.row_sums.assign(static_cast<size_t>(level.width) + 16, 0);
    s.row_bits.assign(s.row_sums.size(), 0);
    s.width = level.width;
    s.height = level.height;
}

// Adds 1 per item to its tile's count, or (with `add` 0) sets the counts back to 0.
void count_items(Level& level, int32_t add) {
    std::vector<int32_t>& counts = level.env_scratch.items;
    for (const Item* item = level.items; item; item = item->next) {
        if (!level.in_bounds(item->x, item->y)) continue;
        int32_t& count = counts[static_cast<size_t>(item->x + item->y * level.width)];
        count = add ? count + add : 0;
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

// Marks the open tiles and builds the body of water by union-find over runs of
// water and mud along the rows: a run and the runs of the row above it that share
// a column are joined, which joins exactly the orthogonal neighbours. A run with
// water in it starts out joined with node 0, so all water tiles share one set as
// if each were joined with the first. The result is kept as what each tile gives
// its neighbours in the soaking step: its wet_spread, or nothing for water and
// mud outside the body.
void build_water_body(Level& level) {
    // A local copy: the compiler then knows the byte writes below cannot touch it.
    MoistureRules r = rules();
    EnvironmentScratch& s = level.env_scratch;
    int w = level.width;
    int h = level.height;
    int pw = w + 2;
    const int32_t* counts = s.items.data();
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
        uint8_t* open = s.open.data() + (y + 1) * pw + 1;
        int8_t* give = s.give.data() + (y + 1) * pw + 1;
        const int32_t* row = terrain + y * w;
        const int32_t* row_counts = counts + y * w;
        int row_first = static_cast<int>(runs.size());
        int above = above_first;
        int x = 0;
        while (x < w) {
            int t = row_of(row[x]);
            uint8_t is_open = r.openable[t] & static_cast<uint8_t>(row_counts[x] == 0);
            open[x] = is_open;
            if (!(is_open & r.candidate[t])) {
                give[x] = r.spread[t] < 0 ? r.spread[t] : 0;
                ++x;
                continue;
            }
            int x0 = x;
            bool water = false;
            for (;;) {
                water = water || t == TERRAIN_WATER;
                if (++x >= w) break;
                t = row_of(row[x]);
                is_open = r.openable[t] & static_cast<uint8_t>(row_counts[x] == 0);
                if (!(is_open & r.candidate[t])) break;
                open[x] = 1;
            }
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
        }
        above_first = row_first;
        above_end = static_cast<int>(runs.size());
    }
    for (int k = 1; k < static_cast<int>(runs.size()); ++k) {
        const EnvironmentScratch::WaterRun& run = runs[k];
        bool body = uf_root(parent.data(), k) == 0;
        int8_t* give = s.give.data() + (run.y + 1) * pw + 1;
        const int32_t* row = terrain + run.y * w;
        for (int x = run.x0; x < run.x1; ++x) give[x] = body ? r.spread[row_of(row[x])] : 0;
    }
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

// Sixteen tiles at a time: the gifts a tile takes from its neighbours, summed,
// and their bits or-ed together (negative when one of them dries the tile). Bytes
// hold the sums because the terrain table's spreads lie within -2..1.
typedef int8_t Bytes16 __attribute__((vector_size(16)));

Bytes16 load16(const void* at) {
    Bytes16 v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

void gather_row(const uint8_t* o, const int8_t* g, int pw, int w, int8_t* sums, int8_t* bits) {
    for (int x = 0; x < w; x += 16) {
        Bytes16 in = -load16(o + x);
        Bytes16 open_n = load16(o + x - pw), open_s = load16(o + x + pw);
        Bytes16 open_w = load16(o + x - 1), open_e = load16(o + x + 1);
        // A diagonal gift needs an open tile beside the corner.
        Bytes16 nw = load16(g + x - pw - 1) & -(open_n | open_w);
        Bytes16 ne = load16(g + x - pw + 1) & -(open_n | open_e);
        Bytes16 sw = load16(g + x + pw - 1) & -(open_s | open_w);
        Bytes16 se = load16(g + x + pw + 1) & -(open_s | open_e);
        Bytes16 n = load16(g + x - pw), so = load16(g + x + pw);
        Bytes16 we = load16(g + x - 1), ea = load16(g + x + 1);
        Bytes16 sum = (nw + n + ne + we + ea + sw + so + se) & in;
        Bytes16 any = (nw | n | ne | we | ea | sw | so | se) & in;
        std::memcpy(sums + x, &sum, sizeof sum);
        std::memcpy(bits + x, &any, sizeof any);
    }
}

// Soaking and drying. The walk over the tiles adds to the live grid, so a tile
// can take from several neighbours in one update; nothing in this step reads a
// moisture except to add to it, so each tile's result is made of its own
// additions alone and is gathered here per receiving tile. On the way it lists
// the tiles that will turn, in row-major order, and tells whether a tile that
// can turn changed its moisture (the settled test, once nothing turned).
bool soak(Level& level) {
    // Local copies: the compiler then knows the moisture writes cannot touch them.
    MoistureRules r = rules();
    // Far enough from the limits that no sum of one update's additions reaches them.
    const int SAFE = MOISTURE_LIMIT - r.reach;
    EnvironmentScratch& scratch = level.env_scratch;
    int w = level.width;
    int h = level.height;
    int pw = w + 2;
    const int32_t* terrain = level.terrain.data();
    int32_t* __restrict moisture = level.moisture.writable();
    int32_t* __restrict turning = scratch.turning.data();
    int8_t* sums = scratch.row_sums.data();
    int8_t* bits = scratch.row_bits.data();
    int turning_count = 0;
    int moved = 0;
    for (int y = 0; y < h; ++y) {
        const uint8_t* o = scratch.open.data() + (y + 1) * pw + 1;
        const int8_t* g = scratch.give.data() + (y + 1) * pw + 1;
        gather_row(o, g, pw, w, sums, bits);
        int32_t* row = moisture + y * w;
        const int32_t* types = terrain + y * w;
        for (int x = 0; x < w; ++x) {
            int t = row_of(types[x]);
            int self = r.self[t];
            int m = row[x];
            if ((bits[x] | self) != 0) {
                int before = m;
                int sum = sums[x] + self;
                if (m > -SAFE && m < SAFE) {
                    m += sum;
                } else if ((bits[x] | self) >= 0 && m >= -MOISTURE_LIMIT && m <= MOISTURE_LIMIT) {
                    // Nothing dries it: soaked water at the top of the scale, the common case.
                    m = m + sum > MOISTURE_LIMIT ? MOISTURE_LIMIT : m + sum;
                } else {
                    // Row-major order of the givers: NW, N, NE, W, the tile itself, E, SW, S, SE.
                    int in = o[x];
                    int open_n = o[x - pw], open_s = o[x + pw], open_w = o[x - 1], open_e = o[x + 1];
                    const int parts[9] = {
                        in * (open_n | open_w) * g[x - pw - 1], in * g[x - pw], in * (open_n | open_e) * g[x - pw + 1],
                        in * g[x - 1], self, in * g[x + 1],
                        in * (open_s | open_w) * g[x + pw - 1], in * g[x + pw], in * (open_s | open_e) * g[x + pw + 1],
                    };
                    m = soaked_near_limit(m, parts);
                }
                row[x] = m;
                moved |= r.counted[t] & (m != before);
            }
            if (m > r.flood_above[t] || m < r.burn_below[t]) turning[turning_count++] = x + y * w;
        }
    }
    scratch.turning_count = turning_count;
    return moved != 0;
}

bool washed_away(const Level& level, const int32_t* counts, const Item* item) {
    if (level.terrain_at(item->x, item->y) == TERRAIN_WATER) return true;
    bool water_beside = false;
    for (const Dir& d : DIR4) {
        int nx = item->x + d.dx;
        int ny = item->y + d.dy;
        int type = level.terrain_at(nx, ny);
        if (type == TERRAIN_WATER) water_beside = true;
        // Land the water could spread into instead keeps the item in place.
        if (level.in_bounds(nx, ny) && terrain_def(type).floods_into != 0 && counts[nx + ny * level.width] == 0)
            return false;
    }
    return water_beside;
}

bool wash_items_away(Level& level) {
    bool changed = false;
    int32_t* counts = level.env_scratch.items.data();
    Item* item = level.items;
    while (item) {
        Item* next = item->next;
        if (washed_away(level, counts, item)) {
            msg_report_item("%S <wash> away.", item);
            if (level.in_bounds(item->x, item->y)) --counts[item->x + item->y * level.width];
            level.remove_item(item);
            item_destroy_single(item);
            changed = true;
        }
        item = next;
    }
    return changed;
}

void change_terrain(Level& level, int32_t* terrain, int32_t* moisture, int x, int y, int type) {
    int i = x + y * level.width;
    moisture[i] = 0;
    level.invalidate_caches();
    terrain[i] = type;
    Creature* there = level.creature_at(x, y);
    if (!there) return;
    if (type == TERRAIN_WATER) msg_report("%S <fall> into the water!", there);
    if (is_fire(type)) msg_report("%S <be> engulfed by the flames!", there);
}

// The turning step, over the tiles the soaking step listed; their moisture has
// not moved since. Gives true when a tile turned.
bool turn_tiles(Level& level) {
    const MoistureRules& r = rules();
    int32_t* terrain = level.terrain.writable();
    int32_t* moisture = level.moisture.writable();
    const int32_t* turning = level.env_scratch.turning.data();
    for (int k = 0; k < level.env_scratch.turning_count; ++k) {
        int i = turning[k];
        int t = row_of(terrain[i]);
        int x = i % level.width;
        int y = i / level.width;
        if (moisture[i] > r.flood_above[t]) change_terrain(level, terrain, moisture, x, y, r.floods_into[t]);
        // Still the old row: a tile that just flooded sits at 0, above every ignite limit.
        if (moisture[i] < r.burn_below[t]) change_terrain(level, terrain, moisture, x, y, r.burns_into[t]);
    }
    return level.env_scratch.turning_count > 0;
}

int land_points(int type) {
    if (type == TERRAIN_WATER) return 0;
    const TerrainDef& def = terrain_def(type);
    return (def.floods_into != 0 ? 1 : 0) + (def.burns_into != 0 ? 1 : 0);
}

}  // namespace

IntGrid Level::water_body_mask() {
    prepare_scratch(*this);
    count_items(*this, 1);
    build_water_body(*this);
    count_items(*this, 0);
    IntGrid mask(width, height);
    int32_t* cells = mask.writable();
    const int8_t* give = env_scratch.give.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) cells[x + y * width] = give[(x + 1) + (y + 1) * (width + 2)] > 0;
    return mask;
}

bool Level::update_environment(bool force) {
    if (!force && turn_phase() != 0) return false;
    prepare_scratch(*this);
    count_items(*this, 1);
    build_water_body(*this);
    // Moisture changes only while soaking, so comparing with the moisture at the
    // start is asking whether soaking moved a tile that can turn.
    bool moisture_moved = soak(*this);
    bool changed = wash_items_away(*this);
    count_items(*this, 0);
    if (turn_tiles(*this)) changed = true;
    return !changed && !moisture_moved;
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
            } else if (is_fire(type)) {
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
