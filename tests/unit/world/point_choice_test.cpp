/*
 * Checks how a level picks a tile by walking distance: farthest from one tile, farthest from a
 * list of points, and nearest that keeps clear of mountains. The maps are small enough to count
 * the right tile by hand. Where tiles tie the choice is random, so those cases seed the generator
 * first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/random.h"
#include "map_fixture.h"
#include "world/level.h"

namespace {

using LevelPtr = std::unique_ptr<Level>;

}  // namespace

TEST(FarthestTest, FarthestTileBreaksTiesWithTheReservoirDraw) {
    LevelPtr level = map_level_of({"..."});
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        rand_seed(seed);
        // (0, 0) and (2, 0) are both one step from (1, 0); the second one replaces the first on a 0 draw.
        int expected_x = rand_int(2) == 0 ? 2 : 0;
        rand_seed(seed);
        Point p = level->farthest_tile(1, 0);
        EXPECT_EQ(p.x, expected_x);
        EXPECT_EQ(p.y, 0);
    }
    LevelPtr corridor = map_level_of({".....#."});
    Point far = corridor->farthest_tile(0, 0);
    EXPECT_EQ(far.x, 4);
}

TEST(FarthestTest, FarthestFromAllKeepsTheGreatestSmallestDistance) {
    LevelPtr level = map_level_of({".......#."});
    PointList points;
    points.append(Point{0, 0});
    points.append(Point{6, 0});
    Point p = level->farthest_from_all(points);
    EXPECT_EQ(p.x, 3);  // (8, 0) is unreachable and skipped
    EXPECT_EQ(level->walk_maps.size(), 2);

    PointList none;
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        rand_seed(seed);
        Point q = level->farthest_from_all(none);
        // With no points, the accepted answers are the ends of the two walkable stretches: 0 and 6
        // of the first, 8 alone in the second.
        EXPECT_TRUE((q.x == 0 || q.x == 6 || q.x == 8) && q.y == 0) << q.x;
    }
}

TEST(FarthestTest, NearestClearTileKeepsAwayFromMountains) {
    LevelPtr level = map_level_of({"^......", "^......"});
    EXPECT_EQ(level->mountain_distance(0, 0), 0);
    EXPECT_EQ(level->mountain_distance(4, 1), 4);
    Point p = level->nearest_clear_tile(1, 0, 3);
    // x = 2 is nearer but only 2 from the mountains.
    EXPECT_EQ(p.x, 3);
    Point stay = level->nearest_clear_tile(1, 0, 50);
    EXPECT_EQ(stay.x, 1);
    EXPECT_EQ(stay.y, 0);
}
