// Benchmarks of the hot paths on 300x300 levels. Every case also reports its
// CPU time per iteration as a ratio to one plain pass over three 300x300 int32
// grids (d[i] = a[i] + b[i] - c[i], each its own vector, the loop not inlined),
// measured right after the case in the same run: the "x_baseline" column. The
// machine is shared and noisy; the ratio, not the absolute time, is what counts,
// and the summary at the end compares the medians with the targets.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "base/random.h"
#include "base/turn_clock.h"
#include "creature/creature.h"
#include "display/screen.h"
#include "display/scripted_backend.h"
#include "display/text_panel.h"
#include "game/game_loop.h"
#include "game/heap_policy.h"
#include "persist/checkpoint.h"
#include "text/message.h"
#include "world/level.h"
#include "world/terrain.h"

namespace {

constexpr int SIDE = 300;
constexpr int CELLS = SIDE * SIDE;
constexpr int GARGANTUAN = 4;
constexpr uint32_t RANDOM_MAP_SEED = 20261220;
const char* const RATIO = "x_baseline";
const char* const PEAK = "peak_MiB";
const char* const PER_WALK = "per_walking_search";

// Aligned so that its loop keeps to one 64-byte line of code whatever the code
// before it: moved across two lines by an unrelated change, the same pass took
// a fifth longer, and every ratio moved with it.
__attribute__((noinline, aligned(64))) void plain_pass(int32_t* d, const int32_t* a, const int32_t* b,
                                                       const int32_t* c) {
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

// The library measures a case's CPU time on this clock.
double cpu_seconds() {
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

// The median of single passes: one pass is short enough that a sample hit by
// the scheduler or another process stands out and is discarded.
double measure_baseline() {
    static BaselineGrids grids;
    std::vector<double> samples;
    for (int run = 0; run < 101; ++run) {
        double start = cpu_seconds();
        plain_pass(grids.d.data(), grids.a.data(), grids.b.data(), grids.c.data());
        benchmark::DoNotOptimize(grids.d.data());
        benchmark::ClobberMemory();
        samples.push_back(cpu_seconds() - start);
    }
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

// CPU time per iteration divided by the baseline measured now, under the same
// load; the reporter shows the value as a plain number.
void report_ratio(benchmark::State& state) {
    state.counters[RATIO] = benchmark::Counter(
        measure_baseline(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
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

// As the game's setup does it: new levels until one has at least 20 pieces,
// giving up after 100 attempts or at once when the dictionary yields nothing.
Level* build_random(int size_index, int rivers, int fires) {
    enter_game_home();
    start_screen();
    g_father = nullptr;
    Level* level = nullptr;
    for (int attempt = 0; attempt < 100; ++attempt) {
        delete level;
        level = new Level();
        level->generate_random(size_index, rivers, fires);
        if (level->piece_total >= 20 || level->piece_total == 0) break;
    }
    if (level->piece_total < 20) {
        std::fprintf(stderr, "the piece dictionary cannot build a map of size %d\n", size_index);
        std::exit(1);
    }
    return level;
}

// The same Gargantuan map every run: the family and rocks, five rivers, five fires.
Level* seeded_gargantuan(int rivers = 5, int fires = 5) {
    turn_reset();
    rand_seed(RANDOM_MAP_SEED);
    return build_random(GARGANTUAN, rivers, fires);
}

Creature* add_creature(Level* level, int type, int x, int y) {
    Creature* c = creature_new(type);
    level->add_creature(c);
    creature_set_pos(c, x, y);
    return c;
}

// 300x300 grass, one river down a column, the family in the centre.
Level* open_map() {
    start_screen();
    turn_reset();
    rand_seed(RANDOM_MAP_SEED);
    g_father = nullptr;
    Level* level = new Level();
    level->resize(SIDE, SIDE);
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x) level->set_terrain(x, y, x == 100 ? TERRAIN_WATER : TERRAIN_GRASS);
    g_father = add_creature(level, CREATURE_YOU, SIDE / 2, SIDE / 2);
    add_creature(level, CREATURE_PRIMUS, SIDE / 2 + 1, SIDE / 2);
    add_creature(level, CREATURE_DEUCE, SIDE / 2, SIDE / 2 + 1);
    add_creature(level, CREATURE_TREO, SIDE / 2 + 1, SIDE / 2 + 1);
    level->invalidate_caches();
    return level;
}

// A quarter of the tiles water or mud in bands, forest and fields with fires
// burning in them, moisture everywhere between -15 and 15.
Level* mid_flood_map() {
    Level* level = new Level();
    level->resize(SIDE, SIDE);
    rand_seed(7);
    for (int y = 0; y < SIDE; ++y) {
        for (int x = 0; x < SIDE; ++x) {
            int band = (x / 12) % 8;
            int t = TERRAIN_GRASS;
            if (band == 0)
                t = TERRAIN_WATER;
            else if (band == 1)
                t = TERRAIN_MUD;
            else if (band == 4 || band == 5)
                t = TERRAIN_FOREST;
            else if (band == 6)
                t = TERRAIN_FIELD;
            if ((t == TERRAIN_FOREST || t == TERRAIN_FIELD) && rand_int(40) == 0)
                t = t == TERRAIN_FOREST ? TERRAIN_FOREST_FIRE : TERRAIN_BRUSH_FIRE;
            level->set_terrain(x, y, t);
            level->moisture.at(x, y) = rand_int(31) - 15;
        }
    }
    level->invalidate_caches();
    return level;
}

// What a turn of the game costs: the world step, then the father's view and the
// map drawn and sent to the terminal.
void play_turn(Level* level) {
    world_step(level);
    if (g_father && g_father->level == level) {
        level->compute_view(g_father->x, g_father->y);
        level->set_view(1, 1, 50, 28, g_father->x, g_father->y);
    }
    scr_redraw();
}

// The map a player gets, `updates` environment updates into the game: the
// rivers widened, the fires spread, the rocks lying where the generator put
// them, less those the water took.
Level* flooded_gargantuan(int updates) {
    Level* level = seeded_gargantuan();
    for (int i = 0; i < updates; ++i) level->update_environment(true);
    return level;
}

// The game's own loop, one key per iteration, the father stepping back and
// forth between two walkable tiles so that the view scrolls with him.
struct ScriptedGame {
    LoopState state;
    char there = '6';
    char back = '4';
    explicit ScriptedGame(Level* level) {
        g_current_level = level;
        g_msg_panel.set_position(52, 10);
        g_status_panel.set_position(52, 1);
        msg_set_panel(&g_msg_panel);
        const char* keys[4][2] = {{"6", "4"}, {"2", "8"}, {"4", "6"}, {"8", "2"}};
        const int steps[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        for (int i = 0; i < 4; ++i) {
            if (level->is_walkable(g_father->x + steps[i][0], g_father->y + steps[i][1])) {
                there = keys[i][0][0];
                back = keys[i][1][0];
                break;
            }
        }
    }
    void play_key(int turn) {
        g_backend.push_key(turn % 2 == 0 ? there : back);
        loop_iteration(state);
    }
};

double peak_mebibytes() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

}  // namespace

// First, so that the process's peak resident size is the game's own: a long
// game on a map where nothing floods, so that no terrain change ever empties
// the caches while the children fetch rocks and chase each other.
static void BM_GargantuanGamePeakMemory(benchmark::State& state) {
    for (auto _ : state) {
        Level* level = seeded_gargantuan(0, 0);
        for (int turn = 0; turn < 1000; ++turn) play_turn(level);
        int held = 0;
        for (int i = 0; i < level->walk_maps.size(); ++i) held += !level->walk_maps.ref(i).empty();
        state.counters["walk_sources"] = level->walk_map_sources.size();
        state.counters["walk_maps_held"] = held;
        delete level;
        level = seeded_gargantuan();
        for (int turn = 0; turn < 300; ++turn) play_turn(level);
        delete level;
    }
    state.counters[PEAK] = peak_mebibytes();
}

static void BM_Baseline(benchmark::State& state) {
    BaselineGrids g;
    for (auto _ : state) {
        plain_pass(g.d.data(), g.a.data(), g.b.data(), g.c.data());
        benchmark::DoNotOptimize(g.d.data());
        benchmark::ClobberMemory();
    }
    report_ratio(state);
}

// Back to the starting flood every 40 updates, so that the level stays
// mid-flood. The first update on grids written from outside builds everything
// the update keeps between calls, which a game pays once per map loaded, not
// every 40 updates: it runs with the reset, untimed, and is reported on its own
// ("first_update_x_baseline").
static void BM_EnvironmentUpdateMidFlood(benchmark::State& state) {
    Level* level = mid_flood_map();
    IntGrid terrain = level->terrain;
    IntGrid moisture = level->moisture;
    double first_updates = 0;
    int resets = 0;
    auto first_update = [&] {
        double start = cpu_seconds();
        benchmark::DoNotOptimize(level->update_environment(true));
        first_updates += cpu_seconds() - start;
        ++resets;
    };
    first_update();
    int updates = 0;
    for (auto _ : state) {
        if (++updates == 40) {
            state.PauseTiming();
            level->terrain = terrain;
            level->moisture = moisture;
            level->invalidate_caches();
            first_update();
            updates = 1;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(level->update_environment(true));
    }
    report_ratio(state);
    state.counters["first_update_x_baseline"] = first_updates / resets / measure_baseline();
    delete level;
}

static void BM_FullTurnRandomGargantuan(benchmark::State& state) {
    Level* level = seeded_gargantuan();
    for (auto _ : state) play_turn(level);
    report_ratio(state);
    delete level;
}

static void BM_FullTurnOpenMap(benchmark::State& state) {
    Level* level = open_map();
    for (auto _ : state) play_turn(level);
    report_ratio(state);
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

// The view from a new place each time: sixteen places around (x, y), more than
// the views the level keeps, so that none is given again.
static void views_from_new_places(benchmark::State& state, Level* level, int x, int y) {
    int place = 0;
    for (auto _ : state) {
        level->compute_view(x + 3 * (place % 4) - 5, y + 3 * (place / 4) - 5);
        place = (place + 1) % 16;
    }
    report_ratio(state);
    delete level;
}

static void BM_ComputeViewOpenNewPlace(benchmark::State& state) {
    views_from_new_places(state, open_map(), SIDE / 2, SIDE / 2);
}

static void BM_ComputeViewRandomGargantuanNewPlace(benchmark::State& state) {
    Level* level = seeded_gargantuan();
    views_from_new_places(state, level, g_father->x, g_father->y);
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

// The two searches in turns on the same map, so that whatever else the machine
// does falls on both alike: their ratio needs no baseline.
static void BM_DangerMapPerWalkingSearch(benchmark::State& state) {
    Level* level = seeded_gargantuan();
    double danger = 0;
    double walk = 0;
    for (auto _ : state) {
        const double start = cpu_seconds();
        benchmark::DoNotOptimize(level->danger_map());
        const double between = cpu_seconds();
        benchmark::DoNotOptimize(level->walk_map_from(g_father->x, g_father->y));
        danger += between - start;
        walk += cpu_seconds() - between;
    }
    state.counters[PER_WALK] = danger / walk;
    delete level;
}

static void BM_SafeRegions(benchmark::State& state) {
    Level* level = seeded_gargantuan();
    level->danger_distance(0, 0);
    for (auto _ : state) benchmark::DoNotOptimize(level->safe_regions(5));
    report_ratio(state);
    delete level;
}

// The same sequence of maps in every repetition: the generator is reseeded and
// the iteration count fixed.
static void BM_GenerateRandom(benchmark::State& state) {
    int size = static_cast<int>(state.range(0));
    rand_seed(RANDOM_MAP_SEED + static_cast<uint32_t>(size));
    for (auto _ : state) delete build_random(size, size + 1, size + 1);
    report_ratio(state);
}

static void BM_WriteMapTextGargantuan(benchmark::State& state) {
    Level* level = seeded_gargantuan();
    for (auto _ : state) benchmark::DoNotOptimize(level->write_map_text());
    report_ratio(state);
    delete level;
}

// The environment update on the map a player gets, 200 or 400 updates in.
static void BM_EnvironmentUpdateRandomGargantuan(benchmark::State& state) {
    Level* level = flooded_gargantuan(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(level->update_environment(true));
    report_ratio(state);
    delete level;
}

// The first build in a fresh process, as a player waits for it: each sample is a
// new process (this program with the option below) that builds one map and
// tells its CPU time for the build alone.
const char* const COLD_BUILD_OPTION = "--cold-gargantuan-build";

int cold_build_child() {
    // As the game's main does before anything else.
    keep_freed_memory();
    enter_game_home();
    start_screen();
    rand_seed(RANDOM_MAP_SEED);
    rusage before;
    getrusage(RUSAGE_SELF, &before);
    double start = cpu_seconds();
    Level* level = build_random(GARGANTUAN, 5, 5);
    double spent = cpu_seconds() - start;
    rusage after;
    getrusage(RUSAGE_SELF, &after);
    delete level;
    std::printf("%.9f %ld\n", spent, after.ru_minflt - before.ru_minflt);
    return 0;
}

struct ColdBuild {
    double seconds;
    double page_faults;
};

ColdBuild cold_build_sample() {
    int out[2];
    if (pipe(out) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char self[] = "/proc/self/exe";
    char option[64];
    std::snprintf(option, sizeof option, "%s", COLD_BUILD_OPTION);
    char* argv[] = {self, option, nullptr};
    pid_t child;
    if (posix_spawn(&child, self, &actions, nullptr, argv, environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char text[64] = {};
    ssize_t got = read(out[0], text, sizeof text - 1);
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    ColdBuild sample{0, 0};
    if (std::sscanf(text, "%lf %lf", &sample.seconds, &sample.page_faults) != 2) std::abort();
    return sample;
}

static void BM_GenerateGargantuanFreshProcess(benchmark::State& state) {
    ColdBuild sample{0, 0};
    for (auto _ : state) {
        sample = cold_build_sample();
        state.SetIterationTime(sample.seconds);
    }
    state.counters[RATIO] = sample.seconds / measure_baseline();
    state.counters["page_faults"] = sample.page_faults;
}

// A whole turn of the game through its own loop on the scripted terminal: the key
// read, the father's step, the world step, the view, the panels and the frame
// presented.
static void BM_WholeTurnGargantuan(benchmark::State& state) {
    Level* level = seeded_gargantuan();
    ScriptedGame game(level);
    int turn = 0;
    for (auto _ : state) game.play_key(turn++);
    report_ratio(state);
    g_current_level = nullptr;
    delete level;
}

// The checkpoint of a Gargantuan game, written as the save is (temporary file,
// sync, rename) in the game home's saves folder: wall time, since most of it is
// waiting for the disk. The game writes one every hundred turns.
static void BM_CheckpointGargantuan(benchmark::State& state) {
    Level* level = seeded_gargantuan();
    for (int turn = 0; turn < 20; ++turn) play_turn(level);
    for (auto _ : state) {
        if (!checkpoint_write(level)) state.SkipWithError("the checkpoint could not be written");
    }
    struct stat info;
    if (stat(CHECKPOINT_FILE_NAME, &info) == 0) state.counters["bytes"] = static_cast<double>(info.st_size);
    checkpoint_remove();
    report_ratio(state);
    delete level;
}

// One round of the victory command's "Wait for water" loop.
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

// The game-playing cases change the level as they go: a fixed number of
// iterations makes every repetition play the same turns.
BENCHMARK(BM_GargantuanGamePeakMemory)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnvironmentUpdateMidFlood)->Iterations(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullTurnRandomGargantuan)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullTurnOpenMap)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComputeViewOpenCentre)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComputeViewRandomGargantuan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComputeViewOpenNewPlace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComputeViewRandomGargantuanNewPlace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WalkMapFrom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DangerMap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DangerMapPerWalkingSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SafeRegions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GenerateRandom)->Arg(0)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateRandom)->Arg(1)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateRandom)->Arg(2)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateRandom)->Arg(3)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateRandom)->Arg(4)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteMapTextGargantuan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaitForWaterIteration)->Iterations(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnvironmentUpdateRandomGargantuan)->Arg(200)->Arg(400)->Iterations(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GenerateGargantuanFreshProcess)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeTurnGargantuan)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckpointGargantuan)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

namespace {

struct Target {
    const char* benchmark;
    const char* what;
    const char* counter;
    double limit;  // the value must not exceed it (peak memory: must stay below)
    bool strict;
};

const Target TARGETS[] = {
    {"BM_EnvironmentUpdateMidFlood/iterations:400", "environment update, striped mid-flood map", RATIO, 6, false},
    {"BM_EnvironmentUpdateRandomGargantuan/200/iterations:100", "environment update, random map, 200 in", RATIO, 8,
     false},
    {"BM_EnvironmentUpdateRandomGargantuan/400/iterations:100", "environment update, random map, 400 in", RATIO, 8,
     false},
    {"BM_DangerMapPerWalkingSearch", "danger map per walking search", PER_WALK, 1.2, false},
    {"BM_FullTurnRandomGargantuan/iterations:300", "full turn, seeded random Gargantuan map", RATIO, 100, false},
    {"BM_FullTurnOpenMap/iterations:300", "full turn, worst-case open map", RATIO, 300, false},
    {"BM_WholeTurnGargantuan/iterations:300", "whole turn with a step, scripted terminal", RATIO, 80, false},
    {"BM_GenerateGargantuanFreshProcess/iterations:1/manual_time", "first 5+5 Gargantuan build, fresh process", RATIO,
     400, false},
    {"BM_GenerateRandom/4/iterations:8", "5+5 Gargantuan build, warm", RATIO, 300, false},
    {"BM_GargantuanGamePeakMemory/iterations:1/repeats:1", "peak memory of a Gargantuan game (MiB)", PEAK, 64, true},
};

// The console table with the ratio shown as a plain number, and at the end each
// target against the median of its case.
class TargetReporter : public benchmark::ConsoleReporter {
public:
    explicit TargetReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& reports) override {
        std::vector<Run> shown = reports;
        for (Run& run : shown) {
            auto ratio = run.counters.find(RATIO);
            // The inverted rate is already a ratio; without the flags it is not labelled seconds.
            if (ratio != run.counters.end()) ratio->second.flags = benchmark::Counter::kDefaults;
            bool single = run.run_type == Run::RT_Iteration;
            if (run.aggregate_name == "median" || single) {
                for (const auto& counter : run.counters)
                    values_[run.run_name.str()][counter.first] = counter.second.value;
            }
        }
        ConsoleReporter::ReportRuns(shown);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::FILE* out = stdout;
        std::fprintf(out,
                     "\nTargets (median over the repetitions; ratios are CPU time / baseline,\n"
                     "the danger map's to a walking search's CPU time, timed in turns):\n");
        for (const Target& target : TARGETS) {
            auto run = values_.find(target.benchmark);
            if (run == values_.end() || !run->second.count(target.counter)) {
                std::fprintf(out, "  %-42s %10s   (not run)\n", target.what, "-");
                continue;
            }
            double value = run->second.at(target.counter);
            bool met = target.strict ? value < target.limit : value <= target.limit;
            std::fprintf(out, "  %-42s %10.2f   %s %-5g %s\n", target.what, value,
                         target.strict ? "< " : "<=", target.limit, met ? "met" : "MISSED");
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> values_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == COLD_BUILD_OPTION) return cold_build_child();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("baseline_us_at_start", std::to_string(measure_baseline() * 1e6));
    benchmark::AddCustomContext("cores", std::to_string(sysconf(_SC_NPROCESSORS_ONLN)));
    int options = benchmark::ConsoleReporter::OO_Tabular;
    if (isatty(STDOUT_FILENO)) options |= benchmark::ConsoleReporter::OO_Color;
    TargetReporter reporter(static_cast<benchmark::ConsoleReporter::OutputOptions>(options));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
