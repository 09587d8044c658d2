/*
 * Checks Level::score, which adds up points for the terrain of item-free tiles and halves the sum
 * for lost family members. The tests build small maps, change terrain, items or creatures in
 * place, and read the score again after the change. You stand on grass in these maps, and its 2
 * points count although the tile is occupied.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "environment_fixture.h"

namespace {

TEST_F(EnvironmentTest, EachTerrainScoresItsLandPoints) {
    struct Points {
        int terrain;
        int points;
    };
    const Points cases[] = {
        {TERRAIN_EDGE, 0},         {TERRAIN_FLOOR, 1},        {TERRAIN_DOWNSTAIRS, 0},  {TERRAIN_UPSTAIRS, 0},
        {TERRAIN_SNOW, 1},         {TERRAIN_PATH, 1},         {TERRAIN_MUD, 1},         {TERRAIN_GRASS, 2},
        {TERRAIN_BURNT_GRASS, 1},  {TERRAIN_BRUSH_FIRE, 2},   {TERRAIN_FIELD, 2},       {TERRAIN_FOREST_FIRE, 2},
        {TERRAIN_BURNT_FOREST, 1}, {TERRAIN_WALL, 0},         {TERRAIN_BROKEN_WALL, 0}, {TERRAIN_DOOR, 1},
        {TERRAIN_MOUNTAIN, 0},     {TERRAIN_ICY_MOUNTAIN, 0}, {TERRAIN_SNOWY_PASS, 0},  {TERRAIN_BRIDGE, 0},
        {TERRAIN_WATER, 0},        {TERRAIN_FOREST, 2},
    };
    for (const Points& c : cases) {
        SCOPED_TRACE(c.terrain);
        // A fresh level for each case keeps the last terrain out. The wall is worth 0 and is
        // replaced at once.
        build({"@#"});
        level->set_terrain(1, 0, c.terrain);
        EXPECT_EQ(2 + c.points, level->score());
    }
}

TEST_F(EnvironmentTest, ATileUnderItemsScoresNothing) {
    build({"@._", "..."});
    // Five grass tiles at 2 and one floor tile at 1 give 11. The first rock takes away the 2 of
    // its grass, a second item on that tile takes nothing more, and the boulder takes the floor's
    // 1.
    EXPECT_EQ(11, level->score());
    Item* rock = item_new(ITEM_LARGE_ROCK);
    item_set_position(rock, level, 1, 0);
    level->add_item(rock);
    EXPECT_EQ(9, level->score());
    Item* second = item_new(ITEM_SMALL_ROCK);
    item_set_position(second, level, 1, 0);
    level->add_item(second);
    EXPECT_EQ(9, level->score());
    Item* on_floor = item_new(ITEM_BOULDER);
    item_set_position(on_floor, level, 2, 0);
    level->add_item(on_floor);
    EXPECT_EQ(8, level->score());
}

TEST_F(EnvironmentTest, EveryLostFamilyMemberHalvesTheScore) {
    struct Loss {
        bool father_dead;
        bool primus_lost;
        bool deuce_lost;
        int expected;
    };
    // Each halving drops the fraction: 101, 50, 25, 12.
    const Loss cases[] = {
        {false, false, false, 101}, {true, false, false, 50}, {false, true, false, 50},
        {true, true, false, 25},    {true, true, true, 12},
    };
    // Fifty grass tiles, the family standing on three of them, and one floor tile: 101 points.
    const std::string row = "@12" + std::string(47, '.') + "_";
    for (const Loss& c : cases) {
        SCOPED_TRACE(std::to_string(c.father_dead) + std::to_string(c.primus_lost) + std::to_string(c.deuce_lost));
        build({row});
        // Clearing the pointer is enough to count the father as dead; nothing is removed from the
        // level for him.
        if (c.father_dead) g_father = nullptr;
        for (int type : {CREATURE_PRIMUS, CREATURE_DEUCE}) {
            if (!(type == CREATURE_PRIMUS ? c.primus_lost : c.deuce_lost)) continue;
            Creature* child = level->find_creature(type);
            level->remove_creature(child);
            creature_destroy_single(child);
        }
        // Treo never was on this map, so his absence costs nothing.
        EXPECT_FALSE(level->had_creature[CREATURE_TREO]);
        EXPECT_EQ(c.expected, level->score());
    }
}

}  // namespace
