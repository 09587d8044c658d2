/*
 * Follows water and fire through the environment update on tiny maps, where each gift of moisture
 * can be counted by hand. Water adds to the moisture of open tiles around it and fire takes from
 * it; a tile turns when its moisture passes a limit, and then starts again from 0. An update
 * returns true when the level has settled. Harm to creatures comes from a separate call,
 * burn_and_drown, which the tests make after the update so that it sees the new terrain. The last
 * test checks the limits in the terrain table itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/turn_clock.h"
#include "environment_fixture.h"

namespace {

// One tile to watch: its terrain must still be the old one just before the given update and the
// new one right after it.
struct Timing {
    const char* what;
    std::vector<std::string> rows;
    int x;
    int y;
    int updates;  // the update at which the tile turns
    int before;
    int after;
};

TEST_F(EnvironmentTest, TilesTurnAtTheUpdateTheirLimitsGive) {
    // The limit itself must be passed, not just reached. Grass beside one water tile gains 1 per
    // update and floods at 21, above 20; between two it stands at 20 after ten updates and floods
    // at the eleventh with 22. Fire counts the other way: a lone brush fire burns out at -61, and
    // two side by side lose 2 each and do so at -62.
    const Timing cases[] = {
        {"grass beside one water tile floods", {"~."}, 1, 0, 21, TERRAIN_GRASS, TERRAIN_MUD},
        {"grass between two water tiles floods twice as fast", {"~.~"}, 1, 0, 11, TERRAIN_GRASS, TERRAIN_MUD},
        {"floor floods above 30", {"~_"}, 1, 0, 31, TERRAIN_FLOOR, TERRAIN_MUD},
        {"path floods above 2", {"~p"}, 1, 0, 3, TERRAIN_PATH, TERRAIN_MUD},
        {"burnt grass floods above 10", {"~x"}, 1, 0, 11, TERRAIN_BURNT_GRASS, TERRAIN_MUD},
        {"forest floods into grass", {"~f"}, 1, 0, 21, TERRAIN_FOREST, TERRAIN_GRASS},
        {"mud beside one body tile becomes water", {"~,"}, 1, 0, 51, TERRAIN_MUD, TERRAIN_WATER},
        {"grass beside one brush fire catches", {"&."}, 1, 0, 21, TERRAIN_GRASS, TERRAIN_BRUSH_FIRE},
        {"field beside one brush fire catches", {"&\""}, 1, 0, 21, TERRAIN_FIELD, TERRAIN_BRUSH_FIRE},
        {"forest beside a brush fire becomes a forest fire", {"&f"}, 1, 0, 21, TERRAIN_FOREST, TERRAIN_FOREST_FIRE},
        {"grass beside one forest fire catches", {"F."}, 1, 0, 11, TERRAIN_GRASS, TERRAIN_BRUSH_FIRE},
        {"grass between two brush fires catches", {"&.&"}, 1, 0, 11, TERRAIN_GRASS, TERRAIN_BRUSH_FIRE},
        {"a lone brush fire burns out", {"#&#"}, 1, 0, 61, TERRAIN_BRUSH_FIRE, TERRAIN_BURNT_GRASS},
        {"two brush fires side by side burn out together", {"&&"}, 0, 0, 31, TERRAIN_BRUSH_FIRE, TERRAIN_BURNT_GRASS},
        {"a lone forest fire burns out", {"#F#"}, 1, 0, 91, TERRAIN_FOREST_FIRE, TERRAIN_BURNT_FOREST},
        {"two body tiles put a brush fire out", {"~&~"}, 1, 0, 21, TERRAIN_BRUSH_FIRE, TERRAIN_GRASS},
        {"two body tiles put a forest fire out", {"~F~"}, 1, 0, 21, TERRAIN_FOREST_FIRE, TERRAIN_FOREST},
    };
    for (const Timing& c : cases) {
        SCOPED_TRACE(c.what);
        build(c.rows);
        // Stopping one update short catches a tile that turns too early; the single update below
        // catches one that turns too late.
        run(c.updates - 1);
        EXPECT_EQ(c.before, level->terrain_at(c.x, c.y));
        run(1);
        EXPECT_EQ(c.after, level->terrain_at(c.x, c.y));
        EXPECT_EQ(0, level->moisture_at(c.x, c.y));
    }
}

TEST_F(EnvironmentTest, FireSoakedByOneBodyTileKeepsItsMoistureAndTheLevelSettles) {
    build({"~&"});
    for (int i = 0; i < 100; ++i) {
        // +1 from the water and -1 from itself: the fire neither changes nor goes out.
        ASSERT_TRUE(level->update_environment(true)) << "update " << i;
    }
    EXPECT_EQ(TERRAIN_BRUSH_FIRE, level->terrain_at(1, 0));
    EXPECT_EQ(0, level->moisture_at(1, 0));
    // The fire takes 1 from the water tile at each update, yet this change does not keep the level
    // from settling.
    EXPECT_EQ(-100, level->moisture_at(0, 0));
}

TEST_F(EnvironmentTest, WithoutWaterMudStaysStill) {
    build({",,.", ".,_"});
    // Mud passes moisture on only as part of a body of water, and a body has to start from a water
    // tile.
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(level->update_environment(true));
    EXPECT_EQ((std::vector<std::string>{",,.", ".,_"}), terrain_picture(*level));
    for (int y = 0; y < level->height; ++y)
        for (int x = 0; x < level->width; ++x) EXPECT_EQ(0, level->moisture_at(x, y)) << x << "," << y;
}

TEST_F(EnvironmentTest, BodyOfWaterIsItemFreeWaterWithTheMudTouchingIt) {
    build({"~,,.,", ".,#,.", "R..,~", ",...,"});
    // Mud only diagonal to the body, or beside a rock-covered water tile, stays out.
    const std::vector<std::string> expected = {"11100", "01010", "00011", "00001"};
    IntGrid mask = level->water_body_mask();
    std::vector<std::string> got;
    for (int y = 0; y < level->height; ++y) {
        std::string row;
        for (int x = 0; x < level->width; ++x) row += static_cast<char>('0' + mask.get(x, y));
        got.push_back(row);
    }
    EXPECT_EQ(expected, got);

    // Reuses the mask for a map with mud and no water, where no tile may be marked.
    build({",,", ",."});
    mask = level->water_body_mask();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(0, mask.get(x, y));
}

TEST_F(EnvironmentTest, RockOnWaterWashesAwayAndGivesNoWaterThatUpdate) {
    build({"R."});
    EXPECT_FALSE(level->update_environment(true));
    EXPECT_EQ(0, item_count(*level));
    EXPECT_EQ(0, level->moisture_at(1, 0));
    EXPECT_EQ("A large rock washes away.  ", messages());
    // The first update gave nothing because the rock still covered the water while moisture was
    // handed out. Now the tile is free and the grass gets its 1.
    level->update_environment(true);
    EXPECT_EQ(1, level->moisture_at(1, 0));
}

TEST_F(EnvironmentTest, RockOnABridgeOverARiverWashesAway) {
    // The rock has water on two sides and bridges on the other two. A bridge is not open land, so
    // nothing holds the rock; the bridge under it stays.
    build({".=.", "~b~", ".=."});
    EXPECT_FALSE(level->update_environment(true));
    EXPECT_EQ(0, item_count(*level));
    EXPECT_EQ(TERRAIN_BRIDGE, level->terrain_at(1, 1));
}

TEST_F(EnvironmentTest, RockOnTheBankWithGrassBesideStaysAndStopsTheWater) {
    // The grass at (2, 0) is open land beside the rock and holds it in place. A tile under an item
    // takes no moisture, so nothing changes and the level settles at once.
    build({"~r."});
    EXPECT_TRUE(level->update_environment(true));
    EXPECT_EQ(1, item_count(*level));
    EXPECT_EQ(0, level->moisture_at(1, 0));
    EXPECT_EQ(0, level->moisture_at(2, 0));
    EXPECT_EQ("", messages());
}

TEST_F(EnvironmentTest, DiagonalContactNeedsAnOpenTileBesideTheCorner) {
    struct Corner {
        std::vector<std::string> rows;
        int expected;  // moisture of the tile at (1, 1) after five updates
    };
    // The tile at (1, 1) touches the source at (0, 0) only by its corner. Walls and rocks both
    // close a side; one open side is enough to let through 1 per update, which makes 5 or -5.
    const Corner cases[] = {
        {{"~#", "#."}, 0}, {{"~r", "r."}, 0}, {{"~#", "r."}, 0},  {{"~.", "#."}, 5},
        {{"~#", ".."}, 5}, {{"&#", "#."}, 0}, {{"&.", "#."}, -5},
    };
    for (const Corner& c : cases) {
        SCOPED_TRACE(c.rows[0] + "/" + c.rows[1]);
        build(c.rows);
        run(5);
        EXPECT_EQ(c.expected, level->moisture_at(1, 1));
    }
}

TEST_F(EnvironmentTest, MoistureIsClampedAtEveryAddition) {
    build({"~~~", "~~~", "~~~"});
    // Eight water neighbours would bring 995 to 1003.
    level->moisture.at(1, 1) = 995;
    run(1);
    EXPECT_EQ(1000, level->moisture_at(1, 1));

    build({"&_&", "###"});
    // The two fires would bring -999 to -1001.
    level->moisture.at(1, 0) = -999;
    run(1);
    EXPECT_EQ(-1000, level->moisture_at(1, 0));
}

TEST_F(EnvironmentTest, UnforcedCallsRunOnlyInPhaseZero) {
    build({"~.", "W."});
    // Enough hp to outlive the drownings in this loop, which cost 10 each.
    level->find_creature(CREATURE_PRIMUS)->hp = 100;
    turn_reset();
    int expected_moisture = 0;
    for (int turn = 0; turn < 5; ++turn) {
        SCOPED_TRACE(turn);
        bool phase_zero = turn_phase() == 0;
        Creature* primus = level->find_creature(CREATURE_PRIMUS);
        int hp_before = primus->hp;
        bool settled = level->update_environment(false);
        level->burn_and_drown(false);
        if (phase_zero) expected_moisture += 2;  // from the water beside it and the one at its corner
        if (!phase_zero) {
            // A call that is skipped reports false, so false does not prove that something
            // changed.
            EXPECT_FALSE(settled);
        }
        EXPECT_EQ(expected_moisture, level->moisture_at(1, 0));
        EXPECT_EQ(phase_zero ? hp_before - 10 : hp_before, primus->hp);
        turn_advance();
    }
    EXPECT_EQ(4, expected_moisture);  // turns 1 and 4 of the cycle 1, 0, 2, 3, 0 are phase 0
    // The turn clock is shared by the whole program, so it is put back for the tests that follow.
    turn_reset();
}

TEST_F(EnvironmentTest, CreatureOnLandThatFloodsFallsInAndDrowns) {
    build({"~P"});
    // One short of turning: the water beside it adds 1, and 51 is above the mud's limit of 50.
    level->moisture.at(1, 0) = 50;
    level->update_environment(true);
    level->burn_and_drown(true);
    EXPECT_EQ(TERRAIN_WATER, level->terrain_at(1, 0));
    EXPECT_EQ("Primus falls into the water!  Primus drowns.  ", messages());
    EXPECT_EQ(creature_def(CREATURE_PRIMUS).max_hp - 10, level->find_creature(CREATURE_PRIMUS)->hp);
}

TEST_F(EnvironmentTest, CreatureOnGrassThatCatchesIsEngulfedAndBurns) {
    build({"&1"});
    // The fire takes 1 more, and -21 is below the grass's limit of -20.
    level->moisture.at(1, 0) = -20;
    level->update_environment(true);
    level->burn_and_drown(true);
    EXPECT_EQ(TERRAIN_BRUSH_FIRE, level->terrain_at(1, 0));
    EXPECT_EQ("Primus is engulfed by the flames!  Primus burns.  ", messages());
    EXPECT_EQ(creature_def(CREATURE_PRIMUS).max_hp - 10, level->find_creature(CREATURE_PRIMUS)->hp);
}

TEST_F(EnvironmentTest, BurnAndDrownGoesOnPastACreatureItKills) {
    build({"WW."});
    // Exactly what one drowning costs, so both creatures die while the list is being walked.
    // Losing the way after the first death would leave the second one alive.
    for (Creature* c = level->creatures; c; c = c->next) c->hp = 10;
    level->burn_and_drown(true);
    EXPECT_EQ(0, level->count_creatures());
    EXPECT_EQ("Primus drowns.  Primus is killed!  Primus drowns.  Primus is killed!  ", messages());
}

TEST_F(EnvironmentTest, RockNextToAFireShieldsItsTile) {
    build({"&r.."});
    // Far more than the 21 updates that bare grass beside a brush fire needs to catch.
    run(40);
    EXPECT_EQ(0, level->moisture_at(1, 0));
    EXPECT_EQ(0, level->moisture_at(2, 0));
    EXPECT_EQ(TERRAIN_GRASS, level->terrain_at(1, 0));
}

TEST_F(EnvironmentTest, FireKeepsTheLevelUnsettledUntilItBurnsOut) {
    build({"###", "_&_", "###"});
    // The 61st update is still unsettled because the fire turns into burnt grass in it; the next
    // one finds nothing left to change.
    for (int i = 1; i <= 61; ++i) ASSERT_FALSE(level->update_environment(true)) << "update " << i;
    EXPECT_EQ(TERRAIN_BURNT_GRASS, level->terrain_at(1, 1));
    EXPECT_TRUE(level->update_environment(true));
    // The floor beside it keeps the dryness it was given.
    EXPECT_EQ(-61, level->moisture_at(0, 1));
}

TEST_F(EnvironmentTest, EnclosedRiverIsDammedAtTheFirstForcedUpdate) {
    build({"..^^^^..", "..=~~=..", "..^^^^.."});
    // Left-over moisture must not count against settling: only a change would, and the water
    // cannot get past the mountains and bridges to cause one.
    level->moisture.at(1, 1) = 12;
    EXPECT_TRUE(level->update_environment(true));
    EXPECT_EQ(12, level->moisture_at(1, 1));
}

TEST_F(EnvironmentTest, RockInAnEnclosedRiverDelaysTheDamByOneUpdate) {
    build({"..^^^^..", "..=~R=..", "..^^^^.."});
    // Washing the rock away is itself a change, so this update cannot report a settled level even
    // though the river is closed.
    EXPECT_FALSE(level->update_environment(true));
    EXPECT_EQ(0, item_count(*level));
    EXPECT_TRUE(level->update_environment(true));
}

}  // namespace

// The update compares moistures saturated to a byte with the limits, sixteen
// tiles at a time; a limit outside -127..126 would never be passed there.
TEST(TerrainLimits, FitTheByteComparison) {
    for (int t = 0; t < TERRAIN_COUNT; ++t) {
        const TerrainDef& def = TERRAIN_TABLE[t];
        SCOPED_TRACE(def.name);
        if (def.floods_into != 0) {
            EXPECT_GE(def.flood_limit, -128);
            // Flooding needs a moisture above the limit, and a signed byte ends at 127: that
            // passes 126, but nothing could pass 127.
            EXPECT_LE(def.flood_limit, 126);
        }
        if (def.burns_into != 0) {
            // Catching fire or burning out needs a moisture below the limit, and the byte ends at
            // -128: that passes -127, but nothing could pass -128.
            EXPECT_GE(def.ignite_limit, -127);
            EXPECT_LE(def.ignite_limit, 127);
        }
    }
}
