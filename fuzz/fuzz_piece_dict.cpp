// The piece dictionary reader on arbitrary bytes, then one random map of the two
// smallest sizes grown from it; the map must keep its size and its rows.
#include "base/random.h"
#include "mapio/map_size.h"
#include "mapio/piece_dict.h"
#include "support.h"
#include "world/level.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_screen();

    std::FILE* f = stream_of(data, size);
    PieceDict dict;
    dict.load_stream(f);
    std::fclose(f);
    if (dict.piece_count() % 8 != 0) __builtin_trap();

    const int size_index = static_cast<int>(size % 2);
    rand_seed(static_cast<uint32_t>(size));
    Level level;
    level.generate_random_with(dict, size_index, 1, static_cast<int>(size % 3));
    const MapSize& wanted = MAP_SIZE_TABLE[size_index];
    if (level.width != wanted.width || level.height != wanted.height) __builtin_trap();
    for (int y = 0; y < level.height; ++y)
        for (int x = 0; x < level.width; ++x)
            if (level.terrain_at(x, y) < 0 || level.terrain_at(x, y) >= TERRAIN_COUNT) __builtin_trap();
    return 0;
}
