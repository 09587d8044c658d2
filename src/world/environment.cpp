#include <cstring>

#include "base/int_grid.h"
#include "base/turn_clock.h"
#include "creature/creature.h"
#include "creature/creature_actions.h"
#include "text/message.h"
#include "world/item.h"
#include "world/level.h"
#include "world/terrain.h"

namespace {

constexpr int MOISTURE_LIMIT = 1000;
constexpr int FIRE_DAMAGE = 10;

int clamp_moisture(int m) { return m > MOISTURE_LIMIT ? MOISTURE_LIMIT : (m < -MOISTURE_LIMIT ? -MOISTURE_LIMIT : m); }

bool is_fire(int type) { return type == TERRAIN_BRUSH_FIRE || type == TERRAIN_FOREST_FIRE; }

// Water and fire act on a terrain when it is water or can flood.
bool open_terrain(int type) { return type == TERRAIN_WATER || terrain_def(type).floods_into != 0; }

// Gives `grid` the level's size, allocating only when the size changed.
int32_t* sized(IntGrid& grid, int width, int height) {
    if (grid.width() != width || grid.height() != height) grid = IntGrid(width, height);
    return grid.writable();
}

void count_items(Level& level) {
    int32_t* counts = sized(level.env_scratch.items, level.width, level.height);
    std::memset(counts, 0, sizeof(int32_t) * static_cast<size_t>(level.width * level.height));
    for (const Item* item = level.items; item; item = item->next) {
        if (level.in_bounds(item->x, item->y)) ++counts[item->x + item->y * level.width];
    }
}

void mark_open_tiles(Level& level) {
    int w = level.width;
    int h = level.height;
    int pw = w + 2;
    int32_t* open = sized(level.env_scratch.open, pw, h + 2);
    std::memset(open, 0, sizeof(int32_t) * static_cast<size_t>(pw * (h + 2)));
    const int32_t* terrain = level.terrain.data();
    const int32_t* counts = level.env_scratch.items.data();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int i = x + y * w;
            open[(x + 1) + (y + 1) * pw] = open_terrain(terrain[i]) && counts[i] == 0;
        }
    }
}

int find_root(int32_t* parent, int i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

void join(int32_t* parent, int a, int b) {
    int ra = find_root(parent, a);
    int rb = find_root(parent, b);
    if (ra != rb) parent[rb] = ra;
}

// Needs the open tiles marked.
void build_water_body(Level& level) {
    int w = level.width;
    int h = level.height;
    int n = w * h;
    int pw = w + 2;
    int32_t* parent = sized(level.env_scratch.parent, w, h);
    int32_t* mask = sized(level.env_scratch.mask, w, h);
    const int32_t* terrain = level.terrain.data();
    const int32_t* open = level.env_scratch.open.data();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int i = x + y * w;
            bool member = open[(x + 1) + (y + 1) * pw] && terrain_def(terrain[i]).wet_spread > 0;
            parent[i] = member ? i : -1;
        }
    }
    int first_water = -1;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int i = x + y * w;
            if (parent[i] < 0) continue;
            // Joining with the east and south neighbours links every orthogonal pair once.
            if (x + 1 < w && parent[i + 1] >= 0) join(parent, i, i + 1);
            if (y + 1 < h && parent[i + w] >= 0) join(parent, i, i + w);
            if (terrain[i] != TERRAIN_WATER) continue;
            if (first_water < 0) {
                first_water = i;
            } else {
                join(parent, first_water, i);
            }
        }
    }
    if (first_water < 0) {
        std::memset(mask, 0, sizeof(int32_t) * static_cast<size_t>(n));
        return;
    }
    int body = find_root(parent, first_water);
    for (int i = 0; i < n; ++i) mask[i] = parent[i] >= 0 && find_root(parent, i) == body;
}

// Soaking and drying, on the live grid: a tile can take from several neighbours in one update.
void soak(Level& level) {
    int w = level.width;
    int h = level.height;
    int pw = w + 2;
    const int32_t* terrain = level.terrain.data();
    const int32_t* open = level.env_scratch.open.data();
    const int32_t* mask = level.env_scratch.mask.data();
    int32_t* moisture = level.moisture.writable();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int i = x + y * w;
            const TerrainDef& def = terrain_def(terrain[i]);
            int spread = def.wet_spread;
            if (spread == 0 && def.self_moisture == 0) continue;
            if (spread > 0 && !mask[i]) continue;
            if (def.self_moisture != 0) moisture[i] = clamp_moisture(moisture[i] + def.self_moisture);
            if (spread == 0) continue;
            int p = (x + 1) + (y + 1) * pw;
            for (const Dir& d : DIR8) {
                if (!open[p + d.dx + d.dy * pw]) continue;
                // Diagonally, water and fire need an open tile beside the corner.
                if (d.dx != 0 && d.dy != 0 && !open[p + d.dx] && !open[p + d.dy * pw]) continue;
                int j = i + d.dx + d.dy * w;
                moisture[j] = clamp_moisture(moisture[j] + spread);
            }
        }
    }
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
    int32_t* counts = level.env_scratch.items.writable();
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

void change_terrain(Level& level, int x, int y, int type) {
    int i = x + y * level.width;
    level.moisture.writable()[i] = 0;
    level.invalidate_caches();
    level.terrain.writable()[i] = type;
    Creature* there = level.creature_at(x, y);
    if (!there) return;
    if (type == TERRAIN_WATER) msg_report("%S <fall> into the water!", there);
    if (is_fire(type)) msg_report("%S <be> engulfed by the flames!", there);
}

bool turn_tiles(Level& level) {
    bool changed = false;
    int w = level.width;
    for (int y = 0; y < level.height; ++y) {
        for (int x = 0; x < w; ++x) {
            int i = x + y * w;
            const TerrainDef& def = terrain_def(level.terrain.data()[i]);
            if (def.floods_into != 0 && level.moisture.data()[i] > def.flood_limit) {
                change_terrain(level, x, y, def.floods_into);
                changed = true;
            }
            // Still the old row: a tile that just flooded sits at 0, above every ignite limit.
            if (def.burns_into != 0 && level.moisture.data()[i] < def.ignite_limit) {
                change_terrain(level, x, y, def.burns_into);
                changed = true;
            }
        }
    }
    return changed;
}

bool moisture_settled(const Level& level) {
    int n = level.width * level.height;
    const int32_t* terrain = level.terrain.data();
    const int32_t* moisture = level.moisture.data();
    const int32_t* before = level.env_scratch.snapshot.data();
    for (int i = 0; i < n; ++i) {
        const TerrainDef& def = terrain_def(terrain[i]);
        if ((def.floods_into != 0 || def.burns_into != 0) && moisture[i] != before[i]) return false;
    }
    return true;
}

int land_points(int type) {
    if (type == TERRAIN_WATER) return 0;
    const TerrainDef& def = terrain_def(type);
    return (def.floods_into != 0 ? 1 : 0) + (def.burns_into != 0 ? 1 : 0);
}

}  // namespace

IntGrid Level::water_body_mask() {
    count_items(*this);
    mark_open_tiles(*this);
    build_water_body(*this);
    return env_scratch.mask;
}

bool Level::update_environment(bool force) {
    if (!force && turn_phase() != 0) return false;
    if (width <= 0 || height <= 0) return true;
    int n = width * height;
    std::memcpy(sized(env_scratch.snapshot, width, height), moisture.data(), sizeof(int32_t) * static_cast<size_t>(n));
    count_items(*this);
    mark_open_tiles(*this);
    build_water_body(*this);
    soak(*this);
    bool changed = wash_items_away(*this);
    if (turn_tiles(*this)) changed = true;
    if (changed) return false;
    return moisture_settled(*this);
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
    // A tile under one or more items scores nothing; count each such tile once.
    for (const Item* item = items; item; item = item->next) {
        if (!in_bounds(item->x, item->y)) continue;
        bool first_here = true;
        for (const Item* other = items; other != item; other = other->next) {
            if (other->x == item->x && other->y == item->y) {
                first_here = false;
                break;
            }
        }
        if (first_here) sum -= land_points(cells[item->x + item->y * width]);
    }
    if (!g_father) sum /= 2;
    for (int type : {CREATURE_PRIMUS, CREATURE_DEUCE, CREATURE_TREO}) {
        if (had_creature[type] && !find_creature(type)) sum /= 2;
    }
    return sum;
}
