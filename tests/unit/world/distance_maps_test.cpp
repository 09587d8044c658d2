/*
 * Checks the distance maps that a Level computes over small text maps: walking distance with its
 * cache, distance to water or fire, regions cut by a danger threshold, and the searches for far or
 * clear tiles. Tests that need a level turn rows of symbols into one through level_of. The cache
 * test also reads and changes walk_maps and walk_map_sources directly, so the order of its calls
 * matters. Where an expected result depends on a random draw, the seed is set first to make the
 * draw repeatable.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/random.h"
#include "test_support.h"
#include "world/level.h"

namespace {

using LevelPtr = std::unique_ptr<Level>;

const std::vector<std::string> LEGEND = {
    ".: grass", "#: wall", "~: water", "=: bridge", "^: mountain", "0: grass, boulder", "&: brush fire",
};

LevelPtr level_of(const std::vector<std::string>& rows) {
    // The raw pointer from make_level is wrapped at once, so the level is deleted when the test
    // ends.
    return LevelPtr(make_level(rows, LEGEND));
}

// Writes one character per tile, X where no danger can reach. Distances above 9 would run on into
// the characters after '9', so keep the maps small enough for single digits.
std::string danger_rows(Level& level) {
    std::string out;
    for (int y = 0; y < level.height; ++y) {
        for (int x = 0; x < level.width; ++x) {
            int d = level.danger_distance(x, y);
            out += d == NO_DANGER_DISTANCE ? 'X' : static_cast<char>('0' + d);
        }
        out += '\n';
    }
    return out;
}

}  // namespace

TEST(WalkDistanceTest, PassesThroughADiagonalGapAndNotThroughWalls) {
    LevelPtr gap = level_of({".#", "#."});
    EXPECT_EQ(gap->walk_distance(0, 0, 1, 1), 1);
    EXPECT_EQ(gap->walk_distance(1, 0, 1, 0), 0);  // even on a wall
    LevelPtr blocked = level_of({".#.", ".#.", ".#."});
    EXPECT_EQ(blocked->walk_distance(0, 0, 2, 2), -1);
    EXPECT_EQ(blocked->walk_distance(0, 0, 0, 2), 2);
}

TEST(WalkDistanceTest, SymmetricOnEveryWallPatternOfASmallRoom) {
    // Nine tiles with one bit each give 2^9 = 512 patterns. Pattern 5, for example, has bits 0 and
    // 2 set and puts walls at (0, 0) and (2, 0).
    for (int pattern = 0; pattern < 512; ++pattern) {
        std::vector<std::string> rows(3, std::string(3, '.'));
        for (int i = 0; i < 9; ++i)
            if (pattern & (1 << i)) rows[i / 3][i % 3] = '#';
        LevelPtr level = level_of(rows);
        for (int a = 0; a < 9; ++a) {
            for (int b = 0; b < 9; ++b) {
                int ax = a % 3, ay = a / 3, bx = b % 3, by = b / 3;
                if (!level->is_walkable(ax, ay) || !level->is_walkable(bx, by)) continue;
                ASSERT_EQ(level->walk_distance(ax, ay, bx, by), level->walk_distance(bx, by, ax, ay))
                    << "pattern " << pattern << " from " << a << " to " << b;
            }
        }
    }
}

TEST(WalkDistanceTest, CacheAnswersFromEitherEndAndMovesTheAskedSourceToTheFront) {
    LevelPtr level = level_of({"......"});
    EXPECT_EQ(level->walk_distance(1, 0, 5, 0), 4);  // map from E = (1, 0)
    EXPECT_EQ(level->walk_distance(0, 0, 5, 0), 5);  // map from A = (0, 0)
    // A new map goes to the end of the list, so E's is at index 0 and A's at index 1.
    ASSERT_EQ(level->walk_maps.size(), 2);
    ASSERT_EQ(level->walk_map_sources.at(1).x, 0);

    // (C, A) is read from A's map: a value planted there comes back.
    level->walk_maps.ref(1).at(2, 0) = 77;
    // The real distance is 2, so 77 can only come from the stored map. Finding a map through the
    // second tile leaves the order alone: E is still at index 0.
    EXPECT_EQ(level->walk_distance(2, 0, 0, 0), 77);
    EXPECT_EQ(level->walk_maps.size(), 2);
    EXPECT_EQ(level->walk_map_sources.at(0).x, 1);

    // (A, D) finds A as the first tile and moves its entry to the front.
    EXPECT_EQ(level->walk_distance(0, 0, 3, 0), 3);
    EXPECT_EQ(level->walk_maps.size(), 2);
    EXPECT_EQ(level->walk_map_sources.at(0).x, 0);
    EXPECT_EQ(level->walk_map_sources.at(1).x, 1);
    // The planted 77 came along, so the entry was moved and not computed anew.
    EXPECT_EQ(level->walk_maps.ref(0).get(2, 0), 77);

    EXPECT_EQ(level->cached_walk_map(1, 0).get(5, 0), 4);
    EXPECT_EQ(level->walk_maps.size(), 2);

    // A terrain change has to drop the stored maps: A's would still answer 5 for a way that the
    // wall now cuts.
    level->set_terrain(3, 0, TERRAIN_WALL);
    EXPECT_EQ(level->walk_maps.size(), 0);
    EXPECT_EQ(level->walk_distance(0, 0, 5, 0), -1);
}

TEST(DangerMapTest, BridgesAndRocksStandApartFromTheFlood) {
    LevelPtr level = level_of({
        "~~~~~~~",
        "#.#=#0#",
        "#.#.#.#",
    });
    // The bridge and the grass behind it are never reached; the boulder sits at 1 and shields its tile's back.
    EXPECT_EQ(danger_rows(*level),
              "0000000\n"
              "X1XXX1X\n"
              "X2XXXXX\n");
}

TEST(DangerMapTest, DoesNotSeepBetweenTwoClosedCorners) {
    LevelPtr level = level_of({"~#", "#."});
    EXPECT_EQ(level->danger_distance(1, 1), NO_DANGER_DISTANCE);
    LevelPtr open = level_of({"~.", "#."});
    EXPECT_EQ(open->danger_distance(1, 1), 1);
}

TEST(DangerMapTest, FireIsDangerToo) {
    LevelPtr level = level_of({"&...", "...."});
    // Three columns and one row away make 3 steps, since a diagonal step counts as one.
    EXPECT_EQ(level->danger_distance(3, 1), 3);
}

TEST(DangerMapTest, FarFromEverythingWithoutWaterOrFire) {
    LevelPtr level = level_of({"..#", "^.="});
    EXPECT_EQ(danger_rows(*level), "XXX\nXXX\n");
}

TEST(SafeRegionTest, ThresholdCutsAConnectionThatPassesNearWater) {
    LevelPtr level = level_of({
        "....#######....",
        "...............",
        "#######~#######",
    });
    // The only way between the two ends runs along the middle row through (7, 1), one step from
    // the water, so a threshold of 5 cuts it and a threshold of 1 does not. A tile whose distance
    // equals the threshold still belongs: (2, 1) is 5 steps away.
    EXPECT_FALSE(level->same_safe_region(0, 0, 14, 0, 5));
    EXPECT_EQ(level->safe_region_threshold, 5);
    EXPECT_TRUE(level->same_safe_region(0, 0, 2, 1, 5));
    EXPECT_FALSE(level->same_safe_region(0, 0, 3, 0, 5));  // 4 steps from the water
    EXPECT_TRUE(level->same_safe_region(0, 0, 14, 0, 1));
    EXPECT_FALSE(level->same_safe_region(0, 0, 4, 0, 0));  // a wall belongs to no region

    LevelPtr fresh = level_of({"..#.."});
    EXPECT_TRUE(fresh->same_safe_region(0, 0, 1, 0, -1));
    EXPECT_FALSE(fresh->same_safe_region(0, 0, 3, 0, -1));
}

TEST(SafeRegionTest, FindCompressesThePath) {
    // A cell holds its parent as x + y * 65536, a root holds itself, and -1 means no region. Here
    // (0, 0) leads to 1 and then to the root 2; the find writes 2 into (0, 0), so the next one
    // gets there in a single step.
    IntGrid grid(4, 1);
    grid.at(0, 0) = 1;
    grid.at(1, 0) = 2;
    grid.at(2, 0) = 2;
    grid.at(3, 0) = -1;
    EXPECT_EQ(uf_find(grid, 0, 0), 2);
    EXPECT_EQ(grid.get(0, 0), 2);
    EXPECT_EQ(uf_find(grid, 3, 0), -1);
    IntGrid tall(1, 3);
    tall.at(0, 0) = 2 * 65536;
    tall.at(0, 1) = 2 * 65536;
    tall.at(0, 2) = 2 * 65536;
    EXPECT_EQ(uf_find(tall, 0, 0), 2 * 65536);
}

TEST(SafeRegionTest, StartRegionAndItsBorderBecomeKnown) {
    LevelPtr level = level_of({"..#..", "..#..", "....."});
    LevelPtr split = level_of({"..#..", "..#..", "..#.."});
    split->mark_start_region_known(0, 0);
    std::string known;
    for (int y = 0; y < split->height; ++y)
        for (int x = 0; x < split->width; ++x) known += split->is_known(x, y) ? 'K' : '-';
    EXPECT_EQ(known, "KKK--KKK--KKK--");
    level->mark_start_region_known(0, 0);
    EXPECT_TRUE(level->is_known(4, 0));
}

TEST(FarthestTest, FarthestTileBreaksTiesWithTheReservoirDraw) {
    LevelPtr level = level_of({"..."});
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        rand_seed(seed);
        // (0, 0) and (2, 0) are both one step from (1, 0); the second one replaces the first on a 0 draw.
        int expected_x = rand_int(2) == 0 ? 2 : 0;
        // Seeding again replays the draw made above, so farthest_tile has to settle this tie with
        // its first rand_int(2).
        rand_seed(seed);
        Point p = level->farthest_tile(1, 0);
        EXPECT_EQ(p.x, expected_x);
        EXPECT_EQ(p.y, 0);
    }
    LevelPtr corridor = level_of({".....#."});
    Point far = corridor->farthest_tile(0, 0);
    EXPECT_EQ(far.x, 4);
}

TEST(FarthestTest, FarthestFromAllKeepsTheGreatestSmallestDistance) {
    LevelPtr level = level_of({".......#."});
    PointList points;
    points.append(Point{0, 0});
    points.append(Point{6, 0});
    Point p = level->farthest_from_all(points);
    EXPECT_EQ(p.x, 3);  // (8, 0) is unreachable and skipped
    EXPECT_EQ(level->walk_maps.size(), 2);

    PointList none;
    // The accepted tiles are those farthest from some walkable tile: 0 or 6 in the left stretch,
    // and 8, which is alone behind the wall.
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        rand_seed(seed);
        Point q = level->farthest_from_all(none);
        EXPECT_TRUE((q.x == 0 || q.x == 6 || q.x == 8) && q.y == 0) << q.x;
    }
}

TEST(FarthestTest, NearestClearTileKeepsAwayFromMountains) {
    LevelPtr level = level_of({"^......", "^......"});
    EXPECT_EQ(level->mountain_distance(0, 0), 0);
    EXPECT_EQ(level->mountain_distance(4, 1), 4);
    // Column 3 is the nearest one that lies 3 steps from the mountains. No tile is 50 steps away,
    // so the second search gives back its start.
    Point p = level->nearest_clear_tile(1, 0, 3);
    EXPECT_EQ(p.x, 3);
    Point stay = level->nearest_clear_tile(1, 0, 50);
    EXPECT_EQ(stay.x, 1);
    EXPECT_EQ(stay.y, 0);
}
