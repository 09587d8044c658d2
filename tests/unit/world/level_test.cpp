/*
 * Tests the level as the owner of terrain, tile flags, creatures, items and derived caches.
 * Queries fill the caches on demand and a terrain change on the map empties them, while the
 * per-tile hint flags let lookups skip the lists and are corrected by a lookup that finds nothing.
 * Creatures and items sit in linked lists with the newest first; removing one hands it back to the
 * caller, and whatever is still linked dies with the level. Destroying a level also clears
 * g_father when the father was on it, and takes the other levels in its chain along.
 */
#include "world/level.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/random.h"
#include "base/turn_clock.h"
#include "creature/creature.h"
#include "test_support.h"
#include "world/item.h"

namespace {

using LevelPtr = std::unique_ptr<Level>;

// The size must be set first, because set_terrain ignores coordinates off the map and a new level
// has width 0.
LevelPtr grass_level(int width, int height) {
    LevelPtr level(new Level());
    level->resize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) level->set_terrain(x, y, TERRAIN_GRASS);
    return level;
}

// The level owns the creature from here on, so tests free one only after removing it. Each new
// creature goes to the head of the list, so the list order is the reverse of the order of placing.
Creature* place(Level& level, int type, int x, int y) {
    Creature* c = creature_new(type);
    level.add_creature(c);
    creature_set_pos(c, x, y);
    return c;
}

// Each call fills one cache as a side effect, and the answers are dropped. The map must be at
// least 2 by 2 so that 1,1 lies on it.
void fill_caches(Level& level) {
    level.danger_distance(0, 0);
    level.mountain_distance(0, 0);
    level.walk_distance(0, 0, 1, 1);
    level.same_safe_region(0, 0, 1, 1, 0);
    int x, y;
    level.random_walkable_tile(&x, &y, false);
}

// Threshold 0 is the value fill_caches asked for, while -1 means that no regions are held. The
// walk maps must number exactly one, so this also catches a query that quietly added another.
bool caches_valid(const Level& level) {
    return level.danger_cache_valid && level.mountain_cache_valid && level.safe_region_threshold == 0 &&
           level.walk_maps.size() == 1 && level.walk_map_sources.size() == 1 && level.walkable_tiles.size() > 0;
}

bool caches_empty(const Level& level) {
    return !level.danger_cache_valid && !level.mountain_cache_valid && level.safe_region_threshold == -1 &&
           level.walk_maps.size() == 0 && level.walk_map_sources.size() == 0 && level.walkable_tiles.size() == 0;
}

}  // namespace

TEST(LevelTest, NewLevelHasTheDocumentedDefaults) {
    Level level;
    EXPECT_EQ(level.width, 0);
    EXPECT_EQ(level.view_screen_x, 1);
    EXPECT_EQ(level.view_screen_y, 1);
    EXPECT_EQ(level.view_width, 35);
    EXPECT_EQ(level.view_height, 25);
    EXPECT_EQ(level.safe_region_threshold, -1);
    EXPECT_FALSE(level.danger_cache_valid);
    EXPECT_EQ(level.creatures, nullptr);
    EXPECT_EQ(level.items, nullptr);
    for (bool had : level.had_creature) EXPECT_FALSE(had);
}

TEST(LevelTest, QueriesOffTheMapGiveNeutralAnswersAndLeaveCachesAlone) {
    LevelPtr level = grass_level(3, 2);
    // Flags and moisture are set on every real tile so that a neutral answer cannot come from
    // stored data. In a row-major grid 3 wide, an unchecked 3,0 would land on 0,1 and return its
    // set flags and its moisture of 7.
    level->set_flag_everywhere(TILE_VISIBLE | TILE_KNOWN | TILE_MAY_HAVE_ITEM | TILE_MAY_HAVE_CREATURE, true);
    level->moisture.fill(7);
    ASSERT_TRUE(level->is_walkable(0, 0));
    ASSERT_TRUE(level->is_visible(0, 0));
    fill_caches(*level);
    ASSERT_TRUE(caches_valid(*level));

    const int off_map[4][2] = {{-1, 0}, {3, 0}, {0, -1}, {0, 2}};
    for (const auto& p : off_map) {
        SCOPED_TRACE(testing::Message() << "(" << p[0] << ", " << p[1] << ")");
        EXPECT_FALSE(level->in_bounds(p[0], p[1]));
        EXPECT_EQ(level->terrain_at(p[0], p[1]), TERRAIN_EDGE);
        EXPECT_EQ(level->moisture_at(p[0], p[1]), 0);
        EXPECT_FALSE(level->is_walkable(p[0], p[1]));
        EXPECT_FALSE(level->is_transparent(p[0], p[1]));
        EXPECT_FALSE(level->is_visible(p[0], p[1]));
        EXPECT_FALSE(level->is_known(p[0], p[1]));
        EXPECT_EQ(level->item_at(p[0], p[1]), nullptr);
        EXPECT_EQ(level->creature_at(p[0], p[1]), nullptr);
        EXPECT_EQ(level->walk_distance(p[0], p[1], 0, 0), -1);
        EXPECT_FALSE(level->same_safe_region(p[0], p[1], 0, 0, 0));
        EXPECT_EQ(level->describe_tile(p[0], p[1]).text(), std::string("edge of the screen"));
        level->set_terrain(p[0], p[1], TERRAIN_WATER);
        level->set_tile_flag(p[0], p[1], TILE_KNOWN, false);
        // The queries must not have added to the caches, and the two writes off the map must not
        // have emptied them.
        EXPECT_TRUE(caches_valid(*level));
    }
    // The same write on a real tile does empty every cache, which shows that the checks in the
    // loop could have failed.
    level->set_terrain(2, 1, TERRAIN_WATER);
    EXPECT_TRUE(caches_empty(*level));
    EXPECT_EQ(level->terrain_at(2, 1), TERRAIN_WATER);
}

TEST(LevelTest, ItemHintIsClearedByTheLookupThatFindsNothing) {
    LevelPtr level(make_level({" 0"}, {" : grass", "0: ( ), boulder"}));
    Item* boulder = level->item_at(1, 0);
    ASSERT_NE(boulder, nullptr);
    item_set_position(boulder, level.get(), 0, 0);
    EXPECT_TRUE(level->tile_flags.get(1, 0) & TILE_MAY_HAVE_ITEM);  // moving away never clears it

    // This lookup trusts the stale hint, searches the list, finds nothing and clears the flag, so
    // the next lookup here can skip the search.
    EXPECT_EQ(level->item_at(1, 0), nullptr);
    EXPECT_FALSE(level->tile_flags.get(1, 0) & TILE_MAY_HAVE_ITEM);
    // With the hint clear the list is not searched, even when an item lies there unannounced.
    boulder->x = 1;
    EXPECT_EQ(level->item_at(1, 0), nullptr);
    GrowList<Item*> found;
    level->items_at(1, 0, found);
    EXPECT_EQ(found.size(), 0);
    // Setting x directly touches no hints. The one at 0,0 is still on from item_set_position
    // above, so the boulder is found again.
    boulder->x = 0;
    EXPECT_EQ(level->item_at(0, 0), boulder);
}

TEST(LevelTest, CreatureLookupSkipsSwallowedCreaturesButListingIncludesThem) {
    LevelPtr level = grass_level(2, 1);
    Creature* inside = place(*level, CREATURE_PRIMUS, 1, 0);
    inside->swallowed = true;
    GrowList<Creature*> here;
    // The listing runs first, while the hint is still on. The creature_at call after it passes
    // over the swallowed creature, finds nobody else and clears the hint, although a creature is
    // still in the list at that tile.
    EXPECT_EQ(level->creatures_at(1, 0, here), 1);
    EXPECT_EQ(level->creature_at(1, 0), nullptr);
    EXPECT_FALSE(level->tile_flags.get(1, 0) & TILE_MAY_HAVE_CREATURE);
    EXPECT_TRUE(level->had_creature[CREATURE_PRIMUS]);
    EXPECT_EQ(inside->level, level.get());
}

TEST(LevelTest, DescribesMoistureWithTheAdjectiveScales) {
    struct Case {
        int terrain;
        int moisture;
        const char* expected;
    };
    // Scales differ by terrain: 5 is already wet for grass, while 9 is only damp for mud. Values
    // past the end of a scale keep its last word, as 500 does for grass, 0 adds no word, and water
    // and path take none at all.
    const Case cases[] = {
        {TERRAIN_GRASS, 1, "damp grass"},
        {TERRAIN_GRASS, 5, "wet grass"},
        {TERRAIN_GRASS, 20, "waterlogged grass"},
        {TERRAIN_GRASS, 500, "waterlogged grass"},
        {TERRAIN_GRASS, -5, "baked grass"},
        {TERRAIN_GRASS, -13, "bone-dry grass"},
        {TERRAIN_GRASS, -19, "tinder-like grass"},
        {TERRAIN_GRASS, 0, "grass"},
        {TERRAIN_FLOOR, 29, "waterlogged floor"},
        {TERRAIN_WATER, 7, "water"},
        {TERRAIN_PATH, -3, "path"},
        {TERRAIN_FOREST_FIRE, -60, "bone-dry forest fire"},
        {TERRAIN_MUD, 9, "damp mud"},
        {TERRAIN_FIELD, -3, "dry field"},
    };
    for (const Case& c : cases) {
        Level level;
        level.resize(1, 1);
        level.set_terrain(0, 0, c.terrain);
        level.moisture.at(0, 0) = c.moisture;
        EXPECT_EQ(std::string(level.describe_tile(0, 0).text()), c.expected)
            << "terrain " << c.terrain << " moisture " << c.moisture;
    }
}

// The walkable tiles, kept as bits with counts, are every walkable tile in
// row-major order, as a plain scan lists them; numbers outside the terrain
// table read as the edge.
TEST(LevelTest, WalkableTilesListTheWalkableTilesInRowMajorOrder) {
    std::mt19937 gen(7);
    for (int shape = 0; shape < 40; ++shape) {
        const int width = 1 + static_cast<int>(gen() % 150);
        const int height = 1 + static_cast<int>(gen() % 4);
        std::vector<int32_t> terrain(static_cast<size_t>(width) * height);
        // Three quarters of the tiles draw from the first few terrain numbers, 1 to 8 of them
        // depending on the shape, so some maps are nearly uniform and others mixed.
        const int spread = 1 + static_cast<int>(gen() % 8);
        // The remaining quarter ranges from -5 to 34 to reach numbers outside the table. The cast
        // comes before the subtraction because the generator's values are unsigned and would wrap
        // below zero.
        for (int32_t& t : terrain)
            t = gen() % 4 ? static_cast<int32_t>(gen() % spread) : static_cast<int32_t>(gen() % 40) - 5;
        std::vector<int32_t> plain;
        for (int i = 0; i < width * height; ++i)
            if (terrain_def(terrain[static_cast<size_t>(i)]).flags & TF_WALKABLE) plain.push_back(i);
        WalkableTiles tiles;
        tiles.fill(terrain.data(), width * height);
        std::vector<int32_t> listed;
        for (int i = 0; i < tiles.size(); ++i) listed.push_back(tiles.at(i));
        ASSERT_EQ(listed, plain) << width << "x" << height;
    }
    // Walkable tiles few and far apart, many words of none between them.
    for (int gap : {63, 64, 65, 200, 1000}) {
        std::vector<int32_t> terrain(9000, TERRAIN_ICY_MOUNTAIN);
        std::vector<int32_t> plain;
        for (int i = 5; i < 9000; i += gap) {
            terrain[static_cast<size_t>(i)] = TERRAIN_GRASS;
            plain.push_back(i);
        }
        WalkableTiles tiles;
        tiles.fill(terrain.data(), 9000);
        std::vector<int32_t> listed;
        for (int i = 0; i < tiles.size(); ++i) listed.push_back(tiles.at(i));
        ASSERT_EQ(listed, plain) << "gap " << gap;
    }
}

TEST(LevelTest, RandomWalkableTileAvoidingCreaturesFailsWhenAllAreTaken) {
    LevelPtr level(make_level({"1#", "11"}, {"#: wall", "1: grass, Primus"}));
    int x = 42, y = 43;
    // All three grass tiles hold a creature, so the search must give up and leave x and y
    // untouched. The list of walkable tiles still counts 3, since it ignores who stands on them.
    EXPECT_FALSE(level->random_walkable_tile(&x, &y, true));
    EXPECT_EQ(x, 42);
    EXPECT_EQ(y, 43);
    EXPECT_EQ(level->walkable_tiles.size(), 3);
    EXPECT_TRUE(level->random_walkable_tile(&x, &y, false));
    EXPECT_TRUE(level->is_walkable(x, y));

    // Freeing one tile leaves exactly one answer, however the draws fall.
    Creature* moved = level->creature_at(0, 1);
    ASSERT_NE(moved, nullptr);
    // A swallowed creature no longer occupies its tile, so 0,1 becomes the only free one. Twenty
    // seeds check that the search finds it whatever tiles the draws hit first.
    moved->swallowed = true;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        rand_seed(seed);
        ASSERT_TRUE(level->random_walkable_tile(&x, &y, true));
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 1);
    }

    LevelPtr walls(make_level({"##"}, {"#: wall"}));
    EXPECT_FALSE(walls->random_walkable_tile(&x, &y, false));
}

TEST(LevelTest, RandomTileOfPicksOnlyMatchingFreeTiles) {
    LevelPtr level(make_level({"~.1", "~.~"}, {"~: water", ".: grass", "1: water, Primus"}));
    int x = -5, y = -5;
    EXPECT_FALSE(level->random_tile_of(TERRAIN_MOUNTAIN, &x, &y, false));
    EXPECT_EQ(x, -5);
    // Indexed by x, then y. Water lies at 0,0, 2,0, 0,1 and 2,1, and 2,0 is taken, so three tiles
    // remain and each must turn up at least once in the 60 seeds.
    int seen[3][2] = {};
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        rand_seed(seed);
        ASSERT_TRUE(level->random_tile_of(TERRAIN_WATER, &x, &y, true));
        ASSERT_EQ(level->terrain_at(x, y), TERRAIN_WATER);
        ASSERT_FALSE(x == 2 && y == 0) << "occupied tile chosen";
        seen[x][y]++;
    }
    EXPECT_GT(seen[0][0], 0);
    EXPECT_GT(seen[0][1], 0);
    EXPECT_GT(seen[2][1], 0);
}

TEST(LevelTest, FindSymbolWrapsAndFailsWhenOnlyTheStartShowsIt) {
    LevelPtr level(make_level({"~..", ".0.", "..~"}, {"~: water", ".: grass", "0: grass, boulder"}));
    int x = 0, y = 0;
    // The search begins after the given tile, runs in row-major order, wraps at the end and stops
    // short of the start. From 0,0 it therefore reports 2,2 first, and the water under the start
    // only on the next call.
    ASSERT_TRUE(level->find_symbol('~', &x, &y));
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 2);
    ASSERT_TRUE(level->find_symbol('~', &x, &y));  // wraps from the last tile to the first
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);

    x = 1, y = 1;
    // The only boulder lies on the starting tile, which does not count as a match, so the position
    // stays as it was.
    EXPECT_FALSE(level->find_symbol('0', &x, &y));
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);
    EXPECT_FALSE(level->find_symbol('Z', &x, &y));
    x = 0, y = 0;
    ASSERT_TRUE(level->find_symbol('0', &x, &y));
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);

    // A swallowed father sees no items.
    Creature* father = place(*level, CREATURE_YOU, 2, 0);
    g_father = father;
    ASSERT_TRUE(level->find_symbol('@', &x, &y));
    EXPECT_EQ(x, 2);
    father->swallowed = true;
    x = 0, y = 0;
    EXPECT_FALSE(level->find_symbol('0', &x, &y));
    level.reset();
    EXPECT_EQ(g_father, nullptr);
}

TEST(LevelTest, RemovingTheCreatureUnderTheTurnCursorAdvancesIt) {
    // Placed from right to left so that the list reads first, middle, last.
    LevelPtr level = grass_level(3, 1);
    Creature* last = place(*level, CREATURE_TREO, 2, 0);
    Creature* middle = place(*level, CREATURE_DEUCE, 1, 0);
    Creature* first = place(*level, CREATURE_PRIMUS, 0, 0);
    ASSERT_EQ(level->creatures, first);
    // A creature may leave while the turn loop stands on it. The cursor has to move to its
    // successor before the link is cut, since next is null afterwards and the rest would lose
    // their turns.
    level->turn_cursor = middle;
    level->remove_creature(middle);
    EXPECT_EQ(level->turn_cursor, last);
    EXPECT_EQ(first->next, last);
    EXPECT_EQ(middle->next, nullptr);
    EXPECT_EQ(middle->level, nullptr);
    EXPECT_EQ(level->count_creatures(), 2);
    EXPECT_EQ(level->find_creature(CREATURE_TREO), last);
    EXPECT_EQ(level->find_creature(CREATURE_DEUCE), nullptr);
    // Removal only unlinks, so the creature is now the test's to destroy.
    creature_destroy_single(middle);
}

TEST(LevelTest, CreaturesTurnGoesOnPastACreatureThatDiesInItsUpkeep) {
    start_scripted_screen();
    LevelPtr level = grass_level(4, 1);
    Creature* last = place(*level, CREATURE_PROGRAM_ERROR, 3, 0);
    Creature* doomed = place(*level, CREATURE_PROGRAM_ERROR, 2, 0);
    Creature* father = place(*level, CREATURE_YOU, 1, 0);
    Creature* first = place(*level, CREATURE_PROGRAM_ERROR, 0, 0);
    g_father = father;
    doomed->swallowed = true;
    // With one hit point left and swallowed, this creature dies in its own upkeep. It stands in
    // the list between the father and last, so last's recorded home position proves that the loop
    // went on past the gap.
    doomed->hp = 1;
    turn_reset();
    while (turn_phase() != 0) turn_advance();

    level->creatures_act();
    EXPECT_EQ(level->count_creatures(), 3);
    EXPECT_EQ(level->turn_cursor, nullptr);
    EXPECT_EQ(first->home_x, 0);
    EXPECT_EQ(last->home_x, 3);
    EXPECT_EQ(father->home_x, -1);  // the father's turn comes from the keyboard
    level.reset();
    EXPECT_EQ(g_father, nullptr);
}

TEST(LevelTest, DestroyingAnyLevelOfAChainDestroysAllOfIt) {
    Level* a = new Level();
    Level* b = new Level();
    Level* c = new Level();
    // Each link is set from both sides, as deleting the middle level has to reach a backwards and
    // c forwards.
    a->set_next_level(b);
    b->set_prev_level(a);
    b->set_next_level(c);
    c->set_prev_level(b);
    b->resize(2, 1);
    // Neither c nor a has been given a size, so these positions lie off the map. Ownership goes by
    // the lists and not by the tiles, so both the father and the rock are still freed.
    Creature* father = place(*c, CREATURE_YOU, 0, 0);
    g_father = father;
    Item* rock = item_new(ITEM_SMALL_ROCK);
    item_set_position(rock, a, 0, 0);
    a->add_item(rock);
    delete b;  // a and c go with it; the sanitizer build checks nothing leaks or is freed twice
    EXPECT_EQ(g_father, nullptr);
}

TEST(LevelTest, MapNameLosesItsExtension) {
    Level level;
    // Only the part from the last dot on is dropped, and a name without a dot is kept whole.
    level.set_map_name("river.bend.map");
    EXPECT_STREQ(level.map_name.text(), "river.bend");
    level.set_map_name("plain");
    EXPECT_STREQ(level.map_name.text(), "plain");
}

TEST(LevelTest, ItemListIsNewestFirstAndRemovalUnlinks) {
    LevelPtr level = grass_level(2, 2);
    Item* a = item_new(ITEM_BOULDER);
    Item* b = item_new(ITEM_SMALL_ROCK);
    // Without a level only the coordinates are set, as there are no tile flags to mark. The item
    // is tied to the level by add_item.
    item_set_position(a, nullptr, 1, 1);
    item_set_position(b, nullptr, 1, 1);
    level->add_item(a);
    level->add_item(b);
    EXPECT_EQ(level->items, b);
    EXPECT_EQ(level->item_at(1, 1), b);
    GrowList<Item*> here;
    level->items_at(1, 1, here);
    ASSERT_EQ(here.size(), 2);
    EXPECT_EQ(here.at(1), a);
    level->remove_item(b);
    EXPECT_EQ(b->next, nullptr);
    EXPECT_EQ(level->items, a);
    EXPECT_EQ(level->item_at(1, 1), a);
    item_destroy_single(b);
}

// The caller passes the item's predecessor, which spares a search of the list, and null means that
// the item is the head. Removing 1 after 2 leaves 2, 0; removing 2 from the head leaves 0. The
// predecessor must be the current one at each step.
TEST(LevelTest, RemovalAfterAKnownItemKeepsTheOthersInOrder) {
    LevelPtr level = grass_level(3, 1);
    Item* placed[3];
    for (int k = 0; k < 3; ++k) {
        placed[k] = item_new(ITEM_SMALL_ROCK);
        item_set_position(placed[k], nullptr, k, 0);
        level->add_item(placed[k]);
    }
    // The list is 2, 1, 0: take the middle one, then the first.
    level->remove_item_after(placed[2], placed[1]);
    level->remove_item_after(nullptr, placed[2]);
    EXPECT_EQ(level->items, placed[0]);
    EXPECT_EQ(placed[0]->next, nullptr);
    EXPECT_EQ(placed[1]->next, nullptr);
    EXPECT_EQ(level->item_at(1, 0), nullptr);
    EXPECT_EQ(level->item_at(2, 0), nullptr);
    EXPECT_EQ(level->item_at(0, 0), placed[0]);
    item_destroy_single(placed[1]);
    item_destroy_single(placed[2]);
}
