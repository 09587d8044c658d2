/*
 * Pins down the byte layout of a saved game and checks how saving and loading treat whole, damaged
 * and unwritable files. Helpers build levels whose cells and fields follow from a seed, and
 * flatten creatures, items and grids into word lists that can be compared. The same lists feed a
 * second encoder, against which the saver's output is held. SaveGameTest owns the level that is
 * saved and the one loaded back, and resets the globals that saving and loading share before each
 * test. Creature and item lists are written head first and come back reversed, so many
 * expectations depend on the order of adding. FailedSaveTest starts from a good save and checks
 * that a failed one leaves it alone.
 */
#include "persist/save_game.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/turn_clock.h"
#include "creature/creature.h"
#include "creature/creature_actions.h"
#include "display/text_panel.h"
#include "persist_files.h"
#include "text/message.h"
#include "text/text_db.h"
#include "world/item.h"
#include "world/level.h"

namespace {

// The 23 words of a creature record in the order the file keeps them.
std::vector<int32_t> record_words(const Creature* c) {
    // The position in this list is the position in the record, so a field inserted here shifts
    // what follows: activity has index 8, which ACTIVITY_WORD relies on. Each entry takes four
    // bytes, 92 in all, and swallowed is widened from a bool to a full word.
    return {c->type,
            c->x,
            c->y,
            c->goal_x,
            c->goal_y,
            c->home_x,
            c->home_y,
            c->hp,
            c->activity,
            c->wander_dir,
            c->flee_turns,
            c->activity_turns,
            c->idle_turns,
            c->mood.times_addressed,
            c->mood.times_rebuked,
            c->mood.danger_margin,
            c->mood.tag_shun,
            c->mood.state_tally[0],
            c->mood.state_tally[1],
            c->mood.state_tally[2],
            c->mood.state_tally[3],
            c->mood.state_tally[4],
            c->swallowed ? 1 : 0};
}

// The first five entries are stored as words and the last, placed, as a single byte. An item
// therefore takes 5 * 4 + 1 = 21 bytes after its leading flag, and encode_level splits this list
// at index 5 for that reason.
std::vector<int32_t> item_words(const Item* item) {
    return {item->type, item->x, item->y, item->count, item->timer, item->placed ? 1 : 0};
}

// Every field gets a value of its own, so a swapped pair of fields shows.
void give_distinct_fields(Creature* c, int seed) {
    // Position and type are left to the caller. With seed 3 the plain fields run from 4 to 15, and
    // the tallies from 300 to 304.
    c->goal_x = seed + 1;
    c->goal_y = seed + 2;
    c->home_x = seed + 3;
    c->home_y = seed + 4;
    c->hp = seed + 5;
    // The remainder keeps the value inside the activity table, because the loader refuses a record
    // whose activity is ACTIVITY_COUNT or more.
    c->activity = seed % ACTIVITY_COUNT;
    c->wander_dir = seed + 6;
    c->flee_turns = seed + 7;
    c->activity_turns = seed + 8;
    c->idle_turns = seed + 9;
    c->mood.times_addressed = seed + 10;
    // A negative value shows that the sign survives the trip through the file.
    c->mood.times_rebuked = -(seed + 11);
    c->mood.danger_margin = seed + 12;
    c->mood.tag_shun = seed % CREATURE_COUNT;
    for (int i = 0; i < STATE_COUNT; ++i) c->mood.state_tally[i] = seed * 100 + i;
    c->swallowed = seed % 2 == 1;
}

// Fills the three grids with different formulas, so a swapped grid or a swapped x and y shows up.
// The caller owns the returned level, which has no creatures, items or neighbours yet.
Level* patterned_level(int width, int height, int seed) {
    Level* level = new Level();
    level->resize(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Terrain has to stay below TERRAIN_COUNT, or the loader would refuse the file as
            // damaged.
            level->terrain.at(x, y) = (x * 7 + y * 3 + seed) % TERRAIN_COUNT;
            level->tile_flags.at(x, y) = (x + y + seed) % 16;
            // Moisture has no such bound here and goes below zero: x 0, y 1 and seed 1 give -37 -
            // 100 = -137.
            level->moisture.at(x, y) = (x - y) * 37 - 100 * seed;
        }
    }
    return level;
}

// Hands the new creature to the level, so the returned pointer is only for further setup and must
// not be deleted. Creatures added later stand earlier in the level's list, which decides the order
// of the records in the file.
Creature* place_creature(Level* level, int type, int x, int y, int seed) {
    Creature* c = creature_new(type);
    give_distinct_fields(c, seed);
    c->x = x;
    c->y = y;
    level->add_creature(c);
    return c;
}

// Returns an item that belongs to nobody until it is passed to creature_add_item or to the level's
// add_item.
Item* make_item(int type, int x, int y, int count, int timer, bool placed) {
    Item* item = item_new(type);
    item->x = x;
    item->y = y;
    item->count = count;
    item->timer = timer;
    item->placed = placed;
    return item;
}

// Follows the next pointers from the head, so index 0 is the member added last. An empty list
// gives an empty vector, and the pointers stay owned by the list.
template <typename T>
std::vector<const T*> as_vector(const T* head) {
    std::vector<const T*> out;
    for (const T* p = head; p; p = p->next) out.push_back(p);
    return out;
}

// Copies the cells row by row, so cell (x, y) lands at index y * width + x. A grid without rows
// gives an empty vector.
std::vector<int32_t> grid_cells(const IntGrid& grid) {
    return std::vector<int32_t>(grid.data(), grid.data() + grid.width() * grid.height());
}

// The same bytes the saver must produce, encoded here from the level's fields.
void encode_level(ByteWriter& w, const Level* level) {
    // The grids carry no size of their own in the file. Width and height come first because they
    // alone tell a reader how many cells follow.
    w.i32(level->width);
    w.i32(level->height);
    for (const IntGrid* grid : {&level->terrain, &level->tile_flags, &level->moisture}) {
        for (int y = 0; y < level->height; ++y) {
            for (int x = 0; x < level->width; ++x) w.i32(grid->get(x, y));
        }
    }
    w.text(level->intro_text.text());
    w.i32(static_cast<int32_t>(level->piece_count));
    w.i32(level->piece_total);
    for (bool had : level->had_creature) w.byte(had ? 1 : 0);
    // A byte of 1 announces each record and a byte of 0 ends the list, so no counts are stored.
    // The carried items sit inside their creature's record, with an end byte of their own even
    // when there are none.
    for (const Creature* c : as_vector(level->creatures)) {
        w.byte(1);
        for (int32_t word : record_words(c)) w.i32(word);
        for (const Item* item : as_vector(c->items)) {
            w.byte(1);
            std::vector<int32_t> words = item_words(item);
            for (int i = 0; i < 5; ++i) w.i32(words[i]);
            w.byte(words[5]);
        }
        w.byte(0);
    }
    w.byte(0);
    for (const Item* item : as_vector(level->items)) {
        w.byte(1);
        std::vector<int32_t> words = item_words(item);
        for (int i = 0; i < 5; ++i) w.i32(words[i]);
        w.byte(words[5]);
    }
    w.byte(0);
}

// Both level pointers are deleted in TearDown, so a test that deletes one midway has to give it a
// new value or null before it can end.
class SaveGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        msg_set_panel(&panel);
        panel.clear();
        // Done after the clear, so the tests that look for a missing greeting start with the
        // cursor in column 0.
        msg_print("");
        g_saved_word_a = 0;
        g_saved_word_b = 35;
        g_father = nullptr;
    }
    void TearDown() override {
        // Deleting the levels frees their creatures too, which is why the father pointer is
        // cleared right after.
        delete level;
        delete loaded;
        g_father = nullptr;
        // The panel is a member of the fixture and dies with it, so the message code must be
        // pointed back at the global one.
        msg_set_panel(&g_msg_panel);
    }

    // A small level holding every kind of record: creatures, carried and loose items, an intro.
    void build_small_level() {
        // The order of adding matters here: the father goes in after the first creature, so his
        // record comes first. The offsets used by the damage tests are worked out from this very
        // level, so any change to it must be carried over to them.
        level = patterned_level(3, 2, 1);
        level->intro_text = "Rain again.";
        level->piece_count = 4;
        level->piece_total = 9;
        Creature* treo = place_creature(level, CREATURE_TREO, 2, 1, 3);
        creature_add_item(treo, make_item(ITEM_SMALL_ROCK, 2, 1, 2, -1, true));
        place_creature(level, CREATURE_YOU, 0, 0, 4);
        level->add_item(make_item(ITEM_BOULDER, 1, 1, 1, -1, false));
    }

    // Returns a level the caller owns, or null if loading failed, so callers check for null first.
    // The flag starts as true to prove that a successful load sets it to false and does not merely
    // leave it alone.
    Level* save_and_load(Level* first) {
        EXPECT_TRUE(save_game_to(first, save_path.c_str()));
        bool damaged = true;
        Level* result = load_game_from(save_path.c_str(), &damaged);
        EXPECT_FALSE(damaged);
        return result;
    }

    TextPanel panel{200, 6};
    TempFolder folder;
    // Must stay below the folder member: members are initialised in the order of declaration, and
    // the path is built from the folder.
    std::string save_path = folder.file(SAVE_FILE_NAME);
    Level* level = nullptr;
    Level* loaded = nullptr;
};

TEST_F(SaveGameTest, FamilyOnA25By25MapIsWrittenByteForByte) {
    level = patterned_level(25, 25, 0);
    // Four different bytes in one word reveal a wrong byte order, which a small number such as 4
    // could show only by its place.
    level->piece_count = 0x01020304;
    level->piece_total = -7;
    place_creature(level, CREATURE_TREO, 24, 24, 4);
    place_creature(level, CREATURE_DEUCE, 0, 24, 3);
    place_creature(level, CREATURE_PRIMUS, 24, 0, 2);
    place_creature(level, CREATURE_YOU, 12, 12, 1);
    level->had_creature[CREATURE_PROGRAM_ERROR] = true;
    g_saved_word_a = 0x0a0b0c0d;
    g_saved_word_b = 35;

    ASSERT_TRUE(save_game_to(level, save_path.c_str()));
    Bytes file = read_bytes(save_path);
    // 9 bytes of header and first level flag, 8 of size, 3 * 625 * 4 = 7500 of grids, 4 of empty
    // intro, 8 of piece counts and 5 type flags make 7534. Four creatures of 1 + 92 + 1 bytes add
    // 376, and three closing zeros end the creatures, the loose items and the levels: 7913.
    ASSERT_EQ(file.size(), 7913u);

    ByteWriter expected;
    expected.i32(0x0a0b0c0d);
    expected.i32(35);
    expected.byte(1);
    encode_level(expected, level);
    // Stands where another level's flag would be and ends the chain.
    expected.byte(0);
    ASSERT_EQ(expected.bytes.size(), 7913u);
    EXPECT_EQ(file, expected.bytes);
    // The father was added last, so his record comes first, right after the empty intro.
    size_t creatures_at = 9 + 8 + 3 * 625 * 4 + 4 + 8 + 5;
    // Stepping back over 5 type flags, 8 bytes of piece counts and the 4 bytes of the length
    // itself gives 17, the start of the intro block. Its length is 0, with no closing zero stored.
    EXPECT_EQ(get_i32(file, creatures_at - 17), 0);
    EXPECT_EQ(file[creatures_at], 1);
    EXPECT_EQ(get_i32(file, creatures_at + 1), CREATURE_YOU);
    EXPECT_EQ(get_i32(file, creatures_at + 5), 12);
}

// What the map reader builds from a frame without rows is played, so it must be saved and resumed.
TEST_F(SaveGameTest, LevelOfAFrameWithoutRowsComesBack) {
    const std::string map_path = folder.file("flat.map");
    write_bytes(map_path, Bytes{'+', '-', '-', '-', '+', '\n', '+', '-', '-', '-', '+', '\n'});
    level = new Level();
    level->load_map_file(map_path.c_str());
    ASSERT_EQ(level->width, 3);
    // A height of zero is a legal level and its grids take no bytes in the file, whereas a width
    // of zero is refused as damage.
    ASSERT_EQ(level->height, 0);
    Creature* father = creature_new(CREATURE_YOU);
    level->add_creature(father);
    const std::vector<int32_t> words = record_words(father);

    loaded = save_and_load(level);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->width, 3);
    EXPECT_EQ(loaded->height, 0);
    ASSERT_NE(g_father, nullptr);
    EXPECT_EQ(g_father->level, loaded);
    EXPECT_EQ(record_words(g_father), words);
    // Saved again after the resume: the same bytes.
    const Bytes first = read_bytes(save_path);
    // The bytes can match after a single round trip only because the level holds one creature: a
    // list of one is its own reverse.
    ASSERT_TRUE(save_game_to(loaded, save_path.c_str()));
    EXPECT_EQ(read_bytes(save_path), first);
}

TEST_F(SaveGameTest, IntroIsATextBlockWithItsClosingZero) {
    struct IntroCase {
        const char* intro;
        Bytes block;
    };
    // The stored length counts the closing zero, so "Hi" has length 3. An empty text is the
    // exception, with length 0 and no bytes after it.
    const IntroCase cases[] = {
        {"", {0, 0, 0, 0}},
        {"Hi", {3, 0, 0, 0, 'H', 'i', 0}},
    };
    for (const IntroCase& c : cases) {
        SCOPED_TRACE(c.intro);
        delete level;
        level = patterned_level(1, 1, 0);
        level->intro_text = c.intro;
        ASSERT_TRUE(save_game_to(level, save_path.c_str()));
        Bytes file = read_bytes(save_path);
        // Header and level flag take 9 bytes, the size 8, and three grids of one cell 12, so the
        // intro begins at offset 29.
        size_t intro_at = 9 + 8 + 3 * 4;
        ASSERT_GE(file.size(), intro_at + c.block.size());
        EXPECT_EQ(Bytes(file.begin() + intro_at, file.begin() + intro_at + c.block.size()), c.block);

        delete loaded;
        // The damage flag is optional: a caller that passes null learns only whether a game came
        // back.
        loaded = load_game_from(save_path.c_str(), nullptr);
        ASSERT_NE(loaded, nullptr);
        EXPECT_STREQ(loaded->intro_text.text(), c.intro);
    }
}

TEST_F(SaveGameTest, TextBlockLongerThanItsTextReadsUpToTheFirstZero) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    const unsigned char block[] = {6, 0, 0, 0, 'a', 'b', 0, 'x', 'y', 'z', '!'};
    std::fwrite(block, 1, sizeof block, stream);
    std::rewind(stream);
    TextBuffer text = "old";
    EXPECT_TRUE(text_load(stream, text));
    EXPECT_STREQ(text.text(), "ab");
    // The length covers six bytes, from 'a' to 'z'. Reading '!' next proves that the whole block
    // was consumed although the text ended after two characters, so the fields behind it stay
    // aligned.
    EXPECT_EQ(std::fgetc(stream), '!');
    std::fclose(stream);
}

TEST_F(SaveGameTest, EveryFieldComesBackAndListsComeBackReversed) {
    level = patterned_level(6, 4, 2);
    level->intro_text = "A wet spring.";
    level->piece_count = 17;
    level->piece_total = 18;
    Creature* primus = place_creature(level, CREATURE_PRIMUS, 1, 1, 7);
    place_creature(level, CREATURE_YOU, 2, 3, 8);
    place_creature(level, CREATURE_DEUCE, -1, -1, 9);  // not yet placed
    creature_add_item(primus, make_item(ITEM_LARGE_ROCK, 1, 1, 1, -1, false));
    level->add_item(make_item(ITEM_SMALL_ROCK, 5, 3, 4, 12, true));
    level->add_item(make_item(ITEM_BOULDER, 0, 0, 1, -1, false));
    // No creature of this type is on the level, so the flag can come back only from the file and
    // not from placing creatures during the load.
    level->had_creature[CREATURE_TREO] = true;
    g_saved_word_a = 123;
    g_saved_word_b = 456;

    loaded = save_and_load(level);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(g_saved_word_a, 123);
    EXPECT_EQ(g_saved_word_b, 456);
    EXPECT_EQ(loaded->next_level, nullptr);
    EXPECT_EQ(loaded->width, 6);
    EXPECT_EQ(loaded->height, 4);
    EXPECT_EQ(grid_cells(loaded->terrain), grid_cells(level->terrain));
    EXPECT_EQ(grid_cells(loaded->tile_flags), grid_cells(level->tile_flags));
    EXPECT_EQ(grid_cells(loaded->moisture), grid_cells(level->moisture));
    EXPECT_STREQ(loaded->intro_text.text(), "A wet spring.");
    EXPECT_EQ(loaded->piece_count, 17u);
    EXPECT_EQ(loaded->piece_total, 18);
    for (int t = 0; t < CREATURE_TYPE_COUNT; ++t) EXPECT_EQ(loaded->had_creature[t], level->had_creature[t]) << t;
    // The file has no place for the map's name or text, so a resumed level has neither.
    EXPECT_FALSE(loaded->map_name.non_empty());
    EXPECT_FALSE(loaded->map_text.non_empty());

    std::vector<const Creature*> before = as_vector(level->creatures);
    std::vector<const Creature*> after = as_vector(loaded->creatures);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        // With three creatures, index 0 after the load is matched with index 2 before it, which is
        // the one added first.
        const Creature* was = before[before.size() - 1 - i];
        EXPECT_EQ(record_words(after[i]), record_words(was)) << i;
        EXPECT_EQ(after[i]->level, loaded);
        ASSERT_EQ(as_vector(after[i]->items).size(), as_vector(was->items).size());
        // The carried items are compared in the same order because no creature here carries more
        // than one. Longer carried lists are reversed like the others.
        for (size_t k = 0; k < as_vector(was->items).size(); ++k) {
            EXPECT_EQ(item_words(as_vector(after[i]->items)[k]), item_words(as_vector(was->items)[k]));
        }
    }
    std::vector<const Item*> items_before = as_vector(level->items);
    std::vector<const Item*> items_after = as_vector(loaded->items);
    ASSERT_EQ(items_after.size(), 2u);
    EXPECT_EQ(item_words(items_after[0]), item_words(items_before[1]));
    EXPECT_EQ(item_words(items_after[1]), item_words(items_before[0]));
}

TEST_F(SaveGameTest, LoadingMarksTheTilesAndTypesOfWhatItPlaces) {
    level = patterned_level(2, 2, 0);
    place_creature(level, CREATURE_DEUCE, 1, 0, 1);
    place_creature(level, CREATURE_YOU, 5, 5, 2);  // off the map: no tile to mark
    level->add_item(make_item(ITEM_BOULDER, 0, 1, 1, -1, false));
    // Placing comes first and wiping second, so the saved file holds no marks and any found later
    // must have been made by the load.
    level->tile_flags.fill(0);
    for (bool& had : level->had_creature) had = false;

    loaded = save_and_load(level);
    ASSERT_NE(loaded, nullptr);
    // Index 1 is tile (1, 0) with the creature, and index 2 is tile (0, 1) with the boulder.
    EXPECT_EQ(grid_cells(loaded->tile_flags), (std::vector<int32_t>{0, TILE_MAY_HAVE_CREATURE, TILE_MAY_HAVE_ITEM, 0}));
    EXPECT_TRUE(loaded->had_creature[CREATURE_DEUCE]);
    // The type is marked even though this creature stands off the map and has no tile.
    EXPECT_TRUE(loaded->had_creature[CREATURE_YOU]);
    EXPECT_FALSE(loaded->had_creature[CREATURE_PRIMUS]);
}

TEST_F(SaveGameTest, SecondSaveAfterAResumeRestoresTheFirstOrder) {
    build_small_level();
    // The level now has three creatures and two loose items. A list needs at least two members for
    // its reversal to show, which the inequality after the first resume depends on.
    place_creature(level, CREATURE_PRIMUS, 1, 0, 5);
    level->add_item(make_item(ITEM_LARGE_ROCK, 0, 1, 1, -1, true));
    ASSERT_TRUE(save_game_to(level, save_path.c_str()));
    Bytes first_save = read_bytes(save_path);

    loaded = load_game_from(save_path.c_str(), nullptr);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(save_game_to(loaded, save_path.c_str()));
    EXPECT_NE(read_bytes(save_path), first_save);

    delete loaded;
    loaded = load_game_from(save_path.c_str(), nullptr);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(save_game_to(loaded, save_path.c_str()));
    // Two reversals cancel out, so the third file equals the first.
    EXPECT_EQ(read_bytes(save_path), first_save);
}

TEST_F(SaveGameTest, TwoUnmergeableCarriedStacksComeBackReversed) {
    level = patterned_level(2, 2, 0);
    Creature* deuce = place_creature(level, CREATURE_DEUCE, 1, 1, 2);
    creature_add_item(deuce, make_item(ITEM_SMALL_ROCK, 1, 1, 3, -1, false));
    // A different type from the first item, so the two stay separate stacks. Its x differs from
    // the carrier's, which shows that a carried item keeps its own stored position.
    creature_add_item(deuce, make_item(ITEM_LARGE_ROCK, 0, 1, 1, -1, true));
    ASSERT_EQ(as_vector(deuce->items).size(), 2u);
    ASSERT_EQ(deuce->items->type, ITEM_LARGE_ROCK);

    loaded = save_and_load(level);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->creatures, nullptr);
    std::vector<const Item*> carried = as_vector(loaded->creatures->items);
    ASSERT_EQ(carried.size(), 2u);
    EXPECT_EQ(item_words(carried[0]), (std::vector<int32_t>{ITEM_SMALL_ROCK, 1, 1, 3, -1, 0}));
    EXPECT_EQ(item_words(carried[1]), (std::vector<int32_t>{ITEM_LARGE_ROCK, 0, 1, 1, -1, 1}));
}

TEST_F(SaveGameTest, LevelChainComesBackLinkedAndTheFatherIsTheFirstOneFound) {
    struct FatherCase {
        const char* name;
        bool father_on_first;
        bool father_on_second;
        int expected_level;  // index in the chain, -1 = none
    };
    const FatherCase cases[] = {
        {"only the second level has him", false, true, 1},
        {"both levels have one", true, true, 0},
        {"no level has him", false, false, -1},
    };
    for (const FatherCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Deleting the head takes the second level of the chain with it, so that one is never
        // deleted by itself.
        delete level;
        delete loaded;
        loaded = nullptr;
        level = patterned_level(2, 2, 0);
        Level* second = patterned_level(3, 1, 1);
        // Both directions are linked by hand here, while the loader has to restore prev_level by
        // itself, since the file stores the levels only one after another.
        level->next_level = second;
        second->prev_level = level;
        place_creature(level, CREATURE_PRIMUS, 0, 0, 1);
        if (c.father_on_first) place_creature(level, CREATURE_YOU, 1, 1, 2);
        place_creature(second, CREATURE_DEUCE, 0, 0, 3);
        if (c.father_on_second) place_creature(second, CREATURE_YOU, 2, 0, 4);

        loaded = save_and_load(level);
        ASSERT_NE(loaded, nullptr);
        Level* loaded_second = loaded->next_level;
        ASSERT_NE(loaded_second, nullptr);
        EXPECT_EQ(loaded_second->prev_level, loaded);
        EXPECT_EQ(loaded_second->next_level, nullptr);
        EXPECT_EQ(loaded_second->width, 3);
        Level* expected[] = {loaded, loaded_second};
        // A null father is a valid outcome: the levels still load and the file is not called
        // damaged.
        if (c.expected_level < 0) {
            EXPECT_EQ(g_father, nullptr);
        } else {
            ASSERT_NE(g_father, nullptr);
            EXPECT_EQ(g_father->type, CREATURE_YOU);
            EXPECT_EQ(g_father->level, expected[c.expected_level]);
        }
    }
}

TEST_F(SaveGameTest, LevelsBeforeTheFirstAreNotWritten) {
    Level* earlier = patterned_level(4, 4, 0);
    // The two widths, 4 and 2, tell which level came back first.
    level = patterned_level(2, 2, 1);
    earlier->next_level = level;
    level->prev_level = earlier;
    loaded = save_and_load(level);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->prev_level, nullptr);
    EXPECT_EQ(loaded->width, 2);
    // Hands TearDown the older end of the chain.
    level = earlier;  // destroying the chain from either end frees both
}

TEST_F(SaveGameTest, ResumeGreetsThePlayerAndShowsThePrompt) {
    const char db[] = "welcomeback::You\n    Welcome back, father.\n";
    // The size leaves out the array's closing zero, so the stream ends with the last newline. The
    // mode is read only, so the cast does not lead to a write into the constant.
    std::FILE* text = fmemopen(const_cast<char*>(db), sizeof db - 1, "r");
    ASSERT_NE(text, nullptr);
    text_load_stream(text);
    std::fclose(text);
    build_small_level();
    loaded = save_and_load(level);
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(panel.line(0), "Welcome back, father.  ");
    EXPECT_EQ(std::string(panel.line(1)).substr(0, 2), "> ");
}

TEST_F(SaveGameTest, MissingFileIsNotDamaged) {
    // Starts as true, so the loader has to clear it. Callers need the flag to tell "no save yet"
    // from "a save that cannot be read", as both return null.
    bool damaged = true;
    EXPECT_EQ(load_game_from(folder.file("none.sav").c_str(), &damaged), nullptr);
    EXPECT_FALSE(damaged);
    EXPECT_EQ(panel.cursor_col(), 0);  // no greeting
}

TEST_F(SaveGameTest, FileWithoutLevelsReadsAsNoGame) {
    // Two words and then a 0 where the first level flag would stand: a complete file of nine bytes
    // with nothing to resume.
    write_bytes(save_path, {1, 0, 0, 0, 35, 0, 0, 0, 0});
    bool damaged = true;
    EXPECT_EQ(load_game_from(save_path.c_str(), &damaged), nullptr);
    EXPECT_FALSE(damaged);
}

// Offsets inside the file of build_small_level: 3 x 2 tiles, intro "Rain again.".
constexpr size_t WIDTH_AT = 9;
constexpr size_t HEIGHT_AT = 13;
constexpr size_t TERRAIN_AT = 17;
// Three grids of six four-byte cells take 72 bytes, which puts the intro at 17 + 72 = 89.
constexpr size_t INTRO_AT = TERRAIN_AT + 3 * 6 * 4;
// The 4 is the length word and the 12 is the eleven characters of the intro with their closing
// zero, giving 105.
constexpr size_t PIECES_AT = INTRO_AT + 4 + 12;
// Past 8 bytes of piece counts, 5 type flags and the record's own flag: 119. This and the later
// record offsets point at the type word, not at the flag before it.
constexpr size_t FIRST_CREATURE_AT = PIECES_AT + 8 + 5 + 1;  // the father, added last
// Index in the creature record counted from zero, to be multiplied by four for a byte offset.
constexpr size_t ACTIVITY_WORD = 8;
// The two single bytes are the end of the father's empty item list and the flag of the next
// creature, so the offset is 119 + 92 + 2 = 213.
constexpr size_t SECOND_CREATURE_AT = FIRST_CREATURE_AT + 23 * 4 + 1 + 1;
constexpr size_t CARRIED_ITEM_AT = SECOND_CREATURE_AT + 23 * 4 + 1;
// After the 21 bytes of the carried item come the end of the carried list, the end of the creature
// list and the flag of the loose item: 306 + 24 = 330.
constexpr size_t LOOSE_ITEM_AT = CARRIED_ITEM_AT + 21 + 1 + 1 + 1;

TEST_F(SaveGameTest, DamagedFilesAreRefusedAndKept) {
    build_small_level();
    ASSERT_TRUE(save_game_to(level, save_path.c_str()));
    const Bytes good = read_bytes(save_path);
    // Behind the loose item follow the end of the item list and the end of the levels, for 353
    // bytes. These checks come first because a wrong offset would make the cases below patch some
    // other field.
    ASSERT_EQ(good.size(), LOOSE_ITEM_AT + 21 + 1 + 1);
    ASSERT_EQ(get_i32(good, FIRST_CREATURE_AT), CREATURE_YOU);
    ASSERT_EQ(get_i32(good, SECOND_CREATURE_AT), CREATURE_TREO);
    ASSERT_EQ(get_i32(good, CARRIED_ITEM_AT), ITEM_SMALL_ROCK);
    ASSERT_EQ(get_i32(good, LOOSE_ITEM_AT), ITEM_BOULDER);

    struct DamageCase {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    // Where a table has a limit, most cases use the count itself, the first value outside it. The
    // missing final flag and the extra byte together demand that the file ends exactly after its
    // last flag.
    const DamageCase cases[] = {
        {"empty file", [](Bytes& b) { b.clear(); }},
        {"cut inside the reserved words", [](Bytes& b) { b.resize(6); }},
        {"cut before the first level flag", [](Bytes& b) { b.resize(8); }},
        {"cut inside the terrain", [](Bytes& b) { b.resize(TERRAIN_AT + 10); }},
        {"cut inside the intro", [](Bytes& b) { b.resize(INTRO_AT + 7); }},
        {"cut inside a creature", [](Bytes& b) { b.resize(FIRST_CREATURE_AT + 30); }},
        {"cut inside a carried item", [](Bytes& b) { b.resize(CARRIED_ITEM_AT + 5); }},
        {"final flag missing", [](Bytes& b) { b.pop_back(); }},
        {"zero width", [](Bytes& b) { put_i32(b, WIDTH_AT, 0); }},
        {"negative height", [](Bytes& b) { put_i32(b, HEIGHT_AT, -2); }},
        {"size overflowing a word",
         [](Bytes& b) {
             // The product is 4295032832, which wraps to 65536 in 32 bits, so a size check done in
             // one word would take this for a much smaller level.
             put_i32(b, WIDTH_AT, 65536);
             put_i32(b, HEIGHT_AT, 65537);
         }},
        {"grids larger than the file",
         [](Bytes& b) {
             // Nine million cells fit a word without trouble, but would need 108000000 bytes of
             // grids, so the size must be checked against the file's length too.
             put_i32(b, WIDTH_AT, 3000);
             put_i32(b, HEIGHT_AT, 3000);
         }},
        {"terrain beyond the table", [](Bytes& b) { put_i32(b, TERRAIN_AT + 8, TERRAIN_COUNT); }},
        {"negative terrain", [](Bytes& b) { put_i32(b, TERRAIN_AT, -1); }},
        {"intro longer than the file", [](Bytes& b) { put_i32(b, INTRO_AT, 0x7fffffff); }},
        {"negative intro length", [](Bytes& b) { put_i32(b, INTRO_AT, -5); }},
        {"creature type beyond the table", [](Bytes& b) { put_i32(b, FIRST_CREATURE_AT, CREATURE_COUNT); }},
        {"negative creature type", [](Bytes& b) { put_i32(b, SECOND_CREATURE_AT, -1); }},
        {"activity beyond the table",
         [](Bytes& b) { put_i32(b, FIRST_CREATURE_AT + 4 * ACTIVITY_WORD, ACTIVITY_COUNT); }},
        {"carried item type beyond the table", [](Bytes& b) { put_i32(b, CARRIED_ITEM_AT, ITEM_COUNT); }},
        {"loose item type beyond the table", [](Bytes& b) { put_i32(b, LOOSE_ITEM_AT, 99); }},
        {"byte after the last flag", [](Bytes& b) { b.push_back(0); }},
        {"a second file appended", [&good](Bytes& b) { b.insert(b.end(), good.begin(), good.end()); }},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages a fresh copy, so the damage does not add up.
        Bytes bytes = good;
        c.damage(bytes);
        write_bytes(save_path, bytes);
        bool damaged = false;
        Creature stale;
        g_father = &stale;  // must be cleared, never left pointing at a freed creature
        EXPECT_EQ(load_game_from(save_path.c_str(), &damaged), nullptr);
        EXPECT_TRUE(damaged);
        EXPECT_EQ(g_father, nullptr);
        // Loading must not repair, shorten or remove a file it refuses.
        EXPECT_EQ(read_bytes(save_path), bytes);
    }
    EXPECT_EQ(panel.cursor_col(), 0);  // never greeted
}

TEST_F(SaveGameTest, EveryCutOrPatchedByteGivesAGameOrADamagedVerdict) {
    build_small_level();
    ASSERT_TRUE(save_game_to(level, save_path.c_str()));
    const Bytes good = read_bytes(save_path);
    // The lengths stop one short of the whole file, so each cut lacks at least its last byte and
    // none of them may pass as a game.
    for (size_t length = 0; length < good.size(); ++length) {
        write_bytes(save_path, Bytes(good.begin(), good.begin() + length));
        bool damaged = false;
        EXPECT_EQ(load_game_from(save_path.c_str(), &damaged), nullptr) << length;
        EXPECT_TRUE(damaged) << length;
    }
    for (size_t at = 0; at < good.size(); ++at) {
        for (unsigned char value : {0x00, 0x7f, 0xff}) {
            Bytes bytes = good;
            bytes[at] = value;
            write_bytes(save_path, bytes);
            bool damaged = false;
            Level* result = load_game_from(save_path.c_str(), &damaged);
            // Exactly one of the two must hold: a game or the damaged verdict. Patching the level
            // flag at offset 8 to 0, for example, leaves data behind what looks like the end, so
            // it may not be reported as a file without levels.
            EXPECT_NE(result != nullptr, damaged) << "byte " << at << " set to " << int{value};
            delete result;
        }
    }
}

TEST_F(SaveGameTest, SomethingOtherThanAFileInThePlaceOfTheSaveIsDamaged) {
    ASSERT_EQ(mkdir(save_path.c_str(), 0755), 0);
    bool damaged = false;
    EXPECT_EQ(load_game_from(save_path.c_str(), &damaged), nullptr);
    EXPECT_TRUE(damaged);

    // Opening a pipe for reading normally waits for a writer, so a loader that opened it in the
    // ordinary way would hang this test.
    std::string fifo = folder.file("pipe.sav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    damaged = false;
    EXPECT_EQ(load_game_from(fifo.c_str(), &damaged), nullptr);  // returns at once, no writer needed
    EXPECT_TRUE(damaged);
}

// Adds a good save on disk and a changed level in memory to the base fixture, so a test can tell
// the old file from anything a new save writes.
class FailedSaveTest : public SaveGameTest {
protected:
    void SetUp() override {
        // The base has to run first, because it sets up the panel and globals that the later steps
        // use.
        SaveGameTest::SetUp();
        build_small_level();
        ASSERT_TRUE(save_game_to(level, save_path.c_str()));
        old_save = read_bytes(save_path);
        level->intro_text = "A different intro, so a new file would differ.";
    }
    void expect_old_save_untouched() {
        EXPECT_EQ(read_bytes(save_path), old_save);
        // The save must be the only entry, which also rules out a temporary file left by the
        // failed attempt.
        EXPECT_EQ(folder.entries(), std::vector<std::string>{SAVE_FILE_NAME});
    }
    Bytes old_save;
};

TEST_F(FailedSaveTest, SuccessfulSaveReplacesTheFileAndLeavesNoTemporary) {
    ASSERT_TRUE(save_game_to(level, save_path.c_str()));
    EXPECT_NE(read_bytes(save_path), old_save);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{SAVE_FILE_NAME});
}

TEST_F(FailedSaveTest, FullDiskKeepsTheOldSave) {
    // The intro alone is longer than the limit of 1000 bytes set below, so the write has to fail
    // partway.
    level->intro_text = std::string(4000, 'x').c_str();
    rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit small = old_limit;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without special rights.
    small.rlim_cur = 1000;
    // Going over the limit raises this signal, which ends the process by default. Once it is
    // ignored, the write fails with EFBIG and the saver gets to handle it.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    errno = 0;
    bool saved = save_game_to(level, save_path.c_str());
    // Read at once, because the calls that restore the limit and the handler may change errno.
    // Both are restored before the checks, since they apply to the whole test process.
    int error = errno;
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(error, EFBIG);  // the reason survives the clean-up
    expect_old_save_untouched();
}

TEST_F(FailedSaveTest, LevelThatCannotBeWrittenWholeKeepsTheOldSave) {
    // The level is 3 by 2, so five of the cells the file needs are absent, and the saver must give
    // up without replacing the old file.
    level->moisture = IntGrid(1, 1);  // disagrees with the level's size
    EXPECT_FALSE(save_game_to(level, save_path.c_str()));
    expect_old_save_untouched();
}

bool quit_signals_blocked() {
    sigset_t mask;
    // With a null set the first argument is ignored and the call only reads the current mask.
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, SIGINT) || sigismember(&mask, SIGTERM) || sigismember(&mask, SIGHUP);
}

// Signals are held only while the file is written; a save that fails must not leave Ctrl-C dead.
TEST_F(FailedSaveTest, QuitSignalsAreReleasedAfterEverySave) {
    // Makes sure the mask is open before the first save, so a signal found blocked later was left
    // so by the saver.
    ASSERT_FALSE(quit_signals_blocked());
    EXPECT_TRUE(save_game_to(level, save_path.c_str()));
    EXPECT_FALSE(quit_signals_blocked());
    // The folder does not exist, so this save fails early, on a different path from the successful
    // one above, and that path must release the signals as well.
    EXPECT_FALSE(save_game_to(level, folder.file("gone/brookvigil.sav").c_str()));
    EXPECT_FALSE(quit_signals_blocked());
}

TEST_F(FailedSaveTest, MissingFolderFails) {
    errno = 0;
    EXPECT_FALSE(save_game_to(level, folder.file("gone/brookvigil.sav").c_str()));
    // The saver does not create the missing folder, and it leaves the system's reason in errno for
    // its caller.
    EXPECT_EQ(errno, ENOENT);
    expect_old_save_untouched();
}

}  // namespace
