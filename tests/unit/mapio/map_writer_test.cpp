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

// More kinds of tiles than there are safe symbols: the file still reads back,
// every terrain survives, and the rock stacks met first keep their symbols.
TEST(MapWriterTest, RunningOutOfSymbolsKeepsTheFileReadable) {
    FatherReset reset;
    const int stacks = 120;
    LevelPtr level(make_level({std::string(stacks, ' ') + "b"}, {" : grass", "b: burnt grass"}));
    // Three kinds of rock in stacks of 1 to 40: every tile has its own key.
    for (int x = 0; x < stacks; ++x) {
        Item* rock = item_new(ITEM_BOULDER + x % 3);
        rock->count = x / 3 + 1;
        rock->x = x;
        rock->y = 0;
        level->add_item(rock);
    }
    testing::internal::CaptureStderr();
    std::string text = level->write_map_text().text();
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;

    std::vector<std::string> lines = text_lines(text);
    const std::string& row = lines[3];
    ASSERT_EQ(row.size(), static_cast<size_t>(stacks + 3));
    for (size_t i = 1; i + 1 < row.size(); ++i) {
        unsigned char ch = static_cast<unsigned char>(row[i]);
        EXPECT_TRUE(ch >= ' ' && ch <= '~' && ch != '|') << "cell " << i << " holds byte " << int(ch);
    }
    std::set<char> symbols;
    for (size_t i = 8; i < lines.size(); ++i) EXPECT_TRUE(symbols.insert(lines[i][0]).second) << lines[i];

    testing::internal::CaptureStderr();
    LevelPtr back = read_map_text(text);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (int x = 0; x <= stacks; ++x) ASSERT_EQ(back->terrain_at(x, 0), level->terrain_at(x, 0)) << "tile " << x;
    int kept = 0;
    for (int x = 0; x < stacks; ++x) {
        std::string contents = tile_contents(*back, x, 0);
        if (contents == tile_contents(*level, x, 0)) {
            EXPECT_EQ(kept, x) << "stacks are kept in scan order";
            ++kept;
        } else {
            EXPECT_EQ(contents, std::to_string(TERRAIN_GRASS)) << "a dropped stack leaves bare grass";
        }
    }
    // At least every symbol up to the bar, besides the three starting rock entries.
    EXPECT_GE(kept, 3 + 57);
    EXPECT_LT(kept, stacks);
}

// Each item is one name in the legend line, and a line past the reader's limit
// would end the file there: a huge stack is written as the most a line holds.
TEST(MapWriterTest, HugeStackIsWrittenAsTheLargestThatReadsBack) {
    FatherReset reset;
    LevelPtr level(make_level({" b", "  "}, {" : grass", "b: burnt grass, Primus"}));
    for (int x = 0; x < 2; ++x) {
        Item* rocks = item_new(ITEM_SMALL_ROCK);
        rocks->count = 500;
        rocks->x = x;
        rocks->y = 0;
        level->add_item(rocks);
    }
    testing::internal::CaptureStderr();
    std::string text = level->write_map_text().text();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "A stack of more than 64 items is written as 64.\n");
    for (const std::string& line : text_lines(text)) EXPECT_LE(line.size(), static_cast<size_t>(MAP_LINE_MAX));

    LevelPtr back = read_map_text(text);
    EXPECT_EQ(tile_contents(*back, 1, 1), std::to_string(TERRAIN_GRASS));
    for (int x = 0; x < 2; ++x) {
        int rocks = 0;
        for (Item* i = back->items; i; i = i->next) rocks += i->x == x && i->y == 0 ? i->count : 0;
        EXPECT_EQ(rocks, 64) << "tile " << x;
    }
    ASSERT_NE(back->creature_at(1, 0), nullptr);
    EXPECT_EQ(back->terrain_at(1, 0), TERRAIN_BURNT_GRASS);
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
