// The map authors' dam check on small hand-drawn levels: each level shows one
// way a map can fail to be winnable, or one rule the check must follow.
#include "dam_check.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "creature/creature.h"
#include "test_support.h"
#include "world/level.h"

namespace {

const std::vector<std::string> LEGEND = {
    "^: mountain",   "~: water", " : grass",           ",: mud",          "=: bridge",
    "&: brush fire", ".: path",  "*: ( ), large rock", "0: ( ), boulder", "@: ( ), You",
};

struct Checked {
    std::unique_ptr<Level> level;
    DamReport report;
};

Checked check(const std::vector<std::string>& rows, int max_updates = 500) {
    Checked c;
    c.level.reset(make_level(rows, LEGEND));
    g_father = c.level->find_creature(CREATURE_YOU);
    c.report = dam_check(*c.level, max_updates);
    g_father = nullptr;
    return c;
}

bool has_point(const std::vector<Point>& points, int x, int y) {
    for (const Point& p : points)
        if (p.x == x && p.y == y) return true;
    return false;
}

TEST(DamCheck, OneGapAndARockBehindItIsWinnable) {
    // The rock right behind the gap is the one that fills it; left in place
    // it would leave the gap's rock nothing open behind it.
    Checked c = check({
        "^^^^^^",
        "^~~~~^",
        "^^ ^^^",
        "^ * @^",
        "^^^^^^",
    });
    EXPECT_EQ(c.report.gaps, 1);
    EXPECT_TRUE(has_point(c.report.gap_tiles, 2, 2));
    EXPECT_EQ(c.report.rocks_in_reach, 1);
    EXPECT_TRUE(c.report.settled);
    EXPECT_EQ(c.report.washed_away, 0);
    EXPECT_TRUE(c.report.winnable());
}

TEST(DamCheck, MoreGapsThanRocksIsNotWinnable) {
    Checked c = check({
        "^^^^^^^",
        "^~~~~~^",
        "^^  ^^^",
        "^ *  @^",
        "^^^^^^^",
    });
    EXPECT_EQ(c.report.gaps, 2);
    EXPECT_EQ(c.report.rocks_in_reach, 1);
    EXPECT_FALSE(c.report.winnable());
}

TEST(DamCheck, GapAcrossTheWaterWithoutABridgeIsOutOfReach) {
    Checked c = check({
        "^^^^^^^",
        "^     ^",
        "^^ ^^^^",
        "^~~~~~^",
        "^^^^^^^",
        "^** *@^",
        "^^^^^^^",
    });
    EXPECT_EQ(c.report.gaps, 1);
    EXPECT_EQ(c.report.unreachable_gaps, 1);
    EXPECT_TRUE(has_point(c.report.unreachable_tiles, 2, 2));
    EXPECT_FALSE(c.report.winnable());
}

TEST(DamCheck, BridgeBringsTheFarBankInReach) {
    // The paths at the bridge's ends touch the water only past closed corners.
    Checked c = check({
        "^^^^^^^",
        "^     ^",
        "^^ ^.^^",
        "^~~~=~^",
        "^^^^.^^",
        "^** *@^",
        "^^^^^^^",
    });
    EXPECT_EQ(c.report.gaps, 1);
    EXPECT_EQ(c.report.unreachable_gaps, 0);
    EXPECT_TRUE(c.report.winnable());
}

TEST(DamCheck, GapWithNothingOpenBehindLosesItsRock) {
    // Grass boxed in by mountains beside the water: its rock is washed away.
    Checked c = check({
        "^^^^^^",
        "^~~~~^",
        "^^ ^^^",
        "^^^^^^",
        "^** @^",
        "^^^^^^",
    });
    EXPECT_EQ(c.report.gaps, 1);
    EXPECT_EQ(c.report.unreachable_gaps, 1);
    EXPECT_EQ(c.report.washed_away, 1);
    EXPECT_TRUE(has_point(c.report.washed_tiles, 2, 2));
    EXPECT_FALSE(c.report.winnable());
}

TEST(DamCheck, BankRockWithOpenLandBehindStaysAndIsNotCountedAsLoose) {
    Checked c = check({
        "^^^^^^",
        "^~~~~^",
        "^^0^^^",
        "^   @^",
        "^^^^^^",
    });
    EXPECT_EQ(c.report.gaps, 0);
    EXPECT_EQ(c.report.rocks, 0);
    EXPECT_EQ(c.report.washed_away, 0);
    EXPECT_TRUE(c.report.settled);
}

TEST(DamCheck, MudTouchingTheWaterIsPartOfItsBodyNotAGap) {
    // The mud joins the river; the land around it is what needs rocks, and
    // the level settles only once the mud has turned to water.
    Checked c = check({
        "^^^^^^^",
        "^~~~~~^",
        "^^^,^^^",
        "^     ^",
        "^*** @^",
        "^^^^^^^",
    });
    EXPECT_EQ(c.report.gaps, 3);
    EXPECT_FALSE(has_point(c.report.gap_tiles, 3, 2));
    EXPECT_EQ(c.level->terrain_at(3, 2), TERRAIN_WATER);
    EXPECT_TRUE(c.report.winnable());
}

TEST(DamCheck, CornerBetweenTwoClosedTilesIsNoGap) {
    Checked c = check({
        "^^^^^",
        "^~^ ^",
        "^^  ^",
        "^  @^",
        "^^^^^",
    });
    EXPECT_EQ(c.report.gaps, 0);
    EXPECT_TRUE(c.report.winnable());
}

TEST(DamCheck, BurningFireKeepsTheLevelUnsettledUntilTheBoundThenBurnsOut) {
    const std::vector<std::string> rows = {
        "^^^^^^", "^~~~~^", "^^^^^^", "^&.. ^", "^...@^", "^^^^^^",
    };
    Checked short_run = check(rows, 10);
    EXPECT_FALSE(short_run.report.settled);
    EXPECT_EQ(short_run.report.updates, 10);
    EXPECT_FALSE(short_run.report.winnable());

    Checked long_run = check(rows, 500);
    EXPECT_TRUE(long_run.report.settled);
    EXPECT_GT(long_run.report.updates, 60);
    EXPECT_EQ(long_run.level->terrain_at(1, 3), TERRAIN_BURNT_GRASS);
}

TEST(DamCheck, FireAtTheWaterEdgeCannotTakeARock) {
    // Nobody can stand on a fire, so a burning bank is a gap out of reach.
    Checked c = check({
        "^^^^^^",
        "^~~~~^",
        "^^&^^^",
        "^*. @^",
        "^^^^^^",
    });
    EXPECT_EQ(c.report.gaps, 1);
    EXPECT_EQ(c.report.unreachable_gaps, 1);
    EXPECT_FALSE(c.report.winnable());
}

}  // namespace
