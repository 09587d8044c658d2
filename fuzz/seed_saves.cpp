// Writes the saved game of a freshly grown map of every size into a folder, as
// seeds for the save fuzzer: games as large as players really save (a map of
// the largest size saves to more than a megabyte).
// Usage: seed_saves DICTIONARY FOLDER
#include <cstdio>
#include <string>

#include "base/random.h"
#include "mapio/map_size.h"
#include "mapio/piece_dict.h"
#include "persist/save_game.h"
#include "support.h"
#include "world/level.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: seed_saves DICTIONARY FOLDER\n", stderr);
        return 2;
    }
    fuzz_quiet_screen();
    PieceDict dict;
    dict.load_file(argv[1]);
    for (int size = 0; size < MAP_SIZE_COUNT; ++size) {
        rand_seed(static_cast<uint32_t>(size + 1));
        Level* level = new Level();
        level->generate_random_with(dict, size, 2, 1);
        const std::string path = std::string(argv[2]) + "/" + MAP_SIZE_TABLE[size].name + ".sav";
        bool saved = save_game_to(level, path.c_str());
        delete level;
        if (!saved) {
            std::fprintf(stderr, "seed_saves: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
