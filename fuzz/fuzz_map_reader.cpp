// The map file reader on arbitrary bytes. A map that loads is also run through
// one environment update, a field of view and the distance maps, and written out
// as a map file whose reading must give back the same terrain.
#include <string>

#include "support.h"
#include "world/level.h"

namespace {

bool same_terrain(const Level& a, const Level& b) {
    if (a.width != b.width || a.height != b.height) return false;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.terrain_at(x, y) != b.terrain_at(x, y)) return false;
    return true;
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

    TextBuffer written = level.write_map_text();
    std::FILE* again = stream_of(reinterpret_cast<const uint8_t*>(written.text()), written.length());
    Level copy;
    bool reloaded = copy.read_map_stream(again);
    std::fclose(again);
    if (!reloaded || !same_terrain(level, copy)) __builtin_trap();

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
