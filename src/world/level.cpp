/*
 * Keeps one level's tile grids consistent with the lists of creatures and items on it and with the
 * maps computed from its terrain. Terrain writes through set_terrain and resize drop those caches,
 * and later queries rebuild what they need. Two tile flags serve as hints for lookups by position:
 * adding a thing sets the flag, removing it leaves the flag alone, and a lookup that finds nothing
 * clears it. Random tile picks run over a bitmap of walkable tiles filled on demand. The creature
 * turn loop and creature removal share turn_cursor, so the lists may change during a turn.
 */
#include "world/level.h"

#include <algorithm>
#include <vector>

#include "base/prefetch.h"
#include "base/random.h"
#include "creature/child_mind.h"
#include "creature/creature.h"
#include "world/item.h"
#include "world/level_scratch.h"
#include "world/terrain_bits.h"

// Neighbours stand 45 degrees apart, so i + 4 is the opposite of i and the odd entries are the
// diagonals. dir8 wraps the index, so -1 reads entry 7.
const Dir DIR8[8] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
// Here i + 2 is the opposite of i. The order turns the other way round from DIR8: (0, 1) is
// followed by (1, 0).
const Dir DIR4[4] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};

namespace {

// Each word carries its trailing space, so describe_tile can join it to the terrain name, and an
// empty adjective leaves no stray blank.
const char* const WET_SCALE[5] = {"damp ", "wet ", "soggy ", "sodden ", "waterlogged "};
const char* const DRY_SCALE[5] = {"dry ", "baked ", "parched ", "bone-dry ", "tinder-like "};

// Splits the range from 0 to limit into five equal steps. With limit 10, moisture 3 gives 15 / 10
// = 1, the second word; moisture at or past the limit is held at the last one. When moisture and
// limit are both negative the signs cancel. A zero limit is answered first, as it would divide by
// zero.
const char* scale_adjective(const char* const* scale, int moisture, int limit) {
    if (limit == 0) return scale[4];
    int index = 5 * moisture / limit;
    if (index < 0) index = 0;
    return scale[index > 4 ? 4 : index];
}

const char* moisture_adjective(const TerrainDef& def, int moisture) {
    if (moisture > 0) return def.floods_into ? scale_adjective(WET_SCALE, moisture, def.flood_limit) : "";
    if (moisture < 0) return def.burns_into ? scale_adjective(DRY_SCALE, moisture, def.ignite_limit) : "";
    return "";
}

bool father_is_swallowed() {
    return g_father && g_father->swallowed;
}

}  // namespace

// Defined here rather than in the header because scratch_ is a unique_ptr to LevelScratch, which
// is only a complete type once level_scratch.h is included.
Level::Level() = default;

// Destroying any level of a chain destroys all of it. The neighbours are cut loose
// and destroyed one at a time, so that a long chain (a damaged save can hold any
// number of levels) cannot exhaust the stack.
Level::~Level() {
    // The list heads are cleared before the deletes, so nothing that runs during destruction can
    // reach a half-destroyed list through this level.
    Creature* first_creature = creatures;
    creatures = nullptr;
    turn_cursor = nullptr;
    delete first_creature;
    Item* first_item = items;
    items = nullptr;
    delete first_item;
    Level* after = next_level;
    Level* before = prev_level;
    next_level = nullptr;
    prev_level = nullptr;
    while (after) {
        Level* rest = after->next_level;
        after->next_level = nullptr;
        after->prev_level = nullptr;
        delete after;
        after = rest;
    }
    while (before) {
        Level* rest = before->prev_level;
        before->next_level = nullptr;
        before->prev_level = nullptr;
        delete before;
        before = rest;
    }
}

void Level::resize(int new_width, int new_height) {
    width = new_width;
    height = new_height;
    terrain = IntGrid(width, height);
    tile_flags = IntGrid(width, height);
    // The remembered visible square is tied to the old flag storage, so it has to go when that
    // grid is replaced.
    forget_visible_tiles();
    moisture = IntGrid(width, height);
    invalidate_caches();
}

bool Level::is_walkable(int x, int y) const {
    return in_bounds(x, y) && (terrain_def(terrain.get(x, y)).flags & TF_WALKABLE);
}

bool Level::is_transparent(int x, int y) const {
    return in_bounds(x, y) && (terrain_def(terrain.get(x, y)).flags & TF_TRANSPARENT);
}

void Level::set_terrain(int x, int y, TerrainType type) {
    if (!in_bounds(x, y)) return;
    invalidate_caches();
    terrain.at(x, y) = type;
}

// Turning TILE_VISIBLE on here may mark a tile outside the square the last field of view
// remembers, so that memory is dropped first. Turning it off needs no such care.
void Level::set_tile_flag(int x, int y, int mask, bool on) {
    if (!in_bounds(x, y)) return;
    if (on && (mask & TILE_VISIBLE)) forget_visible_tiles();
    int32_t& cell = tile_flags.at(x, y);
    cell = on ? (cell | mask) : (cell & ~mask);
}

void Level::set_flag_everywhere(int mask, bool on) {
    if (on && (mask & TILE_VISIBLE)) forget_visible_tiles();
    int32_t* cells = tile_flags.writable();
    if (!cells) return;
    int n = width * height;
    if (on)
        for (int i = 0; i < n; ++i) cells[i] |= mask;
    else
        for (int i = 0; i < n; ++i) cells[i] &= ~mask;
}

LevelScratch& Level::made_scratch() const {
    scratch_.reset(new LevelScratch);
    return *scratch_;
}

// Tests scratch_ directly instead of calling scratch(), which would create the storage just to
// empty it.
void Level::forget_visible_tiles() {
    if (scratch_) scratch_->visible.flags = nullptr;
}

// Anything that writes to terrain without going through set_terrain or resize must call this, or
// walking, danger and region queries keep answering for the old terrain.
void Level::invalidate_caches() {
    safe_region_threshold = -1;
    if (scratch_) scratch_->forget_caches();
    danger_cache_valid = false;
    mountain_cache_valid = false;
    // Release the cached maps' storage now rather than when their slots are reused.
    for (int i = 0; i < walk_maps.size(); ++i) walk_maps.set(i, IntGrid());
    walk_maps.clear();
    walk_map_sources.clear();
    walkable_tiles.clear();
}

Item* Level::item_at(int x, int y) {
    if (!in_bounds(x, y) || !(tile_flags.get(x, y) & TILE_MAY_HAVE_ITEM)) return nullptr;
    for (Item* item = items; item; item = item->next)
        if (item->x == x && item->y == y) return item;
    // The whole list was searched in vain, so the hint is stale; clearing it spares the next
    // lookup here the search.
    tile_flags.at(x, y) &= ~TILE_MAY_HAVE_ITEM;
    return nullptr;
}

void Level::items_at(int x, int y, GrowList<Item*>& out) {
    out.clear();
    if (!in_bounds(x, y) || !(tile_flags.get(x, y) & TILE_MAY_HAVE_ITEM)) return;
    for (Item* item = items; item; item = item->next)
        if (item->x == x && item->y == y) out.append(item);
}

Creature* Level::creature_at(int x, int y) {
    if (!in_bounds(x, y) || !(tile_flags.get(x, y) & TILE_MAY_HAVE_CREATURE)) return nullptr;
    // A swallowed creature keeps coordinates but does not count as standing on the tile.
    for (Creature* c = creatures; c; c = c->next)
        if (c->x == x && c->y == y && !c->swallowed) return c;
    tile_flags.at(x, y) &= ~TILE_MAY_HAVE_CREATURE;
    return nullptr;
}

// Unlike creature_at, this ignores the hint flag and includes swallowed creatures. It appends
// without clearing, so the result also counts whatever the caller left in the list.
int Level::creatures_at(int x, int y, GrowList<Creature*>& out) const {
    if (in_bounds(x, y))
        for (Creature* c = creatures; c; c = c->next)
            if (c->x == x && c->y == y) out.append(c);
    return out.size();
}

// The item's x and y must be set beforehand, since both the hint flag and the environment's count
// are taken from them.
void Level::add_item(Item* item) {
    item->next = items;
    items = item;
    set_tile_flag(item->x, item->y, TILE_MAY_HAVE_ITEM, true);
    note_item_moved(item->x, item->y, 1);
}

void Level::remove_item(Item* item) {
    Item* previous = nullptr;
    for (Item* at = items; at; previous = at, at = at->next) {
        if (at == item) {
            remove_item_after(previous, item);
            return;
        }
    }
}

void Level::remove_item_after(Item* previous, Item* item) {
    (previous ? previous->next : items) = item->next;
    // Destroying an item destroys the rest of its list, so the link must be cut before the caller,
    // who now holds the item, may delete it.
    item->next = nullptr;
    note_item_moved(item->x, item->y, -1);
}

void Level::move_item(Item* item, int x, int y) {
    // The departure is reported before the position changes, while the item still holds its old
    // coordinates.
    note_item_moved(item->x, item->y, -1);
    item_set_position(item, this, x, y);
    note_item_moved(x, y, 1);
}

void Level::add_creature(Creature* creature) {
    creature->next = creatures;
    creatures = creature;
    creature->level = this;
    set_tile_flag(creature->x, creature->y, TILE_MAY_HAVE_CREATURE, true);
    // Stays true after the creature leaves; remove_creature does not reset it.
    if (creature->type >= 0 && creature->type < CREATURE_TYPE_COUNT) had_creature[creature->type] = true;
}

void Level::remove_creature(Creature* creature) {
    // Must come before the unlinking, which clears creature->next; otherwise creatures_act would
    // lose the rest of its walk.
    if (turn_cursor == creature) turn_cursor = creature->next;
    for (Creature** link = &creatures; *link; link = &(*link)->next) {
        if (*link == creature) {
            *link = creature->next;
            break;
        }
    }
    creature->next = nullptr;
    creature->level = nullptr;
}

int Level::count_creatures() const {
    int n = 0;
    for (Creature* c = creatures; c; c = c->next) ++n;
    return n;
}

Creature* Level::find_creature(int type) const {
    for (Creature* c = creatures; c; c = c->next)
        if (c->type == type) return c;
    return nullptr;
}

TextBuffer Level::describe_tile(int x, int y) const {
    if (!in_bounds(x, y)) return TextBuffer(TERRAIN_TABLE[TERRAIN_EDGE].name);
    const TerrainDef& def = terrain_def(terrain.get(x, y));
    return text_printf("%s%s", moisture_adjective(def, moisture.get(x, y)), def.name);
}

bool Level::random_tile_of(TerrainType type, int* x, int* y, bool skip_occupied) {
    int candidates = 0;
    for (int ty = 0; ty < height; ++ty) {
        for (int tx = 0; tx < width; ++tx) {
            if (terrain.get(tx, ty) != type) continue;
            if (skip_occupied && creature_at(tx, ty)) continue;
            // Picks evenly in one pass without a list: candidate k replaces the choice with chance
            // 1/k. Of three, the last wins with 1/3, and each earlier one with 1/2 * 2/3 = 1/3.
            if (rand_int(++candidates) == 0) {
                *x = tx;
                *y = ty;
            }
        }
    }
    return candidates > 0;
}

void WalkableTiles::fill(const int32_t* terrain, int count) {
    const size_t words = (static_cast<size_t>(count) + 63) / 64;
    bits_.assign(words, 0);
    before_.resize(words);
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        // Sixteen divides 64, so a block's bits land at shift 0, 16, 32 or 48 and never straddle
        // two words.
        const uint32_t walkable = lane_bits((terrain_bits16(terrain + x) & TB_WALKABLE) != 0);
        bits_[static_cast<size_t>(x / 64)] |= static_cast<uint64_t>(walkable) << (x % 64);
    }
    for (; x < count; ++x) {
        const uint64_t walkable = (terrain_bits(terrain[x]) & TB_WALKABLE) != 0;
        bits_[static_cast<size_t>(x / 64)] |= walkable << (x % 64);
    }
    int total = 0;
    word_of_.clear();
    word_of_.reserve(static_cast<size_t>(count) / 64 + 1);
    // Word w is recorded for each multiple of 64 among the entries it holds. With 40 walkable
    // tiles in each of the first two words, word 0 is noted for entry 0 and word 1 for entry 64.
    for (size_t w = 0; w < words; ++w) {
        before_[w] = total;
        total += __builtin_popcountll(bits_[w]);
        while (static_cast<int>(word_of_.size()) * 64 < total) word_of_.push_back(static_cast<int32_t>(w));
    }
    size_ = total;
}

int32_t WalkableTiles::at(int i) const {
    // The last word with at most i entries before it holds entry i: a few
    // words on from the one that holds entry 64 (i / 64).
    const int32_t* before = before_.data();
    const size_t last = before_.size() - 1;
    // With 40 entries in each of the first two words, entry 70 looks up word_of_[1] = 1, and k
    // becomes 70 - 40 = 30. The loop also steps over words without entries.
    size_t w = static_cast<size_t>(word_of_[static_cast<size_t>(i / 64)]);
    while (w < last && before[w + 1] <= i) ++w;
    uint64_t word = bits_[w];
    int k = i - before[w];
    int offset = 0;
    // Entry k of the word: into the half, quarter, eighth that holds it.
    for (int span = 32; span >= 8; span /= 2) {
        const int low = __builtin_popcountll(word & ((uint64_t{1} << span) - 1));
        const bool above = k >= low;
        k -= above ? low : 0;
        word >>= above ? span : 0;
        offset += above ? span : 0;
    }
    // At most seven set bits still precede the wanted one; each step clears the lowest, and the
    // trailing zero count then gives its place.
    for (; k > 0; --k) word &= word - 1;
    return static_cast<int32_t>(w * 64 + static_cast<size_t>(offset + __builtin_ctzll(word)));
}

bool Level::random_walkable_tile(int* x, int* y, bool avoid_creatures) {
    // A level without a walkable tile leaves the size at 0, so it is scanned again on each call.
    if (walkable_tiles.size() == 0 && width > 0 && height > 0) {
        walkable_tiles.fill(terrain.data(), width * height);
        // Whoever avoids creatures usually asks for many tiles in a row (a
        // build's rocks) and reads each one's flags: they are brought in while
        // the terrain streams past, not fetched one random tile at a time.
        if (avoid_creatures) prefetch_bytes(tile_flags.data(), sizeof(int32_t) * static_cast<size_t>(width * height));
    }
    int count = walkable_tiles.size();
    if (count == 0) return false;
    auto tile = [this](int i) {
        const int32_t index = walkable_tiles.at(i);
        return Point{index % width, index / width};
    };
    if (!avoid_creatures) {
        Point p = tile(rand_int(count));
        *x = p.x;
        *y = p.y;
        return true;
    }
    // A few random tries suffice while most walkable tiles are free. When all ten hit creatures,
    // the full pass below decides, so false means that no walkable tile is free.
    for (int attempt = 0; attempt < 10; ++attempt) {
        Point p = tile(rand_int(count));
        if (!creature_at(p.x, p.y)) {
            *x = p.x;
            *y = p.y;
            return true;
        }
    }
    int candidates = 0;
    for (int i = 0; i < count; ++i) {
        Point p = tile(i);
        if (creature_at(p.x, p.y)) continue;
        if (rand_int(++candidates) == 0) {
            *x = p.x;
            *y = p.y;
        }
    }
    return candidates > 0;
}

bool Level::find_symbol(char ch, int* x, int* y) {
    int total = width * height;
    if (total <= 0) return false;
    // From a start off the map the scan begins at (0, 0) and stops after one full round.
    int start = in_bounds(*x, *y) ? *y * width + *x : -1;
    // While the father is swallowed only terrain symbols can match.
    bool hide_things = father_is_swallowed();
    int index = start;
    for (int step = 0; step < total; ++step) {
        index = (index + 1) % total;
        // Back at the start, which is itself never tested, so repeated calls step from one match
        // to the next. On failure the caller's coordinates stay as they were.
        if (index == start) return false;
        int tx = index % width;
        int ty = index / width;
        bool shows = terrain_def(terrain.get(tx, ty)).symbol == ch;
        if (!shows && !hide_things) {
            Creature* c = creature_at(tx, ty);
            if (c) {
                const CreatureTypeDef& def = creature_def(c->type);
                shows = def.symbol == ch && (!(def.flags & CF_NEEDS_SIGHT) || is_visible(tx, ty));
            }
        }
        if (!shows && !hide_things) {
            Item* item = item_at(tx, ty);
            shows = item && item_def(item->type).symbol == ch;
        }
        if (shows) {
            *x = tx;
            *y = ty;
            return true;
        }
    }
    return false;
}

// The walk goes on from turn_cursor, which removing the creature it names advances,
// so any creature may die or leave during any creature's turn.
void Level::creatures_act() {
    Creature* c = creatures;
    while (c) {
        turn_cursor = c->next;
        // A true result from creature_upkeep ends the creature's turn before it looks or acts.
        // Creatures added meanwhile go to the head of the list, behind the walk, and wait for the
        // next pass.
        if (c != g_father && !creature_upkeep(c)) {
            compute_view(c->x, c->y);
            creature_ai_turn(c);
        }
        c = turn_cursor;
    }
    turn_cursor = nullptr;
}

void Level::set_map_name(const char* name) {
    map_name.assign(name);
    map_name.strip_extension();
}
