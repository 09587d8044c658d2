#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "mapgen_helpers.h"
#include "mapio/legend.h"
#include "test_support.h"

namespace {

const char* const STARTING_LEGEND =
    "^: icy mountain\n"
    "V: mountain\n"
    "=: bridge\n"
    "#: wall\n"
    ".: path\n"
    ",: mud\n"
    ":: floor\n"
    ";: snow covered ground\n"
    " : grass\n"
    "&: forest\n"
    "\": field\n"
    "!: forest fire\n"
    "%: brush fire\n"
    "~: water\n"
    "0: ( ), boulder\n"
    "O: (&), boulder\n"
    "*: ( ), large rock\n"
    "}: (&), large rock\n"
    "+: ( ), small rock\n"
    "{: (&), small rock\n";

std::string written(const std::vector<std::string>& rows, const std::vector<std::string>& legend) {
    FatherReset reset;
    LevelPtr level(make_level(rows, legend));
    return level->write_map_text().text();
}

// The legend lines the writer added after its twenty starting entries.
std::vector<std::string> generated_lines(const std::string& text) {
    std::vector<std::string> lines = text_lines(text);
    size_t legend_start = 0;
    while (legend_start < lines.size() && lines[legend_start] != "# Legend:") ++legend_start;
    return std::vector<std::string>(lines.begin() + static_cast<long>(legend_start) + 21, lines.end());
}

}  // namespace

TEST(MapWriterTest, GrassAndForestWithABoulderNeedOnlyTheStartingLegend) {
    std::string text = written({" &0", "&  "}, {" : grass", "&: forest", "0: ( ), boulder"});
    EXPECT_EQ(text, std::string("# Brookvigil Map\n\n+---+\n| &0|\n|&  |\n+---+\n\n# Legend:\n") + STARTING_LEGEND);
}

TEST(MapWriterTest, FatherOnGrassTakesTheFirstGeneratedSymbol) {
    std::string text = written({" @ "}, {" : grass", "@: ( ), You"});
    std::vector<std::string> lines = text_lines(text);
    EXPECT_EQ(lines[3], "| A |");
    EXPECT_EQ(generated_lines(text), std::vector<std::string>({"A: ( ), You"}));
}

struct GeneratedCase {
    const char* row;
    std::vector<std::string> expected;
};

class MapWriterGeneratedTest : public ::testing::TestWithParam<GeneratedCase> {};

// A combined description refers to the plain entry only once the scan has made it.
TEST_P(MapWriterGeneratedTest, DescribesEachNewKeyWhenFirstMet) {
    const GeneratedCase& c = GetParam();
    std::string text =
        written({c.row}, {" : grass", "b: burnt grass", "P: (b), Primus", "m: ( ), boulder, small rock"});
    EXPECT_EQ(text_lines(text)[3], "|AB|");
    EXPECT_EQ(generated_lines(text), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Orders, MapWriterGeneratedTest,
                         ::testing::Values(GeneratedCase{"bP", {"A: burnt grass", "B: (A), Primus"}},
                                           GeneratedCase{"Pb", {"A: burnt grass, Primus", "B: burnt grass"}},
                                           // Keyed by the first item found (the newest) with the count of both.
                                           GeneratedCase{
                                               "Pm", {"A: burnt grass, Primus", "B: ( ), small rock, small rock"}}));

TEST(MapWriterTest, StackOfThreeSmallRocksReadsBackAsThreeRocks) {
    std::string text = written({" 3"}, {" : grass", "3: ( ), small rock, small rock, small rock"});
    EXPECT_EQ(generated_lines(text), std::vector<std::string>({"A: ( ), small rock, small rock, small rock"}));

    FatherReset reset;
    LevelPtr back = read_map_text(text);
    int rocks = 0;
    for (Item* item = back->items; item; item = item->next) {
        EXPECT_EQ(item->type, ITEM_SMALL_ROCK);
        EXPECT_EQ(item->count, 1);
        EXPECT_EQ(item->x, 1);
        EXPECT_EQ(item->y, 0);
        ++rocks;
    }
    EXPECT_EQ(rocks, 3);
}

TEST(MapWriterTest, EveryWriteStartsItsSymbolsAgainAtA) {
    FatherReset reset;
    LevelPtr level(make_level({"b@"}, {" : grass", "b: burnt grass", "@: ( ), You"}));
    std::string first = level->write_map_text().text();
    EXPECT_EQ(level->write_map_text().text(), first);
    EXPECT_EQ(text_lines(first)[3], "|AB|");
}

TEST(MapWriterTest, LegendSymbolForAddsAnEntryOnlyForANewKey) {
    FatherReset reset;
    LevelPtr level(make_level({" b"}, {" : grass", "b: burnt grass"}));
    Legend legend;
    legend_add(legend, ' ', "  grass", TERRAIN_GRASS, 0, 0, 0);
    legend_add(legend, 'A', "forest", TERRAIN_FOREST, 0, 0, 0);
    EXPECT_STREQ(legend.ref(0).description.text(), "grass");
    g_next_free_symbol = 'A';
    EXPECT_EQ(level->legend_symbol_for(0, 0, legend), ' ');
    EXPECT_EQ(legend.size(), 2);
    // 'A' is taken, so the scan moves on to the next character code.
    EXPECT_EQ(level->legend_symbol_for(1, 0, legend), 'B');
    EXPECT_EQ(g_next_free_symbol, 'C');
    ASSERT_EQ(legend.size(), 3);
    EXPECT_STREQ(legend.ref(2).description.text(), "burnt grass");
    EXPECT_EQ(legend_find(legend, TERRAIN_BURNT_GRASS, 0, 0, 0), 2);
    EXPECT_EQ(legend_find(legend, TERRAIN_BURNT_GRASS, CREATURE_YOU, 0, 0), -1);
    EXPECT_TRUE(legend_has_symbol(legend, 'B'));
    EXPECT_FALSE(legend_has_symbol(legend, 'C'));
}

// A level of `kinds` tiles in one row, each of its own key: the terrains in
// turn, with one to a dozen boulders and every other tile a child on top.
LevelPtr level_of_kinds(int kinds) {
    LevelPtr level(make_level({std::string(static_cast<size_t>(kinds), ' ')}, {" : grass"}));
    for (int x = 0; x < kinds; ++x) {
        level->set_terrain(x, 0, static_cast<TerrainType>(x % TERRAIN_COUNT));
        Item* rocks = item_new(ITEM_BOULDER);
        rocks->count = x / TERRAIN_COUNT + 1;
        rocks->x = x;
        rocks->y = 0;
        level->add_item(rocks);
        if (x % 2) {
            Creature* child = creature_new(CREATURE_PRIMUS + x / 2 % 3);
            creature_set_pos(child, x, 0);
            level->add_creature(child);
        }
    }
    return level;
}

// Past 'z' the symbols go on through the bar and the bytes above 127, then
// round through the control characters other than the line ends.
TEST(MapWriterTest, TwoHundredKindsReadBackWithEveryCreatureAndRock) {
    FatherReset reset;
    const int kinds = 200;
    LevelPtr level = level_of_kinds(kinds);
    testing::internal::CaptureStderr();
    const char* refusal = "unset";
    std::string text = level->write_map_text(&refusal).text();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(refusal, nullptr);

    const std::string row = text_lines(text)[3];
    ASSERT_EQ(row.size(), static_cast<size_t>(kinds + 2));
    const std::string after_z = "|\x7f\x80\x81";
    const size_t z = row.find('z');
    ASSERT_NE(z, std::string::npos);
    EXPECT_EQ(row.substr(1, 4), "ABCD");
    EXPECT_EQ(row.substr(z + 1, after_z.size()), after_z);
    // Byte 255 is followed by 1, 2, ...
    const size_t last = row.find('\xff');
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(row.substr(last + 1, 3), "\x01\x02\x03");
    for (size_t i = 1; i + 1 < row.size(); ++i) EXPECT_TRUE(row[i] != '\n' && row[i] != '\r') << i;

    testing::internal::CaptureStderr();
    LevelPtr back = read_map_text(text);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (int x = 0; x < kinds; ++x) ASSERT_EQ(tile_contents(*back, x, 0), tile_contents(*level, x, 0)) << "tile " << x;
}

// 253 byte codes serve as symbols (all but the zero byte, LF and CR), twenty of
// them for the starting legend.
TEST(MapWriterTest, MoreKindsThanSymbolsRefuseTheWrite) {
    FatherReset reset;
    const int symbols = 253;
    LevelPtr fits = level_of_kinds(symbols - 20);
    const char* refusal = "unset";
    std::string text = fits->write_map_text(&refusal).text();
    EXPECT_EQ(refusal, nullptr);
    LevelPtr back = read_map_text(text);
    ASSERT_EQ(back->width, symbols - 20);
    for (int x = 0; x < symbols - 20; ++x)
        ASSERT_EQ(tile_contents(*back, x, 0), tile_contents(*fits, x, 0)) << "tile " << x;

    LevelPtr too_many = level_of_kinds(symbols - 19);
    EXPECT_EQ(std::string(too_many->write_map_text(&refusal).text()), "");
    EXPECT_STREQ(refusal, "it holds more kinds of tiles than a map file has symbols for");
}

// A tile's key names one creature, so a second one on the tile would be lost.
TEST(MapWriterTest, TwoCreaturesOnOneTileRefuseTheWrite) {
    FatherReset reset;
    LevelPtr level(make_level({" 2"}, {" : grass", "2: ( ), Primus, Deuce"}));
    const char* refusal = nullptr;
    EXPECT_EQ(std::string(level->write_map_text(&refusal).text()), "");
    EXPECT_STREQ(refusal, "two creatures stand on one of its tiles");
}

// Each rock is one name in its tile's legend line. A pile too long for a line
// is named in shares of 64 by a line of its own, which the tile's line refers
// to; a pile is refused only when a cell could not be read back with all of it.
TEST(MapWriterTest, APileIsWrittenWholeOrTheWriteIsRefused) {
    FatherReset reset;
    struct Case {
        int count;
        int shares;  // references to the share line
        bool written;
    } const cases[] = {{82, 0, true}, {83, 1, true}, {1007, 15, true}, {1008, 0, false}, {1 << 30, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        LevelPtr level(make_level({" b", "  "}, {" : grass", "b: burnt grass, Primus"}));
        Item* rocks = item_new(ITEM_SMALL_ROCK);
        rocks->count = c.count;
        rocks->x = 0;
        rocks->y = 1;
        level->add_item(rocks);
        const char* refusal = nullptr;
        testing::internal::CaptureStderr();
        std::string text = level->write_map_text(&refusal).text();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        if (!c.written) {
            EXPECT_EQ(text, "");
            EXPECT_STREQ(refusal, "a pile of rocks on it is more than a map cell can hold");
            continue;
        }
        EXPECT_EQ(refusal, nullptr);
        for (const std::string& line : text_lines(text)) EXPECT_LE(line.size(), static_cast<size_t>(MAP_LINE_MAX));
        const std::vector<std::string> generated = generated_lines(text);
        ASSERT_EQ(generated.size(), c.shares ? 3u : 2u);
        const std::string pile = generated.back();
        EXPECT_EQ(pile.compare(0, 8, "B: ( ), "), 0) << pile;
        size_t references = 0;
        for (size_t at = pile.find("(C)"); at != std::string::npos; at = pile.find("(C)", at + 1)) ++references;
        EXPECT_EQ(references, static_cast<size_t>(c.shares));

        testing::internal::CaptureStderr();
        LevelPtr back = read_map_text(text);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(tile_contents(*back, 0, 1), tile_contents(*level, 0, 1));
        EXPECT_EQ(tile_contents(*back, 1, 0), tile_contents(*level, 1, 0));
    }
}

// Piles that each fit in a cell but together make more than a map may hold.
TEST(MapWriterTest, MoreRocksThanAMapMayMakeRefuseTheWrite) {
    FatherReset reset;
    LevelPtr level(make_level(std::vector<std::string>(11, std::string(100, ' ')), {" : grass"}));
    for (int y = 0; y < 11; ++y) {
        for (int x = 0; x < 100; ++x) {
            Item* rocks = item_new(ITEM_BOULDER);
            rocks->count = 1000;
            rocks->x = x;
            rocks->y = y;
            level->add_item(rocks);
        }
    }
    const char* refusal = nullptr;
    EXPECT_EQ(std::string(level->write_map_text(&refusal).text()), "");
    EXPECT_STREQ(refusal, "it holds more creatures and rocks than a map file can");
}

// Many keys, each met again later in another order: every tile reads back
// with its own contents, whichever keys the writer has met before.
TEST(MapWriterTest, RepeatedKeysKeepTheirOwnSymbols) {
    FatherReset reset;
    const int keys = 40;
    LevelPtr level(make_level({std::string(keys, ' '), std::string(keys, ' ')}, {" : grass"}));
    for (int k = 0; k < keys; ++k) {
        for (int y = 0; y < 2; ++y) {
            // The second row meets the same kinds in reverse.
            const int kind = y == 0 ? k : keys - 1 - k;
            Item* rock = item_new(ITEM_BOULDER + kind % 3);
            rock->count = kind / 3 + 1;
            rock->x = k;
            rock->y = y;
            level->add_item(rock);
        }
    }
    testing::internal::CaptureStderr();
    std::string text = level->write_map_text().text();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "every key has a symbol";
    LevelPtr back = read_map_text(text);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < keys; ++x)
            ASSERT_EQ(tile_contents(*back, x, y), tile_contents(*level, x, y)) << "tile " << x << ", " << y;
}

// Tiles are looked up sixteen at a time: a terrain without its plain symbol
// yet, or a number that is no terrain (written as the edge), at any lane or
// among the map's last few tiles, still gets its own symbol.
TEST(MapWriterTest, AWideMapGivesEachTileItsOwnSymbol) {
    FatherReset reset;
    const int width = 45;
    LevelPtr level(make_level({std::string(width, ' '), std::string(width, '&')}, {" : grass", "&: forest"}));
    const struct {
        int x;
        int y;
        int terrain;
        char symbol;
    } tiles[] = {{0, 0, TERRAIN_BURNT_GRASS, 'A'},
                 {15, 0, TERRAIN_BURNT_GRASS, 'A'},
                 {17, 0, 263, 'B'},
                 {30, 0, -95, 'B'},
                 {33, 0, TERRAIN_COUNT, 'B'},
                 {40, 0, TERRAIN_FOREST, '&'},
                 {44, 0, TERRAIN_BURNT_GRASS, 'A'},
                 {38, 1, TERRAIN_GRASS, ' '},
                 {41, 1, -95, 'B'},
                 {44, 1, TERRAIN_BURNT_GRASS, 'A'}};
    std::vector<std::string> want = {std::string(width, ' '), std::string(width, '&')};
    for (const auto& tile : tiles) {
        level->terrain.at(tile.x, tile.y) = tile.terrain;
        want[static_cast<size_t>(tile.y)][static_cast<size_t>(tile.x)] = tile.symbol;
    }
    Item* boulder = item_new(ITEM_BOULDER);
    boulder->x = 20;
    boulder->y = 0;
    level->add_item(boulder);
    want[0][20] = '0';
    const std::vector<std::string> lines = text_lines(level->write_map_text().text());
    EXPECT_EQ(lines[3], "|" + want[0] + "|");
    EXPECT_EQ(lines[4], "|" + want[1] + "|");
}
