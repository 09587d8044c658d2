#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "map_fixture.h"
#include "world/level.h"

namespace {

using LevelPtr = std::unique_ptr<Level>;

}  // namespace

TEST(WalkDistanceTest, PassesThroughADiagonalGapAndNotThroughWalls) {
    LevelPtr gap = map_level_of({".#", "#."});
    EXPECT_EQ(gap->walk_distance(0, 0, 1, 1), 1);
    EXPECT_EQ(gap->walk_distance(1, 0, 1, 0), 0);  // even on a wall
    LevelPtr blocked = map_level_of({".#.", ".#.", ".#."});
    EXPECT_EQ(blocked->walk_distance(0, 0, 2, 2), -1);
    EXPECT_EQ(blocked->walk_distance(0, 0, 0, 2), 2);
}

TEST(WalkDistanceTest, SymmetricOnEveryWallPatternOfASmallRoom) {
    for (int pattern = 0; pattern < 512; ++pattern) {
        std::vector<std::string> rows(3, std::string(3, '.'));
        for (int i = 0; i < 9; ++i)
            if (pattern & (1 << i)) rows[i / 3][i % 3] = '#';
        LevelPtr level = map_level_of(rows);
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
    LevelPtr level = map_level_of({"......"});
    EXPECT_EQ(level->walk_distance(1, 0, 5, 0), 4);  // map from E = (1, 0)
    EXPECT_EQ(level->walk_distance(0, 0, 5, 0), 5);  // map from A = (0, 0)
    ASSERT_EQ(level->walk_maps.size(), 2);
    ASSERT_EQ(level->walk_map_sources.at(1).x, 0);

    // (C, A) is read from A's map: a value planted there comes back.
    level->walk_maps.ref(1).at(2, 0) = 77;
    EXPECT_EQ(level->walk_distance(2, 0, 0, 0), 77);
    EXPECT_EQ(level->walk_maps.size(), 2);
    EXPECT_EQ(level->walk_map_sources.at(0).x, 1);

    // (A, D) finds A as the first tile and moves its entry to the front.
    EXPECT_EQ(level->walk_distance(0, 0, 3, 0), 3);
    EXPECT_EQ(level->walk_maps.size(), 2);
    EXPECT_EQ(level->walk_map_sources.at(0).x, 0);
    EXPECT_EQ(level->walk_map_sources.at(1).x, 1);
    EXPECT_EQ(level->walk_maps.ref(0).get(2, 0), 77);

    EXPECT_EQ(level->cached_walk_map(1, 0).get(5, 0), 4);
    EXPECT_EQ(level->walk_maps.size(), 2);

    level->set_terrain(3, 0, TERRAIN_WALL);
    EXPECT_EQ(level->walk_maps.size(), 0);
    EXPECT_EQ(level->walk_distance(0, 0, 5, 0), -1);
}

// A search the cache starts after a terrain change walks the new terrain, also
// when searches started before the change still knew the old one.
TEST(WalkDistanceTest, SearchesStartedAfterATerrainChangeWalkTheNewTerrain) {
    LevelPtr level = map_level_of({std::string(40, '.'), std::string(40, '.')});
    EXPECT_EQ(level->walk_distance(0, 0, 2, 0), 2);
    for (int y = 0; y < 2; ++y) level->set_terrain(1, y, TERRAIN_WALL);
    EXPECT_EQ(level->walk_distance(0, 1, 2, 1), -1);
    EXPECT_EQ(level->walk_distance(2, 0, 4, 1), 2);
}
