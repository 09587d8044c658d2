/*
 * Exercises items on their own: creation from the type table, weighted random choice, stacking,
 * timers, naming and list destruction. A timer of -1 means that none is running, and several
 * operations branch on it. Items are raw pointers owned by the tests, and deleting one also
 * deletes the items linked after it.
 */
#include "world/item.h"

#include <gtest/gtest.h>

#include <string>

#include "base/random.h"
#include "display/colour.h"
#include "world/level.h"

TEST(ItemTest, NewItemStartsUnplacedWithItsTypesTimer) {
    Item* rock = item_new(ITEM_SMALL_ROCK);
    EXPECT_EQ(rock->type, ITEM_SMALL_ROCK);
    EXPECT_EQ(rock->count, 1);
    EXPECT_EQ(rock->timer, -1);
    EXPECT_EQ(rock->x, -1);
    EXPECT_EQ(rock->y, -1);
    EXPECT_FALSE(rock->placed);
    EXPECT_EQ(rock->next, nullptr);
    delete rock;

    // A type past the end of the table yields the error item instead of failing, so callers get a
    // valid pointer back.
    Item* bad = item_new(ITEM_COUNT + 3);
    EXPECT_EQ(bad->type, ITEM_PROGRAMMING_ERROR);
    delete bad;
}

TEST(ItemTest, TableRowsKeepTheirGlyphsAndWeights) {
    struct Row {
        int type;
        const char* name;
        char symbol;
        int colour;
        int weight;
        int frequency;
    };
    // The frequencies are weights that sum to 300, which the random tests below depend on. The
    // error row has weight 0, so it is never drawn.
    const Row rows[] = {
        {ITEM_PROGRAMMING_ERROR, "Programming Error", '!', COLOUR_WHITE, 1, 0},
        {ITEM_BOULDER, "boulder", '0', COLOUR_LIGHT_GREY, 2, 50},
        {ITEM_LARGE_ROCK, "large rock", '*', COLOUR_LIGHT_GREY, 1, 100},
        {ITEM_SMALL_ROCK, "small rock", '+', COLOUR_LIGHT_GREY, 0, 150},
    };
    for (const Row& row : rows) {
        const ItemDef& def = item_def(row.type);
        EXPECT_STREQ(def.name, row.name);
        EXPECT_EQ(def.weight, row.weight) << row.name;
        EXPECT_EQ(def.frequency, row.frequency) << row.name;
        Item* item = item_new(row.type);
        // The starting values match no row, so a glyph that item_glyph left unwritten would fail
        // the comparison.
        char symbol = 0;
        int colour = -1;
        item_glyph(item, &symbol, &colour);
        EXPECT_EQ(symbol, row.symbol) << row.name;
        EXPECT_EQ(colour, row.colour) << row.name;
        delete item;
    }
}

TEST(ItemTest, RandomItemsFollowTheFrequencies) {
    rand_seed(1234);
    int seen[ITEM_COUNT] = {};
    const int draws = 60000;
    for (int i = 0; i < draws; ++i) {
        Item* item = item_new_random();
        seen[item->type]++;
        delete item;
    }
    // Weights 50, 100 and 150 out of 300 predict 10000, 20000 and 30000 of the 60000 draws, each
    // allowed to be off by 1000.
    EXPECT_EQ(seen[ITEM_PROGRAMMING_ERROR], 0);
    EXPECT_NEAR(seen[ITEM_BOULDER], draws / 6, draws / 60);
    EXPECT_NEAR(seen[ITEM_LARGE_ROCK], draws / 3, draws / 60);
    EXPECT_NEAR(seen[ITEM_SMALL_ROCK], draws / 2, draws / 60);
}

TEST(ItemTest, RandomItemUsesOneDrawReducedModuloTheFrequencySum) {
    rand_seed(99);
    int expected[20];
    for (int& e : expected) {
        // Rebuilds the choice by hand: a remainder of 120 falls in 50 to 149 and gives a large
        // rock. After reseeding, the items must follow the same sequence, so an extra draw inside
        // item_new_random would shift the later ones.
        int r = rand_int(0x7FFF0000) % 300;
        e = r < 50 ? ITEM_BOULDER : r < 150 ? ITEM_LARGE_ROCK : ITEM_SMALL_ROCK;
    }
    rand_seed(99);
    for (int e : expected) {
        Item* item = item_new_random();
        EXPECT_EQ(item->type, e);
        delete item;
    }
}

TEST(ItemTest, SplitLeavesTheRestAndCopiesPositionAndPlacement) {
    Item* stack = item_new(ITEM_LARGE_ROCK);
    stack->count = 3;
    stack->x = 4;
    stack->y = 5;
    stack->placed = true;
    stack->next = item_new(ITEM_BOULDER);
    Item* part = item_split(stack, 1);
    EXPECT_EQ(stack->count, 2);
    EXPECT_EQ(part->count, 1);
    EXPECT_NE(part, stack);
    EXPECT_EQ(part->x, 4);
    EXPECT_EQ(part->y, 5);
    EXPECT_TRUE(part->placed);
    // The part must not inherit the link to the boulder, or the two deletes below would both reach
    // it.
    EXPECT_EQ(part->next, nullptr);
    delete part;
    delete stack;
}

TEST(ItemTest, MergeAddsCountsOrTimers) {
    Item* a = item_new(ITEM_SMALL_ROCK);
    Item* b = item_new(ITEM_SMALL_ROCK);
    ASSERT_TRUE(item_can_merge(a, b));
    item_merge(a, b);
    EXPECT_EQ(a->count, 2);

    a->timer = 5;
    b->timer = 3;
    item_merge(a, b);
    EXPECT_EQ(a->timer, 8);
    EXPECT_EQ(a->count, 2);

    // The timer of a selects the branch: at -1 the counts are added although b still has a timer
    // of 3. The sum 2 - 7 = -5 is held at 0. Merging leaves b alive, so the test deletes it.
    a->timer = -1;
    b->count = -7;
    item_merge(a, b);
    EXPECT_EQ(a->count, 0);

    Item* c = item_new(ITEM_BOULDER);
    EXPECT_FALSE(item_can_merge(a, c));
    delete a;
    delete b;
    delete c;
}

// An item without a timer never runs out. Otherwise the tick that reaches 0 still returns false,
// and only the next one reports the end, leaving the timer at 0.
TEST(ItemTest, TickCountsDownThenRunsOut) {
    Item* item = item_new(ITEM_SMALL_ROCK);
    EXPECT_FALSE(item_tick(item));
    EXPECT_EQ(item->timer, -1);
    item->timer = 1;
    EXPECT_FALSE(item_tick(item));
    EXPECT_EQ(item->timer, 0);
    EXPECT_TRUE(item_tick(item));
    EXPECT_EQ(item->timer, 0);
    delete item;
}

TEST(ItemTest, NameCountsTheStack) {
    Item* rock = item_new(ITEM_SMALL_ROCK);
    EXPECT_STREQ(item_name(rock, true).text(), "a small rock");
    EXPECT_STREQ(item_name(rock, false).text(), "small rock");
    rock->count = 3;
    EXPECT_STREQ(item_name(rock, true).text(), "3 small rocks");
    rock->count = 1;
    rock->timer = 4;
    EXPECT_STREQ(item_name(rock, false).text(), "small rock (4)");
    delete rock;
}

TEST(ItemTest, SetPositionMarksTheTileHint) {
    Level level;
    level.resize(3, 3);
    Item* rock = item_new(ITEM_SMALL_ROCK);
    // The item is given a position but not added to the level's list, so it remains the test's to
    // delete.
    item_set_position(rock, &level, 2, 1);
    EXPECT_EQ(rock->x, 2);
    EXPECT_EQ(rock->y, 1);
    EXPECT_TRUE(level.tile_flags.get(2, 1) & TILE_MAY_HAVE_ITEM);
    item_set_position(rock, &level, 7, 7);  // off the map: only the position changes
    EXPECT_EQ(rock->x, 7);
    delete rock;
}

TEST(ItemTest, DestroyingAVeryLongListDoesNotRecurse) {
    Item* head = nullptr;
    for (int i = 0; i < 1000000; ++i) {
        Item* item = item_new(ITEM_SMALL_ROCK);
        item->next = head;
        head = item;
    }
    // A destructor that called itself for each link would need a million nested calls here;
    // getting past this line is the whole test.
    delete head;
    SUCCEED();
}
