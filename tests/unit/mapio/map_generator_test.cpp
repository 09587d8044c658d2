/*
 * Builds random maps from tiny piece dictionaries and checks what must hold whatever the dice say:
 * where pieces may go, how many rivers, fires and rocks appear, and where the family stands. Most
 * of the work goes through generate(), which loads the dictionary text, seeds the random numbers
 * and builds a level, so that a map follows from its arguments alone. A build also sets the global
 * g_father and leaves '#' marks in the message panel, and both outlast the call. The last test
 * reads the dictionary from a file in a game home instead.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "base/random.h"
#include "game_home.h"
#include "mapgen_helpers.h"
#include "mapio/map_size.h"
#include "test_support.h"

namespace {

// A piece with open grass on every side and a tree in its centre; with no
// border piece, only the cells off the border of the piece grid can take it.
const char* const INNER_ONLY =
    " : grass\n&: forest\n"
    "+-----+\n|     |\n|     |\n|  &  |\n|     |\n|     |\n+-----+\n";

// The same plus a border piece and a corner piece whose outer corners are grass.
const char* const MEADOW =
    " : grass\n&: forest\n^: icy mountain\n"
    "+-----+\n|     |\n|     |\n|  &  |\n|     |\n|     |\n+-----+\n"
    "+-----+\n| ^^^ |\n|     |\n|  &  |\n|     |\n|     |\n+-----+\n"
    "+-----+\n| ^^^ |\n|^    |\n|^ &  |\n|^    |\n|     |\n+-----+\n";

// A piece of one ground throughout looks the same in every orientation, so a test knows the ground
// under each stamped cell without knowing how the piece was turned.
std::string single_terrain_piece(const char* name) {
    return std::string("x: ") + name + "\n+-----+\n|xxxxx|\n|xxxxx|\n|xxxxx|\n|xxxxx|\n|xxxxx|\n+-----+\n";
}

class GeneratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        start_scripted_screen();
        // progress_marks() reads the whole panel, so it has to start empty.
        reset_messages();
    }

    // Seeding comes directly before the build, so loading the dictionary cannot shift the random
    // numbers. The dictionary is gone on return, while the level lives on with the caller.
    LevelPtr generate(const std::string& dict_text, int size, int rivers, int fires, uint32_t seed = 1) {
        PieceDict dict;
        load_dict_text(dict, dict_text);
        rand_seed(seed);
        LevelPtr level(new Level());
        level->generate_random_with(dict, size, rivers, fires);
        return level;
    }

    // Adds up the counts rather than the list entries, since one entry can stand for several
    // things.
    static int count_items(const Level& level) {
        int n = 0;
        for (const Item* i = level.items; i; i = i->next) n += i->count;
        return n;
    }

    // The build leaves one '#' for each spread point: the rivers, the fires and one for the
    // father. Any other '#' in the panel would be counted too.
    static int progress_marks() {
        std::string text = message_panel_text();
        return static_cast<int>(std::count(text.begin(), text.end(), '#'));
    }

    FatherReset reset_;
};

}  // namespace

TEST_F(GeneratorTest, CellsOnTheBorderTakeOnlyPiecesShowingMountainOutward) {
    LevelPtr level = generate(INNER_ONLY, 0, 0, 0);
    EXPECT_EQ(level->width, 25);
    EXPECT_EQ(level->height, 25);
    // 25 tiles make a grid of 5 by 5 cells, each 5 tiles wide. Without its border that leaves 3 by
    // 3 = 9 cells, and the piece fits all of them.
    EXPECT_EQ(level->piece_total, 9);
    EXPECT_EQ(level->piece_count, 9u);
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 25; ++x) {
            // Cells 1 to 3 cover tiles 5 to 19, and the tree of each lies at offset 2, so at 7, 12
            // and 17. Tiles outside keep the icy mountain the map starts with.
            bool inner = x >= 5 && x < 20 && y >= 5 && y < 20;
            bool centre = inner && x % 5 == 2 && y % 5 == 2;
            int expected = centre ? TERRAIN_FOREST : inner ? TERRAIN_GRASS : TERRAIN_ICY_MOUNTAIN;
            ASSERT_EQ(level->terrain_at(x, y), expected) << x << "," << y;
        }
    }
    // One rock for every two pieces, rounded down: 9 / 2 = 4.
    EXPECT_EQ(count_items(*level), 9 / 2);
}

// Mountain sides close a piece: cells that face nothing else are never tried,
// although the piece itself would fit them.
TEST_F(GeneratorTest, CellsFacingOnlyMountainSidesStayEmpty) {
    LevelPtr level =
        generate(" : grass\n^: mountain\n+-----+\n|^^^^^|\n|^   ^|\n|^   ^|\n|^   ^|\n|^^^^^|\n+-----+\n", 1, 0, 0);
    EXPECT_EQ(level->piece_total, 1);
    // Size 1 is 40 by 35 tiles, or 8 by 7 cells. The lone piece lies in column 4 and row 3, which
    // puts its centre at (22, 17).
    EXPECT_EQ(level->terrain_at(5 * 4 + 2, 5 * 3 + 2), TERRAIN_GRASS);
    // Just the 3 by 3 grass inside that one piece; a second piece would make it 18.
    EXPECT_EQ(count_terrain(*level, TERRAIN_GRASS), 9);
}

TEST_F(GeneratorTest, WithoutRiversOrFiresTheOneSpreadPointIsTheFathers) {
    LevelPtr level = generate(INNER_ONLY, 0, 0, 0);
    EXPECT_EQ(progress_marks(), 1);
    ASSERT_NE(g_father, nullptr);
    Creature* f = g_father;
    EXPECT_EQ(f->level, level.get());
    EXPECT_TRUE(level->is_walkable(f->x, f->y));
    // The children are placed on tiles next to the father, so mountain has to keep its distance
    // from him.
    EXPECT_GE(level->mountain_distance(f->x, f->y), 2);
    EXPECT_EQ(count_terrain(*level, TERRAIN_WATER), 0);
    EXPECT_EQ(count_terrain(*level, TERRAIN_BRUSH_FIRE) + count_terrain(*level, TERRAIN_FOREST_FIRE), 0);

    // With the father's own tile as the first point the children go right and down.
    struct Expected {
        int type, x, y;
    } const order[] = {{CREATURE_TREO, f->x + 1, f->y + 1},
                       {CREATURE_DEUCE, f->x + 1, f->y},
                       {CREATURE_PRIMUS, f->x, f->y + 1},
                       {CREATURE_YOU, f->x, f->y}};
    // The list is walked from its head, so this checks the order as well: Treo first and the
    // father last. The null after the loop shows that there is no fifth creature.
    const Creature* c = level->creatures;
    for (const Expected& e : order) {
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->type, e.type);
        EXPECT_EQ(c->x, e.x);
        EXPECT_EQ(c->y, e.y);
        EXPECT_EQ(c->level, level.get());
        EXPECT_TRUE(level->had_creature[e.type]);
        EXPECT_EQ(level->creature_at(e.x, e.y), c);
        c = c->next;
    }
    EXPECT_EQ(c, nullptr);
}

// A ground, the kind of fire that must start on it, and the kind that must not appear there at
// all.
struct SourceCase {
    const char* terrain;
    int fire;
    int other_fire;
};

class GeneratorSourceTest : public GeneratorTest, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(GeneratorSourceTest, MakesExactlyTheAskedRiversAndFires) {
    const SourceCase& c = GetParam();
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        // The marks of earlier rounds would add up in the panel, giving 12 instead of 6 on the
        // second seed.
        reset_messages();
        LevelPtr level = generate(single_terrain_piece(c.terrain), 1, 2, 3, seed);
        EXPECT_EQ(count_terrain(*level, TERRAIN_WATER), 2) << "seed " << seed;
        EXPECT_EQ(count_terrain(*level, c.fire), 3) << "seed " << seed;
        EXPECT_EQ(count_terrain(*level, c.other_fire), 0) << "seed " << seed;
        // Two rivers, three fires and the father's own point make 6.
        EXPECT_EQ(progress_marks(), 6);
        ASSERT_NE(g_father, nullptr);
        EXPECT_TRUE(level->is_walkable(g_father->x, g_father->y));
        // The level of this round is destroyed at the end of the loop body, so the global must not
        // go on pointing at its father.
        g_father = nullptr;
    }
}

INSTANTIATE_TEST_SUITE_P(FireByGround, GeneratorSourceTest,
                         ::testing::Values(SourceCase{"grass", TERRAIN_BRUSH_FIRE, TERRAIN_FOREST_FIRE},
                                           SourceCase{"forest", TERRAIN_FOREST_FIRE, TERRAIN_BRUSH_FIRE}));

TEST_F(GeneratorTest, ChildrenStandOnTheSideAwayFromTheFirstSource) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        LevelPtr level = generate(single_terrain_piece("grass"), 1, 1, 0, seed);
        int wx = -1, wy = -1;
        // One river was asked for and makes one water tile, so the random pick can only find that
        // one.
        ASSERT_TRUE(level->random_tile_of(TERRAIN_WATER, &wx, &wy, false));
        ASSERT_NE(g_father, nullptr);
        int fx = g_father->x, fy = g_father->y;
        // The children step away from the water on each axis: with the father at x 10 and water at
        // x 15, dx is -1 and Deuce stands at x 9. On an equal column or row the step is +1, which
        // is also why they go right and down when the first point is the father's own tile.
        int dx = fx < wx ? -1 : 1;
        int dy = fy < wy ? -1 : 1;
        EXPECT_EQ(level->find_creature(CREATURE_PRIMUS)->x, fx);
        EXPECT_EQ(level->find_creature(CREATURE_PRIMUS)->y, fy + dy);
        EXPECT_EQ(level->find_creature(CREATURE_DEUCE)->x, fx + dx);
        EXPECT_EQ(level->find_creature(CREATURE_DEUCE)->y, fy);
        EXPECT_EQ(level->find_creature(CREATURE_TREO)->x, fx + dx);
        EXPECT_EQ(level->find_creature(CREATURE_TREO)->y, fy + dy);
        g_father = nullptr;
    }
}

TEST_F(GeneratorTest, OuterRingIsIcyMountainAndRocksAreHalfThePieces) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        LevelPtr level = generate(MEADOW, 1, 0, 0, seed);
        ASSERT_EQ(level->width, 40);
        ASSERT_EQ(level->height, 35);
        for (int x = 0; x < level->width; ++x) {
            ASSERT_EQ(level->terrain_at(x, 0), TERRAIN_ICY_MOUNTAIN);
            ASSERT_EQ(level->terrain_at(x, level->height - 1), TERRAIN_ICY_MOUNTAIN);
        }
        for (int y = 0; y < level->height; ++y) {
            ASSERT_EQ(level->terrain_at(0, y), TERRAIN_ICY_MOUNTAIN);
            ASSERT_EQ(level->terrain_at(level->width - 1, y), TERRAIN_ICY_MOUNTAIN);
        }
        // Every stamped piece left its tree at its centre, whatever its orientation.
        int trees = 0;
        // Offset (2, 2) is the middle of a 5 by 5 cell and stays there however the piece is
        // turned, so looking at the 8 by 7 centres finds each stamped tree.
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 8; ++c) trees += level->terrain_at(5 * c + 2, 5 * r + 2) == TERRAIN_FOREST;
        // Equal numbers mean that no forest lies anywhere but on a cell centre.
        EXPECT_EQ(count_terrain(*level, TERRAIN_FOREST), trees);
        EXPECT_EQ(level->piece_total, trees);
        // A floor of 20 out of 56 cells, so that the checks around it are not met by a nearly
        // empty map.
        EXPECT_GE(trees, 20);
        EXPECT_EQ(count_items(*level), trees / 2);
        g_father = nullptr;
    }
}

TEST_F(GeneratorTest, MapTextReadsBackToTheSameTiles) {
    LevelPtr level = generate(MEADOW, 2, 2, 1, 17);
    // The text kept by the build has to match what writing the finished level gives now.
    EXPECT_STREQ(level->map_text.text(), level->write_map_text().text());
    g_father = nullptr;
    testing::internal::CaptureStderr();
    LevelPtr back = read_map_text(level->map_text.text());
    // Silence shows that every symbol used in the written map also has a legend line.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(back->width, level->width);
    ASSERT_EQ(back->height, level->height);
    for (int y = 0; y < level->height; ++y)
        for (int x = 0; x < level->width; ++x)
            ASSERT_EQ(tile_contents(*back, x, y), tile_contents(*level, x, y, true)) << x << "," << y;
}

// Every cell goes through the dictionary's legend as written: later lines of a
// symbol win for terrain, references expand in turn, unknown symbols are
// reported once per cell and leave the tile as it was.
TEST_F(GeneratorTest, StampingFollowsTheDictionaryLegend) {
    // Here k ends as grass because its second line wins, q takes that grass through its reference
    // and adds a boulder, and z has no line. The pattern is symmetrical, so turning the piece
    // changes nothing.
    const char* dict_text =
        "k: forest\nk: grass\nq: (k), boulder\n"
        "+-----+\n|kkkkk|\n|kqkqk|\n|kkzkk|\n|kqkqk|\n|kkkkk|\n+-----+\n";
    testing::internal::CaptureStderr();
    LevelPtr level = generate(dict_text, 0, 0, 0);
    std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_EQ(level->piece_total, 9);
    std::string expected_errors;
    // Each of the nine pieces has one z at its centre.
    for (int i = 0; i < 9; ++i) expected_errors += "Did not find symbol z\n";
    EXPECT_EQ(errors, expected_errors);
    int boulders = 0;
    for (const Item* i = level->items; i; i = i->next) {
        int px = i->x % 5, py = i->y % 5;
        if (i->type == ITEM_BOULDER && (px == 1 || px == 3) && (py == 1 || py == 3)) ++boulders;
    }
    // Nine pieces with four q cells each make 36. More are allowed, because the rocks that the
    // generator scatters itself can land on the same tiles.
    EXPECT_GE(boulders, 36);
    for (int y = 5; y < 20; ++y) {
        for (int x = 5; x < 20; ++x) {
            // The z cell leaves its tile alone, so the icy mountain from before the stamping still
            // shows at each centre.
            int expected = x % 5 == 2 && y % 5 == 2 ? TERRAIN_ICY_MOUNTAIN : TERRAIN_GRASS;
            ASSERT_EQ(level->terrain_at(x, y), expected) << x << "," << y;
        }
    }
}

// A symbol whose expansion tells something tells it at every cell, however
// often the same symbol is stamped.
TEST_F(GeneratorTest, StampedReferencesTellTheirTroubleAtEveryCell) {
    // The symbol q refers in turn to itself, to a circle through r, and to a z without a line. The
    // k cells are plain grass, so each message comes from a q.
    const struct {
        const char* lines;
        const char* told;
    } cases[] = {
        {"q: (k), (q), boulder\n", "Naive infinite recursion: Try harder!\n"},
        {"q: (r)\nr: (q)\n", "Symbol references go round in a circle: expansion stopped.\n"},
        {"q: (k), (z)\n", "Did not find symbol z\n"},
    };
    for (const auto& c : cases) {
        std::string dict_text =
            std::string("k: grass\n") + c.lines + "+-----+\n|kkkkk|\n|kqkqk|\n|kkkkk|\n|kqkqk|\n|kkkkk|\n+-----+\n";
        testing::internal::CaptureStderr();
        LevelPtr level = generate(dict_text, 0, 0, 0);
        std::string errors = testing::internal::GetCapturedStderr();
        ASSERT_EQ(level->piece_total, 9) << c.lines;
        std::string expected;
        // Nine pieces with four q cells each give 36 tellings. Fewer would mean that the trouble
        // was told only when the symbol was first expanded.
        for (int i = 0; i < 9 * 4; ++i) expected += c.told;
        EXPECT_EQ(errors, expected) << c.lines;
    }
}

TEST_F(GeneratorTest, SameSeedBuildsTheSameMap) {
    LevelPtr first = generate(MEADOW, 1, 1, 2, 5);
    g_father = nullptr;
    LevelPtr second = generate(MEADOW, 1, 1, 2, 5);
    EXPECT_STREQ(first->map_text.text(), second->map_text.text());
}

TEST_F(GeneratorTest, NegativeRiversAndFiresCountAsNone) {
    LevelPtr level = generate(MEADOW, 0, -2, -5);
    // The one mark belongs to the father's point; a negative count must neither add points nor
    // take this one away.
    EXPECT_EQ(progress_marks(), 1);
    EXPECT_EQ(count_terrain(*level, TERRAIN_WATER), 0);
    EXPECT_EQ(count_terrain(*level, TERRAIN_BRUSH_FIRE) + count_terrain(*level, TERRAIN_FOREST_FIRE), 0);
    EXPECT_NE(g_father, nullptr);
}

// The sum of the counts once overflowed, and a count past the tiles of the
// map kept the generator spreading points for ever.
TEST_F(GeneratorTest, CountsPastWhatTheMapHoldsAreClampedToItsInnerTiles) {
    // For the smallest size this is 23 * 23 = 529, the 25 by 25 map without its outer ring.
    const int most = map_size_max_sources(MAP_SIZE_TABLE[0]);
    EXPECT_EQ(most, (MAP_SIZE_TABLE[0].width - 2) * (MAP_SIZE_TABLE[0].height - 2));
    LevelPtr clamped = generate(MEADOW, 0, INT_MAX, 100000000, 7);
    ASSERT_NE(g_father, nullptr);
    g_father = nullptr;
    LevelPtr most_asked = generate(MEADOW, 0, most, most, 7);
    // Equal texts under one seed show that the huge counts were cut to exactly this limit before
    // any random number was drawn for them.
    EXPECT_STREQ(clamped->map_text.text(), most_asked->map_text.text());
    // Two maps without any source would match as well, so some water has to be there.
    EXPECT_GT(count_terrain(*clamped, TERRAIN_WATER), 0);
}

TEST_F(GeneratorTest, EmptyDictionaryGivesAMapOfMountainsOnly) {
    LevelPtr level = generate("", 0, 1, 1);
    EXPECT_EQ(level->piece_total, 0);
    EXPECT_EQ(count_items(*level), 0);
    int icy = count_terrain(*level, TERRAIN_ICY_MOUNTAIN);
    int sources = count_terrain(*level, TERRAIN_WATER) + count_terrain(*level, TERRAIN_BRUSH_FIRE) +
                  count_terrain(*level, TERRAIN_FOREST_FIRE);
    // The river and the fire may or may not find a place on bare mountain, so their tiles are
    // added to the rest. The sum of 625 leaves no room for other terrain.
    EXPECT_EQ(icy + sources, 25 * 25);
}

TEST_F(GeneratorTest, SizeIndexIsKeptInsideTheTable) {
    LevelPtr small = generate(INNER_ONLY, -3, 0, 0);
    EXPECT_EQ(small->width, MAP_SIZE_TABLE[0].width);
    g_father = nullptr;
    LevelPtr huge = generate(INNER_ONLY, 9, 0, 0);
    EXPECT_EQ(huge->width, 300);
    EXPECT_EQ(huge->height, 300);
    // An index past the end takes the largest size: 300 tiles are 60 cells, and 58 by 58 remain
    // without the border.
    EXPECT_EQ(huge->piece_total, 58 * 58);
}

namespace {

// Returns void because gtest's ASSERT macros need that. A failed ASSERT leaves only this function,
// not the test that called it.
void write_text(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

// The dictionary is kept from build to build only while its file reads the same.
TEST_F(GeneratorTest, EachBuildFollowsTheDictionaryFileAsItReadsThen) {
    GameHome home;
    ASSERT_TRUE(home.enter(""));
    const std::string path = home.rooms + "/piecelist.dict";
    // Unlike generate(), this goes through generate_random(), which finds its dictionary in the
    // game home. The father is cleared here because callers often drop the returned level at once.
    auto build = [] {
        LevelPtr level(new Level());
        rand_seed(7);
        level->generate_random(0, 0, 0);
        g_father = nullptr;
        return level;
    };
    write_text(path, single_terrain_piece("field"));
    EXPECT_GT(count_terrain(*build(), TERRAIN_FIELD), 0);
    // The file has not changed since the last build, so a dictionary kept in memory has to serve
    // as well as a fresh one.
    EXPECT_GT(count_terrain(*build(), TERRAIN_FIELD), 0);
    write_text(path, single_terrain_piece("forest"));
    LevelPtr changed = build();
    EXPECT_EQ(count_terrain(*changed, TERRAIN_FIELD), 0);
    EXPECT_GT(count_terrain(*changed, TERRAIN_FOREST), 0);
    std::remove(path.c_str());
    // With the file gone the build has no pieces at all; the forest dictionary of the build before
    // must not be used again.
    EXPECT_EQ(build()->piece_total, 0);
}

}  // namespace
