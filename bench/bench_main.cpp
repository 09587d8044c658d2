// Benchmarks of the hot paths on 300x300 levels. Every case also reports its
// time as a ratio to one plain pass over three 300x300 int32 grids
// (d[i] = a[i] + b[i] - c[i]) measured in the same run: the "x_baseline" counter.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/random.h"
#include "base/turn_clock.h"
#include "creature/creature.h"
#include "display/screen.h"
#include "display/scripted_backend.h"
#include "game/game_loop.h"
#include "world/level.h"
#include "world/terrain.h"

namespace {

constexpr int SIDE = 300;
constexpr int CELLS = SIDE * SIDE;
constexpr uint32_t RANDOM_MAP_SEED = 20261220;

double g_baseline_seconds = 0.0;

__attribute__((noinline)) void plain_pass(int32_t* d, const int32_t* a, const int32_t* b, const int32_t* c) {
    for (int i = 0; i < CELLS; ++i) d[i] = a[i] + b[i] - c[i];
}

struct BaselineGrids {
    std::vector<int32_t> a, b, c, d;
    BaselineGrids() : a(CELLS), b(CELLS), c(CELLS), d(CELLS) {
        for (int i = 0; i < CELLS; ++i) {
            a[i] = i;
            b[i] = i * 7;
            c[i] = i / 3;
        }
    }
};

double measure_baseline() {
    BaselineGrids g;
    std::vector<double> samples;
    for (int run = 0; run < 301; ++run) {
        auto start = std::chrono::steady_clock::now();
        plain_pass(g.d.data(), g.a.data(), g.b.data(), g.c.data());
        benchmark::DoNotOptimize(g.d.data());
        benchmark::ClobberMemory();
        samples.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

// Time per iteration divided by the baseline's time.
void report_ratio(benchmark::State& state) {
    state.counters["x_baseline"] =
        benchmark::Counter(g_baseline_seconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

ScriptedBackend g_backend;

void start_screen() {
    static bool started = false;
    if (started) return;
    started = true;
    g_backend.reset("", SCREEN_WIDTH, SCREEN_HEIGHT);
    scr_set_backend(&g_backend);
    scr_init();
}

// The generator reads "../rooms/piecelist.dict": run from a saves folder beside
// a link to the shipped rooms.
void enter_game_home() {
    static bool done = false;
    if (done) return;
    done = true;
    char pattern[] = "/tmp/brookvigil-bench.XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    std::string home = pattern;
    std::string rooms = std::string(BROOKVIGIL_SOURCE_DIR) + "/game/rooms";
    if (symlink(rooms.c_str(), (home + "/rooms").c_str()) != 0) std::abort();
    std::string saves = home + "/saves";
    if (mkdir(saves.c_str(), 0700) != 0 || chdir(saves.c_str()) != 0) std::abort();
}

Level* build_random(int size_index) {
    enter_game_home();
    start_screen();
    Level* level = nullptr;
    // The game gives up after 100 attempts as well.
    for (int attempt = 0; attempt < 100 && (!level || level->piece_total < 20); ++attempt) {
        delete level;
        level = new Level();
        level->generate_random(size_index, size_index + 1, size_index + 1);
    }
    if (level->piece_total < 20) {
        std::fprintf(stderr, "the piece dictionary cannot build a map of size %d\n", size_index);
        std::exit(1);
    }
    return level;
}

Level* seeded_gargantuan() {
    g_father = nullptr;
    rand_seed(RANDOM_MAP_SEED);
    return build_random(4);
}

Creature* add_child(Level* level, int type, int x, int y) {
    Creature* c = creature_new(type);
    level->add_creature(c);
    creature_set_pos(c, x, y);
    return c;
}

// 300x300 grass, one river down the middle third, the family in the centre.
Level* open_map() {
    start_screen();
    g_father = nullptr;
    Level* level = new Level();
    level->resize(SIDE, SIDE);
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x) level->set_terrain(x, y, x == 100 ? TERRAIN_WATER : TERRAIN_GRASS);
    Creature* father = add_child(level, CREATURE_YOU, SIDE / 2, SIDE / 2);
    g_father = father;
    add_child(level, CREATURE_PRIMUS, SIDE / 2 + 1, SIDE / 2);
    add_child(level, CREATURE_DEUCE, SIDE / 2, SIDE / 2 + 1);
    add_child(level, CREATURE_TREO, SIDE / 2 + 1, SIDE / 2 + 1);
    level->invalidate_caches();
    return level;
}

// About a quarter water or mud, fires burning in the forest, moisture mid-way.
Level* mid_flood_map() {
    Level* level = new Level();
    level->resize(SIDE, SIDE);
    rand_seed(7);
    for (int y = 0; y < SIDE; ++y) {
        for (int x = 0; x < SIDE; ++x) {
            int band = (x / 12) % 8;
            int t = TERRAIN_GRASS;
            if (band == 0) t = TERRAIN_WATER;
            else if (band == 1) t = TERRAIN_MUD;
            else if (band == 4 || band == 5) t = TERRAIN_FOREST;
            else if (band == 6) t = TERRAIN_FIELD;
            if ((t == TERRAIN_FOREST || t == TERRAIN_FIELD) && rand_int(40) == 0)
                t = t == TERRAIN_FOREST ? TERRAIN_FOREST_FIRE : TERRAIN_BRUSH_FIRE;
            level->set_terrain(x, y, t);
            level->moisture.at(x, y) = rand_int(31) - 15;
        }
    }
    level->invalidate_caches();
    return level;
}

void full_turn(benchmark::State& state, Level* level) {
    for (auto _ : state) {
        world_step(level);
        if (g_father) {
            level->compute_view(g_father->x, g_father->y);
            level->set_view(1, 1, 50, 28, g_father->x, g_father->y);
        }
        scr_redraw();
    }
    report_ratio(state);
}

}  // namespace

static void BM_Baseline(benchmark::State& state) {
    BaselineGrids g;
    for (auto _ : state) {
        plain_pass(g.d.data(), g.a.data(), g.b.data(), g.c.data());
        benchmark::DoNotOptimize(g.d.data());
        benchmark::ClobberMemory();
    }
    report_ratio(state);
}

// First, so that the process's peak resident size is the game's own.
static void BM_GargantuanGamePeakMemory(benchmark::State& state) {
    for (auto _ : state) {
        Level* level = seeded_gargantuan();
        for (int turn = 0; turn < 50; ++turn) {
            world_step(level);
            if (g_father) level->compute_view(g_father->x, g_father->y);
        }
        delete level;
    }
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MiB"] = usage.ru_maxrss / 1024.0;
}

static void BM_EnvironmentUpdateMidFlood(benchmark::State& state) {
    Level* level = mid_flood_map();
    IntGrid terrain = level->terrain;
    IntGrid moisture = level->moisture;
    int updates = 0;
    for (auto _ : state) {
        if (++updates == 40) {
            state.PauseTiming();
            level->terrain = terrain;
            level->moisture = moisture;
            level->invalidate_caches();
            updates = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(level->update_environment(true));
    }
    report_ratio(state);
    delete level;
}

static void BM_FullTurnRandomGargantuan(benchmark::State& state) {
    Level* level = seeded_gargantuan();
    full_turn(state, level);
    delete level;
}

static void BM_FullTurnOpenMap(benchmark::State& state) {
    Level* level = open_map();
    full_turn(state, level);
    delete level;
}

static void BM_ComputeViewOpenCentre(benchmark::State& state) {
    Level* level = open_map();
    for (auto _ : state) level->compute_view(SIDE / 2, SIDE / 2);
    report_ratio(state);
    delete level;
}

static void BM_ComputeViewRandomGargantuan(benchmark::State& state) {
    Level* level = seeded_gargantuan();
    for (auto _ : state) level->compute_view(g_father->x, g_father->y);
    report_ratio(state);
    delete level;
}

static void BM_WalkMapFrom(benchmark::State& state) {
    Level* level = seeded_gargantuan();
    for (auto _ : state) benchmark::DoNotOptimize(level->walk_map_from(g_father->x, g_father->y));
    report_ratio(state);
    delete level;
}

static void BM_DangerMap(benchmark::State& state) {
    Level* level = seeded_gargantuan();
    for (auto _ : state) benchmark::DoNotOptimize(level->danger_map());
    report_ratio(state);
    delete level;
}

static void BM_SafeRegions(benchmark::State& state) {
    Level* level = seeded_gargantuan();
    level->danger_distance(0, 0);
    for (auto _ : state) benchmark::DoNotOptimize(level->safe_regions(5));
    report_ratio(state);
    delete level;
}

static void BM_GenerateRandom(benchmark::State& state) {
    rand_seed(RANDOM_MAP_SEED + static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        g_father = nullptr;
        Level* level = build_random(static_cast<int>(state.range(0)));
        delete level;
    }
    report_ratio(state);
}

static void BM_WriteMapTextGargantuan(benchmark::State& state) {
    Level* level = seeded_gargantuan();
    for (auto _ : state) benchmark::DoNotOptimize(level->write_map_text());
    report_ratio(state);
    delete level;
}

static void BM_WaitForWaterIteration(benchmark::State& state) {
    Level* level = seeded_gargantuan();
    for (auto _ : state) {
        benchmark::DoNotOptimize(level->update_environment(true));
        level->burn_and_drown(true);
        level->draw_map_view();
        scr_redraw();
    }
    report_ratio(state);
    delete level;
}

BENCHMARK(BM_GargantuanGamePeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnvironmentUpdateMidFlood)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullTurnRandomGargantuan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullTurnOpenMap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComputeViewOpenCentre)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComputeViewRandomGargantuan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WalkMapFrom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DangerMap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SafeRegions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GenerateRandom)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteMapTextGargantuan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaitForWaterIteration)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    g_baseline_seconds = measure_baseline();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("baseline_us", std::to_string(g_baseline_seconds * 1e6));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
