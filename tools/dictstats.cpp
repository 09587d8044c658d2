// Figures of a piece dictionary over seeded random maps of every size:
//   brookvigil-dictstats [DICT] [BUILDS]
// For each size it builds BUILDS maps (seeds fixed, so runs compare), retrying
// like the game setup until a map has 20 pieces, and prints how many made it
// at the first attempt, the most attempts any map needed, how much of the
// piece grid was filled, the share of each terrain and the time per build.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "base/random.h"
#include "creature/creature.h"
#include "display/screen.h"
#include "display/scripted_backend.h"
#include "mapio/map_size.h"
#include "mapio/piece_dict.h"
#include "world/level.h"

namespace {

constexpr int RETRY_LIMIT = 100;
constexpr int ENOUGH_PIECES = 20;

struct SizeFigures {
    int builds = 0;
    int first_attempt = 0;
    int worst_attempts = 0;
    double fill_sum = 0;
    double fill_min = 1;
    double seconds = 0;
    long terrain[TERRAIN_COUNT] = {};
    long tiles = 0;
};

void count_terrain(const Level& level, SizeFigures& f) {
    for (int y = 0; y < level.height; ++y)
        for (int x = 0; x < level.width; ++x) ++f.terrain[level.terrain_at(x, y)];
    f.tiles += static_cast<long>(level.width) * level.height;
}

void build_size(const PieceDict& dict, int size, int builds, SizeFigures& f) {
    const MapSize& m = MAP_SIZE_TABLE[size];
    const int whole_pieces = (m.width / PIECE_SIZE) * (m.height / PIECE_SIZE);
    const double cells = whole_pieces;
    for (int b = 0; b < builds; ++b) {
        rand_seed(static_cast<uint32_t>(1000 * size + b + 1));
        int attempts = 0;
        for (;;) {
            ++attempts;
            g_father = nullptr;
            Level level;
            auto start = std::chrono::steady_clock::now();
            level.generate_random_with(dict, size, 1, 1);
            f.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (attempts == 1) {
                double fill = level.piece_total / cells;
                f.fill_sum += fill;
                if (fill < f.fill_min) f.fill_min = fill;
                if (level.piece_total >= ENOUGH_PIECES) ++f.first_attempt;
                count_terrain(level, f);
            }
            if (level.piece_total >= ENOUGH_PIECES || attempts >= RETRY_LIMIT) break;
        }
        if (attempts > f.worst_attempts) f.worst_attempts = attempts;
        ++f.builds;
    }
}

void print_figures(int size, const SizeFigures& f) {
    std::printf("%-10s first attempt %5.1f%%  worst %3d attempts  fill %5.1f%% (min %5.1f%%)  %.1f ms/build\n",
                MAP_SIZE_TABLE[size].name, 100.0 * f.first_attempt / f.builds, f.worst_attempts,
                100.0 * f.fill_sum / f.builds, 100.0 * f.fill_min, 1000.0 * f.seconds / f.builds);
    std::printf("          ");
    for (int t = 0; t < TERRAIN_COUNT; ++t)
        if (f.terrain[t])
            std::printf(" %s %.1f%%", terrain_def(t).name,
                        100.0 * static_cast<double>(f.terrain[t]) / static_cast<double>(f.tiles));
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "game/rooms/piecelist.dict";
    int builds = argc > 2 ? std::atoi(argv[2]) : 200;
    if (builds < 1) builds = 1;

    static ScriptedBackend terminal;
    terminal.reset("", 80, 30);
    scr_set_backend(&terminal);
    scr_init();

    PieceDict dict;
    dict.load_file(path);
    if (!dict.pieces) {
        std::fprintf(stderr, "No pieces in %s\n", path);
        return 1;
    }
    std::printf("%s: %d oriented pieces, %d builds per size\n", path, dict.piece_count(), builds);
    for (int size = 0; size < MAP_SIZE_COUNT; ++size) {
        SizeFigures f;
        build_size(dict, size, builds, f);
        print_figures(size, f);
    }
    scr_shutdown();
    return 0;
}
