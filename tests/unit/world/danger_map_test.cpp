/*
 * Checks the distance of each tile from water or fire, and the regions formed by tiles that keep a
 * given distance from that danger. Small character maps become levels through map_level_of(), and
 * the answers are compared as printed rows or single queries. The last tests cover the region
 * lookup itself and the tiles that become known around a starting point.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "map_fixture.h"
#include "world/level.h"

namespace {

using LevelPtr = std::unique_ptr<Level>;

// Each tile prints as one character, so maps used here must keep their distances to 9 or less.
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

TEST(DangerMapTest, BridgesAndRocksStandApartFromTheFlood) {
    LevelPtr level = map_level_of({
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
    LevelPtr level = map_level_of({"~#", "#."});
    EXPECT_EQ(level->danger_distance(1, 1), NO_DANGER_DISTANCE);
    // With one corner open the diagonal counts as a single step, so the distance is 1 and not 2.
    LevelPtr open = map_level_of({"~.", "#."});
    EXPECT_EQ(open->danger_distance(1, 1), 1);
}

TEST(DangerMapTest, FireIsDangerToo) {
    LevelPtr level = map_level_of({"&...", "...."});
    EXPECT_EQ(level->danger_distance(3, 1), 3);
}

TEST(DangerMapTest, FarFromEverythingWithoutWaterOrFire) {
    LevelPtr level = map_level_of({"..#", "^.="});
    EXPECT_EQ(danger_rows(*level), "XXX\nXXX\n");
}

// The water lies at (7, 2), so (2, 1) is 5 steps away and still belongs at threshold 5. The middle
// of the corridor is nearer and drops out, which parts the two ends; at threshold 1 it joins them
// again.
TEST(SafeRegionTest, ThresholdCutsAConnectionThatPassesNearWater) {
    LevelPtr level = map_level_of({
        "....#######....",
        "...............",
        "#######~#######",
    });
    EXPECT_FALSE(level->same_safe_region(0, 0, 14, 0, 5));
    EXPECT_EQ(level->safe_region_threshold, 5);
    EXPECT_TRUE(level->same_safe_region(0, 0, 2, 1, 5));
    EXPECT_FALSE(level->same_safe_region(0, 0, 3, 0, 5));  // 4 steps from the water
    EXPECT_TRUE(level->same_safe_region(0, 0, 14, 0, 1));
    EXPECT_FALSE(level->same_safe_region(0, 0, 4, 0, 0));  // a wall belongs to no region

    LevelPtr fresh = map_level_of({"..#.."});
    EXPECT_TRUE(fresh->same_safe_region(0, 0, 1, 0, -1));
    EXPECT_FALSE(fresh->same_safe_region(0, 0, 3, 0, -1));
}

// A cell holds the index of its parent, a root holds its own, and -1 means no region. Here 0 leads
// to 1 and then 2, and afterwards cell 0 points straight at 2.
TEST(SafeRegionTest, FindCompressesThePath) {
    IntGrid grid(4, 1);
    grid.at(0, 0) = 1;
    grid.at(1, 0) = 2;
    grid.at(2, 0) = 2;
    grid.at(3, 0) = -1;
    EXPECT_EQ(uf_find(grid, 0, 0), 2);
    EXPECT_EQ(grid.get(0, 0), 2);
    EXPECT_EQ(uf_find(grid, 3, 0), -1);
    IntGrid tall(1, 3);
    // An index is the row times 65536 plus the column, so this value names cell (0, 2).
    tall.at(0, 0) = 2 * 65536;
    tall.at(0, 1) = 2 * 65536;
    tall.at(0, 2) = 2 * 65536;
    EXPECT_EQ(uf_find(tall, 0, 0), 2 * 65536);
}

// In the split map the wall column is known as the border, while the tiles behind it stay unknown.
// The other map is open in its bottom row, so (4, 0) is reached around the wall.
TEST(SafeRegionTest, StartRegionAndItsBorderBecomeKnown) {
    LevelPtr level = map_level_of({"..#..", "..#..", "....."});
    LevelPtr split = map_level_of({"..#..", "..#..", "..#.."});
    split->mark_start_region_known(0, 0);
    std::string known;
    for (int y = 0; y < split->height; ++y)
        for (int x = 0; x < split->width; ++x) known += split->is_known(x, y) ? 'K' : '-';
    EXPECT_EQ(known, "KKK--KKK--KKK--");
    level->mark_start_region_known(0, 0);
    EXPECT_TRUE(level->is_known(4, 0));
}
