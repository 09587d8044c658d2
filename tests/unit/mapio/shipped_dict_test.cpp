/*
 * Grows random maps of each size from the shipped piece dictionary and checks the figures they add
 * up to. Each build seeds the generator once, then generates levels until one has enough pieces or
 * the retry bound is hit. Only the first level of a build feeds the fill, terrain and reachability
 * figures; the number of attempts feeds the worst case. Generating a level sets the global
 * g_father, so it is cleared before each attempt and again at teardown.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/random.h"
#include "mapgen_helpers.h"
#include "mapio/map_size.h"
#include "test_support.h"

namespace {

constexpr int BUILDS_PER_SIZE = 50;
constexpr int ENOUGH_PIECES = 20;
constexpr int RETRY_LIMIT = 100;

const int LANDSCAPE[] = {TERRAIN_GRASS, TERRAIN_FIELD,    TERRAIN_FOREST, TERRAIN_PATH,
                         TERRAIN_MUD,   TERRAIN_MOUNTAIN, TERRAIN_BRIDGE};

class ShippedDictionaryTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        start_scripted_screen();
        dict_.load_file((std::string(BROOKVIGIL_SOURCE_DIR) + "/game/rooms/piecelist.dict").c_str());
        // A fatal failure in SetUp keeps the test body from running without pieces.
        ASSERT_NE(dict_.pieces, nullptr);
    }
    void TearDown() override { g_father = nullptr; }

    PieceDict dict_;
};

// Share of the walkable land the father can walk to from where he starts.
double reachable_share(Level& level) {
    IntGrid walk = level.walk_map_from(g_father->x, g_father->y);
    int walkable = 0, reached = 0;
    for (int y = 0; y < level.height; ++y) {
        for (int x = 0; x < level.width; ++x) {
            if (!level.is_walkable(x, y)) continue;
            ++walkable;
            // Zero and above count as reached, so the comparison adds 1 or 0.
            reached += walk.get(x, y) >= 0;
        }
    }
    // Without walkable land the share is 0, which fails the test's lower bound instead of dividing
    // by zero.
    return walkable ? static_cast<double>(reached) / walkable : 0;
}

}  // namespace

// The figures the game setup relies on: a map of twenty pieces at the first
// attempt nearly always, never the retry bound, most of the grid filled; and
// land worth playing on: every kind of country, no error, the family together.
TEST_P(ShippedDictionaryTest, GrowsFullVariedMapsOfEverySize) {
    const int size = GetParam();
    const MapSize& m = MAP_SIZE_TABLE[size];
    // Both divisions are whole-number ones, so a strip narrower than a piece is not counted.
    const double cells = (m.width / PIECE_SIZE) * (m.height / PIECE_SIZE);
    int first_attempt = 0, worst = 0;
    double fill = 0, reach_min = 1;
    bool seen[TERRAIN_COUNT] = {};
    for (int build = 0; build < BUILDS_PER_SIZE; ++build) {
        // Size 2 uses seeds 201 to 250, so no two sizes share one. Seeding inside the retry loop
        // would start every attempt from the same random state.
        rand_seed(static_cast<uint32_t>(100 * size + build + 1));
        int attempts = 0;
        for (;;) {
            ++attempts;
            g_father = nullptr;
            testing::internal::CaptureStderr();
            LevelPtr level(new Level());
            level->generate_random_with(dict_, size, 1, 1);
            ASSERT_EQ(testing::internal::GetCapturedStderr(), "") << "build " << build;
            if (attempts == 1) {
                first_attempt += level->piece_total >= ENOUGH_PIECES;
                fill += level->piece_total / cells;
                for (int y = 0; y < level->height; ++y)
                    for (int x = 0; x < level->width; ++x) seen[level->terrain_at(x, y)] = true;
                ASSERT_NE(g_father, nullptr);
                ASSERT_TRUE(level->is_walkable(g_father->x, g_father->y));
                reach_min = std::min(reach_min, reachable_share(*level));
            }
            if (level->piece_total >= ENOUGH_PIECES || attempts == RETRY_LIMIT) break;
        }
        worst = std::max(worst, attempts);
    }
    // 50 * 95 / 100 is 47 in whole numbers, so three first attempts may fall short.
    EXPECT_GE(first_attempt, BUILDS_PER_SIZE * 95 / 100) << m.name;
    // A build that gives up also ends with RETRY_LIMIT attempts, hence the strict comparison.
    EXPECT_LT(worst, RETRY_LIMIT) << m.name;
    EXPECT_GE(fill / BUILDS_PER_SIZE, 0.80) << m.name;
    EXPECT_GE(reach_min, 0.75) << m.name << ": the father starts boxed in";
    for (int t : LANDSCAPE) EXPECT_TRUE(seen[t]) << m.name << " never shows " << terrain_def(t).name;
}

INSTANTIATE_TEST_SUITE_P(Sizes, ShippedDictionaryTest, ::testing::Range(0, MAP_SIZE_COUNT),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::string(MAP_SIZE_TABLE[param.param].name);
                         });
