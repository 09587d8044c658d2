// The map file reader on arbitrary bytes. A map that loads is also run through
// one environment update, a field of view and the distance maps, and written out
// as a map file whose reading must give back the same terrain, creatures and
// rocks, unless the writer refused it.
#include <string>
#include <vector>

#include "creature/creature.h"
#include "support.h"
#include "world/item.h"
#include "world/level.h"

namespace {

// Per tile: its creature's type and how many items lie there, the part of a
// tile a written map keeps.
std::vector<int64_t> contents_of(const Level& level) {
    std::vector<int64_t> tiles(static_cast<size_t>(level.width) * static_cast<size_t>(level.height) * 2);
    for (const Creature* c = level.creatures; c; c = c->next)
        if (!c->swallowed && level.in_bounds(c->x, c->y))
            tiles[2 * static_cast<size_t>(c->y * level.width + c->x)] = c->type;
    for (const Item* i = level.items; i; i = i->next)
        if (level.in_bounds(i->x, i->y)) tiles[2 * static_cast<size_t>(i->y * level.width + i->x) + 1] += i->count;
    return tiles;
}

// A written map must give back every tile's terrain, creature and rock count.
bool same_tiles(const Level& a, const Level& b) {
    if (a.width != b.width || a.height != b.height) return false;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.terrain_at(x, y) != b.terrain_at(x, y)) return false;
    return contents_of(a) == contents_of(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_screen();

    std::FILE* f = stream_of(data, size);
    Level level;
    bool loaded = level.read_map_stream(f);
    std::fclose(f);
    if (!loaded) return 0;
    if (level.width < 1 || level.height < 0 || int64_t{level.width} * level.height > LEVEL_CELLS_MAX) __builtin_trap();

    const char* refusal = nullptr;
    TextBuffer written = level.write_map_text(&refusal);
    if (!refusal) {
        std::FILE* again = stream_of(reinterpret_cast<const uint8_t*>(written.text()), written.length());
        Level copy;
        bool reloaded = copy.read_map_stream(again);
        std::fclose(again);
        if (!reloaded || !same_tiles(level, copy)) __builtin_trap();
    }

    if (level.height > 0) {
        int x = static_cast<int>(size % level.width);
        int y = static_cast<int>(size % level.height);
        level.compute_view(x, y);
        level.walk_distance(0, 0, x, y);
        level.danger_distance(x, y);
        level.safe_regions(2);
    }
    level.update_environment(true);
    level.score();
    return 0;
}
