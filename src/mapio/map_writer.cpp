#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/byte_lanes.h"
#include "creature/creature.h"
#include "mapio/legend.h"
#include "world/item.h"
#include "world/level.h"

char g_next_free_symbol = 'A';

namespace {

struct StartSymbol {
    char symbol;
    int terrain;
    int item_type;
};

const StartSymbol PLAIN_START[] = {
    {'^', TERRAIN_ICY_MOUNTAIN, 0}, {'V', TERRAIN_MOUNTAIN, 0}, {'=', TERRAIN_BRIDGE, 0}, {'#', TERRAIN_WALL, 0},
    {'.', TERRAIN_PATH, 0},         {',', TERRAIN_MUD, 0},      {':', TERRAIN_FLOOR, 0},  {';', TERRAIN_SNOW, 0},
    {' ', TERRAIN_GRASS, 0},        {'&', TERRAIN_FOREST, 0},   {'"', TERRAIN_FIELD, 0},  {'!', TERRAIN_FOREST_FIRE, 0},
    {'%', TERRAIN_BRUSH_FIRE, 0},   {'~', TERRAIN_WATER, 0},
};

const StartSymbol ROCK_START[] = {
    {'0', TERRAIN_GRASS, ITEM_BOULDER},    {'O', TERRAIN_FOREST, ITEM_BOULDER},
    {'*', TERRAIN_GRASS, ITEM_LARGE_ROCK}, {'}', TERRAIN_FOREST, ITEM_LARGE_ROCK},
    {'+', TERRAIN_GRASS, ITEM_SMALL_ROCK}, {'{', TERRAIN_FOREST, ITEM_SMALL_ROCK},
};

struct TileKey {
    int terrain = TERRAIN_EDGE;
    int creature_type = 0;
    int item_type = 0;
    int item_count = 0;

    bool plain() const { return creature_type == 0 && item_type == 0 && item_count == 0; }
};

// What the writer knows about its legend, so that most tiles need no legend scan.
struct LegendIndex {
    int plain[TERRAIN_COUNT];
    bool used[256];
    // Steps taken along the generated symbols' sequence; all of it when none is left.
    int position = 0;
    const char* refusal = nullptr;  // why the level cannot be written
    // Keys with contents found before and the entry found for each. The legend
    // only grows and its entries never change, so the first entry matching a
    // key stays the first one.
    static constexpr int FOUND_SLOTS = 64;
    TileKey found_key[FOUND_SLOTS];
    int found_entry[FOUND_SLOTS];
};

int found_slot(const TileKey& key) {
    uint32_t h = static_cast<uint32_t>(key.terrain) * 0x9E3779B1u;
    h ^= static_cast<uint32_t>(key.creature_type) * 0x85EBCA77u;
    h ^= static_cast<uint32_t>(key.item_type) * 0xC2B2AE3Du;
    h ^= static_cast<uint32_t>(key.item_count) * 0x27D4EB2Fu;
    return static_cast<int>(h >> 26);
}

bool same_key(const TileKey& a, const TileKey& b) {
    return a.terrain == b.terrain && a.creature_type == b.creature_type && a.item_type == b.item_type &&
           a.item_count == b.item_count;
}

// legend_find for a key with contents, remembering what it found.
int find_entry(const Legend& legend, LegendIndex& index, const TileKey& key) {
    const int slot = found_slot(key);
    if (index.found_entry[slot] >= 0 && same_key(index.found_key[slot], key)) return index.found_entry[slot];
    const int found = legend_find(legend, key.terrain, key.creature_type, key.item_type, key.item_count);
    if (found >= 0) {
        index.found_key[slot] = key;
        index.found_entry[slot] = found;
    }
    return found;
}

// Generated symbols are the byte codes in ascending order from 'A', through 255
// and round again from 1 up to '@'. The zero byte, LF and CR are left out: they
// end a line or the string that holds it.
constexpr int SYMBOL_SEQUENCE_LENGTH = 256;

char symbol_at(int position) {
    return static_cast<char>(('A' + position) & 0xFF);
}

bool ends_line(char c) {
    return c == '\0' || c == '\n' || c == '\r';
}

void index_note(LegendIndex& index, const Legend& legend, int i) {
    const LegendEntry& e = legend.ref(i);
    index.used[static_cast<unsigned char>(e.symbol)] = true;
    bool plain = e.creature_type == 0 && e.item_type == 0 && e.item_count == 0;
    if (plain && e.terrain >= 0 && e.terrain < TERRAIN_COUNT && index.plain[e.terrain] < 0) index.plain[e.terrain] = i;
}

void index_build(LegendIndex& index, const Legend& legend) {
    for (int& p : index.plain) p = -1;
    for (bool& u : index.used) u = false;
    for (int& f : index.found_entry) f = -1;
    for (int i = 0; i < legend.size(); ++i) index_note(index, legend, i);
    index.position = (static_cast<unsigned char>(g_next_free_symbol) - 'A') & 0xFF;
}

// A new symbol, or 0 when every one is taken.
char take_free_symbol(LegendIndex& index) {
    for (; index.position < SYMBOL_SEQUENCE_LENGTH; ++index.position) {
        const char c = symbol_at(index.position);
        if (ends_line(c) || index.used[static_cast<unsigned char>(c)]) continue;
        ++index.position;
        g_next_free_symbol = symbol_at(index.position);
        return c;
    }
    return 0;
}

constexpr const char* TOO_MANY_KINDS = "it holds more kinds of tiles than a map file has symbols for";
constexpr const char* CROWDED_TILE = "two creatures stand on one of its tiles";
constexpr const char* PILE_TOO_BIG = "a pile of rocks on it is more than a map cell can hold";
constexpr const char* TOO_MUCH = "it holds more creatures and rocks than a map file can";

// A pile too long to name rock by rock in one line is written as references to
// a line that names a share of it, and the rest rock by rock. That line is an
// entry no tile can have: its terrain is none.
constexpr int PILE_SHARE = 64;
constexpr int SHARE_TERRAIN = -1;

bool line_fits(const std::string& description) {
    return description.size() + 3 <= MAP_LINE_MAX;
}

int64_t rocks_written(const TileKey& key) {
    return key.item_type != 0 ? key.item_count : 0;
}

// What the reader spends on a cell of this key at most: the reference to the
// terrain and the terrain's name, the creature, each share's reference
// besides its names, and the rocks.
int64_t cell_tokens(const TileKey& key) {
    if (key.plain()) return 1;
    return 2 + (key.creature_type != 0) + rocks_written(key) / PILE_SHARE + rocks_written(key);
}

int64_t cell_things(const TileKey& key) {
    return (key.creature_type != 0) + rocks_written(key);
}

// The symbol of the line naming a share of a pile of `item_type`, added when new; 0 when none is left.
char share_symbol(Legend& legend, LegendIndex& index, int item_type) {
    int found = legend_find(legend, SHARE_TERRAIN, 0, item_type, PILE_SHARE);
    if (found >= 0) return legend.ref(found).symbol;
    char symbol = take_free_symbol(index);
    if (!symbol) return 0;
    std::string names = item_def(item_type).name;
    for (int i = 1; i < PILE_SHARE; ++i) names += std::string(", ") + item_def(item_type).name;
    legend_add(legend, symbol, names.c_str(), SHARE_TERRAIN, 0, item_type, PILE_SHARE);
    index.used[static_cast<unsigned char>(symbol)] = true;
    return symbol;
}

// The description of a key whose pile does not fit in one line: the terrain
// and creature as for any key, then the shares, then the rocks left over.
bool add_pile_in_shares(Legend& legend, LegendIndex& index, char symbol, const TileKey& key) {
    const char share = share_symbol(legend, index, key.item_type);
    if (!share) {
        index.refusal = TOO_MANY_KINDS;
        return false;
    }
    int plain = legend_find(legend, key.terrain, 0, 0, 0);
    std::string description =
        plain >= 0 ? std::string("(") + legend.ref(plain).symbol + ")" : terrain_def(key.terrain).name;
    if (key.creature_type != 0) description += std::string(", ") + creature_def(key.creature_type).name;
    for (int i = 0; i < key.item_count / PILE_SHARE; ++i) description += std::string(", (") + share + ")";
    for (int i = 0; i < key.item_count % PILE_SHARE; ++i)
        description += std::string(", ") + item_def(key.item_type).name;
    if (!line_fits(description)) {
        index.refusal = PILE_TOO_BIG;
        return false;
    }
    legend_add(legend, symbol, description.c_str(), key.terrain, key.creature_type, key.item_type, key.item_count);
    return true;
}

// How long the description `legend_add_combined` makes for `key` would be.
size_t combined_length(const LegendIndex& index, const TileKey& key) {
    size_t length = index.plain[key.terrain] >= 0 ? 3 : std::strlen(terrain_def(key.terrain).name);
    if (key.creature_type != 0) length += 2 + std::strlen(creature_def(key.creature_type).name);
    if (key.item_type != 0 && key.item_count > 0)
        length += static_cast<size_t>(key.item_count) * (2 + std::strlen(item_def(key.item_type).name));
    return length;
}

// The symbol for `key`, adding its entry when it is new; 0, with the refusal
// noted, when the key cannot be written.
char symbol_for_key(Legend& legend, LegendIndex& index, const TileKey& key) {
    int found = key.plain() ? index.plain[key.terrain] : find_entry(legend, index, key);
    if (found >= 0) return legend.ref(found).symbol;
    if (cell_tokens(key) > MAP_CELL_TOKENS_MAX) {
        index.refusal = PILE_TOO_BIG;
        return 0;
    }
    char symbol = take_free_symbol(index);
    if (!symbol) {
        index.refusal = TOO_MANY_KINDS;
        return 0;
    }
    if (combined_length(index, key) + 3 <= static_cast<size_t>(MAP_LINE_MAX))
        legend_add_combined(legend, symbol, key.terrain, key.creature_type, key.item_type, key.item_count);
    else if (!add_pile_in_shares(legend, index, symbol, key))
        return 0;
    index_note(index, legend, legend.size() - 1);
    return symbol;
}

TileKey tile_key(Level& level, int x, int y, GrowList<Item*>& scratch) {
    TileKey key;
    key.terrain = level.terrain_at(x, y);
    if (key.terrain < 0 || key.terrain >= TERRAIN_COUNT) key.terrain = TERRAIN_EDGE;
    Creature* creature = level.creature_at(x, y);
    if (creature) key.creature_type = creature->type;
    Item* item = level.item_at(x, y);
    if (item) {
        key.item_type = item->type;
        level.items_at(x, y, scratch);
        for (int i = 0; i < scratch.size(); ++i) key.item_count += scratch.at(i)->count;
    }
    return key;
}

// The creature and item part of every tile's key, gathered in one walk over
// each list instead of one list search per tile: the same answers as
// `creature_at`, `item_at` and `items_at` give. The tiles with contents are
// kept in row-major order, to be met as the rows are written.
class TileContents {
public:
    explicit TileContents(const Level& level) {
        struct Thing {
            int32_t tile;
            int32_t x;  // kept beside the tile, so that dealing out needs no division
            int32_t y;
            int creature_type;  // 0 for an item
            int item_type;
            int item_count;
        };
        // Counted first, and written in place: thousands of rocks would
        // otherwise grow the list many times over.
        size_t count = 0;
        for (const Creature* c = level.creatures; c; c = c->next) ++count;
        for (const Item* i = level.items; i; i = i->next) ++count;
        std::unique_ptr<Thing[]> listed(new Thing[count]);
        size_t n = 0;
        for (const Creature* c = level.creatures; c; c = c->next)
            if (!c->swallowed && level.in_bounds(c->x, c->y))
                listed[n++] = Thing{index_of(level, c), c->x, c->y, c->type, 0, 0};
        for (const Item* i = level.items; i; i = i->next)
            if (level.in_bounds(i->x, i->y)) listed[n++] = Thing{index_of(level, i), i->x, i->y, 0, i->type, i->count};
        tiles_.reserve(n + 1);
        keys_.reserve(n);
        // Each tile's things in list order, creatures first, as the two walks
        // met them: dealt out stably by column, then by row.
        std::unique_ptr<Thing[]> sorted(new Thing[n]);
        std::vector<int32_t> start;
        auto deal = [&](const Thing* from, Thing* to, int buckets, auto bucket_of) {
            start.assign(static_cast<size_t>(buckets) + 1, 0);
            for (size_t k = 0; k < n; ++k) ++start[static_cast<size_t>(bucket_of(from[k])) + 1];
            for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
            for (size_t k = 0; k < n; ++k)
                to[static_cast<size_t>(start[static_cast<size_t>(bucket_of(from[k]))]++)] = from[k];
        };
        deal(listed.get(), sorted.get(), level.width, [](const Thing& t) { return t.x; });
        deal(sorted.get(), listed.get(), level.height, [](const Thing& t) { return t.y; });
        const Thing* const things = listed.get();
        for (size_t k = 0; k < n; ++k) {
            const Thing& thing = things[k];
            if (tiles_.empty() || tiles_.back() != thing.tile) {
                tiles_.push_back(thing.tile);
                keys_.emplace_back();
            }
            TileKey& key = keys_.back();
            if (thing.creature_type) {
                if (key.creature_type == 0)
                    key.creature_type = thing.creature_type;
                else
                    crowded_ = true;
                continue;
            }
            if (key.item_type == 0) key.item_type = thing.item_type;
            key.item_count += thing.item_count;
        }
        tiles_.push_back(INT32_MAX);
    }

    // A tile's key holds one creature: two on one tile cannot both be written.
    bool crowded() const { return crowded_; }

    // The next tile with contents at or after tile index i (INT32_MAX past the last).
    int32_t next_from(int32_t i) {
        while (tiles_[next_] < i) ++next_;
        return tiles_[next_];
    }

    // The key of tile i (x, y), with the contents found there if any; asked in row-major order.
    TileKey key(const Level& level, int32_t i, int x, int y) {
        TileKey key = next_from(i) == i ? keys_[next_] : TileKey();
        key.terrain = level.terrain_at(x, y);
        if (key.terrain < 0 || key.terrain >= TERRAIN_COUNT) key.terrain = TERRAIN_EDGE;
        return key;
    }

private:
    template <typename Thing>
    static int32_t index_of(const Level& level, const Thing* thing) {
        return thing->y * level.width + thing->x;
    }

    std::vector<int32_t> tiles_;  // the tiles with contents, ascending, then INT32_MAX
    std::vector<TileKey> keys_;   // their keys' contents
    size_t next_ = 0;
    bool crowded_ = false;
};

// The plain symbols by terrain, for looking up sixteen tiles at once; a lane
// whose terrain has no plain symbol yet (or is no terrain) finds 0.
struct PlainSymbols {
    char of[TERRAIN_COUNT];
    ByteTable32 lanes;

    void set(int terrain, char symbol) {
        of[terrain] = symbol;
        lanes.set(terrain, symbol);
    }
};
static_assert(TERRAIN_COUNT <= 32, "the lane table holds 32 terrains");

// Writes the symbols of the leading tiles, at most n, whose terrain has its
// plain symbol already; returns how many it wrote. Sixteen tiles are read and
// written at a time while `room` tiles from here allow it, even past n: the
// caller writes those bytes again after.
int plain_run(const int32_t* terrain_row, int n, int room, const PlainSymbols& plain, char* out) {
    int x = 0;
    for (; x < n && room - x >= 16; x += 16) {
        const int32_t* t = terrain_row + x;
        // Saturating keeps every terrain number outside 0..31 outside it.
        const Bytes16 terrains = narrow(load_ints4(t), load_ints4(t + 4), load_ints4(t + 8), load_ints4(t + 12));
        const Bytes16 symbols = lookup(plain.lanes, terrains & 31);
        const Bytes16 known = (terrains >= 0) & (terrains < static_cast<int8_t>(TERRAIN_COUNT)) & (symbols != 0);
        std::memcpy(out + x, &symbols, sizeof symbols);
        const uint32_t bits = lane_bits(known);
        if (bits != 0xFFFF) {
            const int end = x + __builtin_ctz(~bits);
            return end < n ? end : n;
        }
    }
    if (x >= n) return n;
    for (; x < n; ++x) {
        const uint32_t t = static_cast<uint32_t>(terrain_row[x]);
        const char symbol = t < static_cast<uint32_t>(TERRAIN_COUNT) ? plain.of[t] : '\0';
        if (!symbol) break;
        out[x] = symbol;
    }
    return x;
}

void add_starting_legend(Legend& legend) {
    for (const StartSymbol& s : PLAIN_START)
        legend_add(legend, s.symbol, terrain_def(s.terrain).name, s.terrain, 0, 0, 0);
    for (const StartSymbol& s : ROCK_START) legend_add_combined(legend, s.symbol, s.terrain, 0, s.item_type, 1);
}

void append_frame_line(std::string& out, int width) {
    out += '+';
    out.append(static_cast<size_t>(width > 0 ? width : 0), '-');
    out += "+\n";
}

}  // namespace

TextBuffer Level::write_map_text(const char** refusal) {
    if (refusal) *refusal = nullptr;
    Legend legend;
    add_starting_legend(legend);
    g_next_free_symbol = 'A';
    LegendIndex index;
    index_build(index, legend);
    TileContents contents(*this);
    if (contents.crowded()) {
        if (refusal) *refusal = CROWDED_TILE;
        return TextBuffer();
    }

    std::string out;
    out.reserve(static_cast<size_t>((width + 3) * (height + 2) + 4096));
    out += "# Brookvigil Map\n\n";
    append_frame_line(out, width);
    // A tile with nothing on it whose terrain already has its plain entry
    // takes that entry's symbol without asking the legend.
    PlainSymbols plain_symbol{};
    for (int t = 0; t < TERRAIN_COUNT; ++t)
        plain_symbol.set(t, index.plain[t] >= 0 ? legend.ref(index.plain[t]).symbol : '\0');
    const size_t row_length = static_cast<size_t>(width > 0 ? width : 0) + 3;
    size_t at = out.size();
    out.resize(at + row_length * static_cast<size_t>(height > 0 ? height : 0));
    // Everything the tile loop reads is held in locals: the row is written
    // through a char pointer, which would otherwise make each tile reload them.
    const int32_t* cells = terrain.data();
    const int w = width;
    const int h = height;
    // What reading the file back will spend, against the reader's bounds for a
    // whole map: one token for each tile, and more for those with contents.
    int64_t tokens = static_cast<int64_t>(w > 0 ? w : 0) * (h > 0 ? h : 0);
    int64_t things = 0;
    for (int y = 0; y < h; ++y) {
        char* row = &out[at];
        at += row_length;
        *row++ = '|';
        const int32_t* terrain_row = cells + static_cast<size_t>(y) * static_cast<size_t>(w);
        const int32_t row_start = y * w;
        for (int x = 0; x < w; ++x) {
            // Tiles with nothing on them, up to the next that holds something.
            const int32_t next = contents.next_from(row_start + x);
            const int32_t empty = next - row_start - x < w - x ? next - row_start - x : w - x;
            // The tiles from here to the grid's end: their bytes lie ahead in `out` too.
            const int room = (h - y) * w - x;
            x += plain_run(terrain_row + x, empty, room, plain_symbol, row + x);
            if (x == w) break;
            TileKey key = contents.key(*this, row_start + x, x, y);
            tokens += cell_tokens(key) - 1;
            things += cell_things(key);
            row[x] = symbol_for_key(legend, index, key);
            // A tile written without its creature or its rocks would lose them.
            if (index.refusal) {
                if (refusal) *refusal = index.refusal;
                return TextBuffer();
            }
            if (key.plain() && index.plain[key.terrain] >= 0)
                plain_symbol.set(key.terrain, legend.ref(index.plain[key.terrain]).symbol);
        }
        row += w;
        *row++ = '|';
        *row = '\n';
    }
    if (tokens > MAP_FILE_TOKENS_MAX || things > MAP_FILE_THINGS_MAX) {
        if (refusal) *refusal = TOO_MUCH;
        return TextBuffer();
    }
    append_frame_line(out, width);
    out += "\n# Legend:\n";
    for (int i = 0; i < legend.size(); ++i) {
        const LegendEntry& e = legend.ref(i);
        out += e.symbol;
        out += ": ";
        out += e.description.text();
        out += '\n';
    }
    TextBuffer text;
    text.assign(out.c_str());
    return text;
}

char Level::legend_symbol_for(int x, int y, Legend& legend) {
    LegendIndex index;
    index_build(index, legend);
    GrowList<Item*> scratch;
    return symbol_for_key(legend, index, tile_key(*this, x, y, scratch));
}
