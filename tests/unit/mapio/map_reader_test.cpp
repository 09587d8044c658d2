/*
 * Feeds map files to the level reader and compares the tiles, items, creatures, intro text and
 * exact stderr messages that come out. Most tests pass their text to read_text(), which writes a
 * temporary file and hands it to read_path(); that loads a fresh level while stderr is captured,
 * and terrain_rows() turns the tiles back into text. Faults inside a map are reported and reading
 * goes on, but a file without a frame ends the program and so needs a death test. A few tests call
 * apply_symbol() directly with a legend made by hand.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "creature/creature.h"
#include "mapio/legend.h"
#include "test_support.h"
#include "world/item.h"
#include "world/level.h"

namespace {

using LevelPtr = std::unique_ptr<Level>;

struct ReadResult {
    LevelPtr level;
    std::string errors;
};

// Only the load runs while stderr is captured, so the errors hold nothing but the reader's own
// messages.
ReadResult read_path(const std::string& path) {
    ReadResult result{LevelPtr(new Level()), ""};
    testing::internal::CaptureStderr();
    result.level->load_map_file(path.c_str());
    result.errors = testing::internal::GetCapturedStderr();
    return result;
}

ReadResult read_text(const std::string& text) {
    std::string path = temp_path("map_reader_test.map");
    write_file(path, text);
    ReadResult result = read_path(path);
    // The level is complete once read_path() returns, so the file can go before anything is
    // checked.
    std::remove(path.c_str());
    return result;
}

// Prints the symbol of each tile's terrain, not the character used in the map: a blank defined as
// grass comes out as '.'. A tile whose terrain was never set prints as a blank.
std::string terrain_rows(const Level& level) {
    std::string out;
    for (int y = 0; y < level.height; ++y) {
        for (int x = 0; x < level.width; ++x) out += TERRAIN_TABLE[level.terrain_at(x, y)].symbol;
        out += '\n';
    }
    return out;
}

// Counts list entries and ignores their counts, so two separate boulders give 2 where one entry
// with count 2 would give 1.
int items_on(Level& level, int x, int y, int type) {
    GrowList<Item*> here;
    level.items_at(x, y, here);
    int n = 0;
    for (int i = 0; i < here.size(); ++i) n += here.at(i)->type == type;
    return n;
}

int creatures_on(Level& level, int x, int y) {
    GrowList<Creature*> here;
    return level.creatures_at(x, y, here);
}

}  // namespace

TEST(MapReaderTest, ReadsTheSmallExampleMap) {
    ReadResult r = read_path(fixture_path("mapreader/small.map"));
    Level& level = *r.level;
    EXPECT_EQ(r.errors, "");
    ASSERT_EQ(level.width, 3);
    ASSERT_EQ(level.height, 2);
    EXPECT_EQ(level.terrain_at(0, 0), TERRAIN_FOREST);
    EXPECT_EQ(level.terrain_at(1, 0), TERRAIN_WATER);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(level.terrain_at(x, 1), TERRAIN_GRASS);
    Item* boulder = level.item_at(0, 1);
    ASSERT_NE(boulder, nullptr);
    EXPECT_EQ(boulder->type, ITEM_BOULDER);
    EXPECT_EQ(boulder->count, 1);
    EXPECT_FALSE(boulder->placed);
    Creature* primus = level.creature_at(1, 1);
    ASSERT_NE(primus, nullptr);
    EXPECT_EQ(primus->type, CREATURE_PRIMUS);
    EXPECT_EQ(primus->level, &level);
    EXPECT_TRUE(level.had_creature[CREATURE_PRIMUS]);
    EXPECT_FALSE(level.had_creature[CREATURE_YOU]);
    EXPECT_EQ(std::string(level.map_text.text()), read_file(fixture_path("mapreader/small.map")));
    // A level read from a file has no generator pieces behind it, and its caches start out
    // unfilled.
    EXPECT_EQ(level.piece_count, 0u);
    EXPECT_FALSE(level.danger_cache_valid);
    EXPECT_EQ(level.walk_maps.size(), 0);
}

TEST(MapReaderTest, CarriageReturnLineEndsReadLikeLineFeeds) {
    ReadResult lf = read_path(fixture_path("mapreader/small.map"));
    ReadResult crlf = read_path(fixture_path("mapreader/small_crlf.map"));
    EXPECT_EQ(crlf.errors, "");
    EXPECT_EQ(terrain_rows(*crlf.level), terrain_rows(*lf.level));
    EXPECT_EQ(crlf.level->count_creatures(), 1);
    EXPECT_NE(crlf.level->item_at(0, 1), nullptr);
    // The kept text is the normalised one, so both files leave the same text whatever line ends
    // they had.
    EXPECT_EQ(std::string(crlf.level->map_text.text()), std::string(lf.level->map_text.text()));
    EXPECT_EQ(std::string(crlf.level->map_text.text()).find('\r'), std::string::npos);
}

TEST(MapReaderTest, LegendLineKindsAndComments) {
    // "#:" and " :" define symbols; "# " starts a comment even when it looks like a definition.
    ReadResult r = read_text(
        "#: wall\n"
        " : grass\n"
        "# ~: water\n"
        "+:door\n"
        "+---+\n"
        "|# ~|\n"
        "|+  |\n"
        "+---+\n");
    // In the top row '#' is wall, the blank is grass and '~' stays unset, because the only line
    // that names it is a comment. The '+' line counts as a definition although frames start with
    // '+' too, and it needs no blank after its colon.
    EXPECT_EQ(terrain_rows(*r.level), "#. \n+..\n");
    EXPECT_EQ(r.errors, "Did not find symbol ~\n");
}

TEST(MapReaderTest, LegendAfterTheFrameWorksTheSame) {
    const std::string frame = "+--+\n|~.|\n+--+\n";
    const std::string legend = "~: water\n.: grass\n";
    ReadResult before = read_text(legend + frame);
    // Here the rows come before the lines that define their symbols, so cells can only be resolved
    // once the whole file has been read.
    ReadResult after = read_text(frame + legend);
    EXPECT_EQ(terrain_rows(*before.level), "~.\n");
    EXPECT_EQ(terrain_rows(*after.level), "~.\n");
    EXPECT_EQ(after.errors, "");
}

TEST(MapReaderTest, IntroLinesAreJoinedIntoParagraphs) {
    struct Case {
        const char* name;
        const char* intro_lines;
        const char* expected;
    };
    // Line breaks inside a paragraph turn into blanks, two after the end of a sentence and one
    // otherwise. Up to four characters of indentation are dropped, so the six blanks before "deep"
    // leave two, and such a line keeps its own line break.
    const Case cases[] = {
        {"sentence end takes two blanks", "  First line.\n  second line\n\n", "First line.  second line\n\n"},
        {"plain join takes one blank", "  a\n\tb\n", "a b"},
        {"quote ends a sentence", "  He said \"go\"\n  then\n", "He said \"go\"  then"},
        {"deep indentation keeps what lies past four", "  top\n      deep\n", "top\n  deep"},
        {"blank-only line is a paragraph break", "  one\n   \t\n  two\n", "one\n\ntwo"},
    };
    for (const Case& c : cases) {
        ReadResult r = read_text(std::string("Intro:\n") + c.intro_lines + "+-+\n|.|\n+-+\n.: grass\n");
        EXPECT_EQ(std::string(r.level->intro_text.text()), c.expected) << c.name;
        // The frame follows the intro directly, so a width of 1 shows that the intro did not
        // swallow it.
        EXPECT_EQ(r.level->width, 1) << c.name;
    }
}

TEST(MapReaderTest, SecondIntroLineEndingASectionIsNotAnotherIntro) {
    ReadResult r = read_path(fixture_path("mapreader/intro.map"));
    EXPECT_EQ(std::string(r.level->intro_text.text()),
              "The river rises.  Keep the children dry\n\n\n  and deep Last words");
    EXPECT_EQ(terrain_rows(*r.level), "..\n");
    EXPECT_EQ(r.errors, "");
}

TEST(MapReaderTest, LineEndingAnIntroIsClassifiedAsUsual) {
    ReadResult r = read_text("Intro:\n  Hello\n.: grass\n+-+\n|.|\n+-+\n");
    EXPECT_STREQ(r.level->intro_text.text(), "Hello");
    // The line that ends the intro is also the one defining '.'. Had it been used up as an ending,
    // the tile would print as a blank.
    EXPECT_EQ(terrain_rows(*r.level), ".\n");
}

TEST(MapReaderTest, RowLengthsAgainstTheFrame) {
    ReadResult r = read_text(
        "+---+\n"
        "|...|extra\n"
        "|....\n"
        "|.\n"
        "+---+\n"
        ".: grass\n");
    // The long row closed by a bar is only cut; the unclosed one and the short one are reported.
    EXPECT_EQ(r.errors, "Map line too short!\nMap line too short!\n");
    // The frame is three wide: the four dots lose their last one, and the single dot leaves two
    // tiles unset, which print as blanks.
    EXPECT_EQ(terrain_rows(*r.level), "...\n...\n.  \n");
    EXPECT_EQ(r.level->width, 3);
    EXPECT_EQ(r.level->height, 3);
}

TEST(MapReaderTest, FrameFaultsAreReportedAndReadingGoesOn) {
    ReadResult r = read_text(
        "+--\n"
        "x..|\n"
        "|..|\n"
        "+\n"
        ".: grass\n");
    // The top edge lacks its closing '+', so the two dashes alone give the width. The row starting
    // with 'x' is reported, but that character is still skipped as if it were the bar, and both
    // rows read as two dots.
    EXPECT_EQ(r.errors, "Map does not have proper bounded map.\nMap line missing | prefix.\n");
    EXPECT_EQ(r.level->width, 2);
    EXPECT_EQ(r.level->height, 2);
    EXPECT_EQ(terrain_rows(*r.level), "..\n..\n");
}

TEST(MapReaderTest, ReferenceAndRepeatedNamesMakeSeparateThings) {
    ReadResult r = read_text("+-+\n|0|\n+-+\n : grass\n0: ( ), boulder, boulder\n");
    EXPECT_EQ(r.level->terrain_at(0, 0), TERRAIN_GRASS);
    EXPECT_EQ(items_on(*r.level, 0, 0, ITEM_BOULDER), 2);
    ASSERT_NE(r.level->items, nullptr);
    // Naming a thing twice makes two entries of one each, not a single entry with count 2.
    EXPECT_EQ(r.level->items->count, 1);
    EXPECT_EQ(r.level->items->next->count, 1);
}

TEST(MapReaderTest, TokenSyntax) {
    struct Case {
        const char* description;
        int terrain;
        int boulders;
        int creatures;
        // Cases that leave this out expect the reader to stay silent.
        const char* errors = "";
    };
    // Blanks and tabs before a name are dropped and empty tokens are skipped. A name that matches
    // nothing is passed over without a message, and TERRAIN_EDGE stands where no terrain name
    // matched, so the tile kept its first value.
    const Case cases[] = {
        {"grass , boulder", TERRAIN_EDGE, 1, 0},  // the blank before the comma is part of the token
        {"grass,boulder", TERRAIN_GRASS, 1, 0},
        {"Grass, Boulder", TERRAIN_EDGE, 0, 0},  // names are case-sensitive
        {"water,\t ,,  icy mountain", TERRAIN_ICY_MOUNTAIN, 0, 0},
        {"(,), Treo", TERRAIN_MUD, 0, 1},  // a comma inside parentheses belongs to the token
        {"nonsense, grass", TERRAIN_GRASS, 0, 0},
        {"grass, forest", TERRAIN_FOREST, 0, 0},  // later names overwrite the terrain
        // A lone bracket names the end of the text, which no legend line defines.
        {"(", TERRAIN_EDGE, 0, 0, "Did not find symbol \n"},
    };
    for (const Case& c : cases) {
        // The line for ',' exists for the case that refers to it in parentheses; the others never
        // use it.
        ReadResult r = read_text(std::string("+-+\n|x|\n+-+\n,: mud\nx: ") + c.description + "\n");
        EXPECT_EQ(r.level->terrain_at(0, 0), c.terrain) << c.description;
        EXPECT_EQ(items_on(*r.level, 0, 0, ITEM_BOULDER), c.boulders) << c.description;
        EXPECT_EQ(creatures_on(*r.level, 0, 0), c.creatures) << c.description;
        EXPECT_EQ(r.errors, c.errors) << c.description;
    }
}

TEST(MapReaderTest, EverySymbolLineAppliesInFileOrder) {
    ReadResult r = read_text("a: grass, small rock\n+--+\n|aa|\n+--+\na: water\na: You\n");
    // All three lines of 'a' apply to both cells: the grass gives way to the water of the later
    // line, while the rock of the first line and the creature of the last both stay.
    EXPECT_EQ(terrain_rows(*r.level), "~~\n");
    EXPECT_EQ(r.level->count_creatures(), 2);
    // Lists end up in reverse reading order.
    EXPECT_EQ(r.level->creatures->x, 1);
    EXPECT_EQ(r.level->items->x, 1);
    EXPECT_TRUE(r.level->had_creature[CREATURE_YOU]);
    EXPECT_TRUE(r.level->tile_flags.get(0, 0) & TILE_MAY_HAVE_CREATURE);
    EXPECT_TRUE(r.level->tile_flags.get(0, 0) & TILE_MAY_HAVE_ITEM);
}

TEST(MapReaderTest, MissingSymbolIsReportedOncePerCell) {
    ReadResult r = read_text("+---+\n|Z.Z|\n|..Q|\n+---+\n.: grass\n");
    EXPECT_EQ(r.errors, "Did not find symbol Z\nDid not find symbol Z\nDid not find symbol Q\n");
    EXPECT_EQ(terrain_rows(*r.level), " . \n.. \n");
}

TEST(MapReaderTest, SelfReferenceStopsOnlyThatExpansion) {
    ReadResult r = read_text(
        "+--+\n|ab|\n+--+\n"
        "a: grass, (a), boulder\n"
        "a: small rock\n"
        "b: (a), Primus\n");
    // One message for each cell, since expanding b runs into the same self-reference inside a.
    EXPECT_EQ(r.errors, "Naive infinite recursion: Try harder!\nNaive infinite recursion: Try harder!\n");
    EXPECT_EQ(terrain_rows(*r.level), "..\n");
    // Meeting itself ends the whole symbol: neither the boulder later on the same line nor the
    // small rock of the second 'a' line is made. The grass set before that point stays.
    EXPECT_EQ(r.level->item_at(0, 0), nullptr);
    EXPECT_EQ(r.level->item_at(1, 0), nullptr);
    EXPECT_EQ(creatures_on(*r.level, 1, 0), 1);  // the caller went on with its next token
}

TEST(MapReaderTest, ReferenceCycleStopsAtTheSymbolMetAgain) {
    ReadResult r = read_text(
        "+---+\n|ab.|\n+---+\n"
        "a: grass, (b), (b)\n"
        "b: boulder, (a), (a)\n"
        ".: water\n");
    // One message per cell, although each line refers twice: meeting a symbol that is still being
    // expanded ends the expansion of the whole cell, callers included. A self-reference, in
    // contrast, lets the caller go on.
    EXPECT_EQ(r.errors,
              "Symbol references go round in a circle: expansion stopped.\n"
              "Symbol references go round in a circle: expansion stopped.\n");
    EXPECT_EQ(terrain_rows(*r.level), "..~\n");
    // Cell a sets grass, enters b, makes the boulder and stops at the reference back to a.
    // Following the second (b) would have made another boulder.
    EXPECT_EQ(items_on(*r.level, 0, 0, ITEM_BOULDER), 1);
    // Cell b makes its boulder first, takes the grass from a, and stops where a refers back to b.
    EXPECT_EQ(items_on(*r.level, 1, 0, ITEM_BOULDER), 1);
}

// Legend lines in which each of `depth` symbols, from 'A' on, refers to the next
// and adds a boulder; the last one is grass, or refers back to the symbol `back`.
std::vector<std::string> chain_legend(int depth, int back) {
    // Symbols are consecutive characters, so depth is limited by the printable range: a depth of
    // 60 ends at 'A' + 60 = 125, which is '}'.
    auto symbol = [](int i) { return std::string(1, static_cast<char>('A' + i)); };
    std::vector<std::string> lines;
    // The boulder stands before the reference, so each symbol reached leaves one even when the
    // chain is stopped further on.
    for (int i = 0; i < depth; ++i) lines.push_back(symbol(i) + ": boulder, (" + symbol(i + 1) + ")");
    // The small rock comes after the reference back, so it appears only if the expansion wrongly
    // goes on past the circle.
    lines.push_back(symbol(depth) + (back < 0 ? ": grass" : ": (" + symbol(back) + "), small rock"));
    return lines;
}

TEST(MapReaderTest, DeepChainsOfReferencesExpandToTheirEnd) {
    struct Case {
        int depth;
        int back;  // the symbol the chain's end refers back to, or -1
        int terrain;
        int boulders;
        std::string errors;
    } const cases[] = {
        {17, -1, TERRAIN_GRASS, 17, ""},
        {60, -1, TERRAIN_GRASS, 60, ""},
        // Round from the chain's end to its fifth symbol: what came before stays.
        {30, 4, TERRAIN_EDGE, 30, "Symbol references go round in a circle: expansion stopped.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        std::string text = "+-+\n|A|\n+-+\n";
        for (const std::string& line : chain_legend(c.depth, c.back)) text += line + "\n";
        ReadResult r = read_text(text);
        EXPECT_EQ(r.errors, c.errors);
        EXPECT_EQ(r.level->terrain_at(0, 0), c.terrain);
        EXPECT_EQ(items_on(*r.level, 0, 0, ITEM_BOULDER), c.boulders);
        EXPECT_EQ(items_on(*r.level, 0, 0, ITEM_SMALL_ROCK), 0);
    }
}

// The expansion of a piece's cell has the same depth and makes every thing it
// names within its budget of tokens.
TEST(MapReaderTest, ApplySymbolFollowsADeepChainAndMakesAllItNames) {
    LevelPtr level(make_level({"."}, {".: grass"}));
    Legend legend;
    // The first character is the symbol, and adding 2 steps over it and the colon. The blank left
    // in front of the description is dropped when the tokens are read.
    for (const std::string& line : chain_legend(40, -1)) legend_add(legend, line[0], line.c_str() + 2, 0, 0, 0, 0);
    testing::internal::CaptureStderr();
    level->apply_symbol(0, 0, legend, 'A');
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(level->terrain_at(0, 0), TERRAIN_GRASS);
    EXPECT_EQ(items_on(*level, 0, 0, ITEM_BOULDER), 40);
}

TEST(MapReaderTest, OverlongLineEndsTheFile) {
    const std::string longest(MAP_LINE_MAX, 'x');
    // The two characters "# " replace two of the x's, so this comment is exactly MAP_LINE_MAX long
    // and the legend line after it is still read.
    ReadResult fits = read_text("+-+\n|.|\n+-+\n# " + longest.substr(2) + "\n.: grass\n");
    EXPECT_EQ(fits.level->terrain_at(0, 0), TERRAIN_GRASS);
    // The carriage return does not count towards the length, so the same line fits with either
    // line end.
    ReadResult fits_crlf = read_text("+-+\r\n|.|\r\n+-+\r\n# " + longest.substr(2) + "\r\n.: grass\r\n");
    EXPECT_EQ(fits_crlf.level->terrain_at(0, 0), TERRAIN_GRASS);

    // One character over the limit. Reading stops at that line, so the definition of '.' after it
    // is never seen and the one cell is reported.
    ReadResult cut = read_text("+-+\n|.|\n+-+\n# " + longest.substr(1) + "\n.: grass\n");
    EXPECT_EQ(cut.errors, "Did not find symbol .\n");
    // The overlong line itself is left out of the kept text, as is everything after it.
    EXPECT_EQ(std::string(cut.level->map_text.text()), "+-+\n|.|\n+-+\n");
    ReadResult huge = read_text("+-+\n|.|\n+-+\n" + std::string(100000, '#') + "\n.: grass\n");
    EXPECT_EQ(huge.errors, "Did not find symbol .\n");
}

TEST(MapReaderTest, SeveralFramesKeepEveryRowAndTheLastWidth) {
    ReadResult r = read_text("+---+\n|...|\n+---+\n+--+\n|..|\n+--+\n.: grass\n");
    EXPECT_EQ(r.level->width, 2);
    EXPECT_EQ(r.level->height, 2);
    // The rows of both frames are stacked, and the width of the second applies to all, so the
    // first row is cut from three tiles to two.
    EXPECT_EQ(terrain_rows(*r.level), "..\n..\n");
}

TEST(MapReaderTest, StreamReaderFillsALevelLikeTheFileReader) {
    LevelPtr level(make_level({"~@", " 0"}, {"~: water", " : grass", "@: ( ), You", "0: ( ), large rock"}));
    // The creature and the rock cells get their grass through the reference to the blank symbol,
    // so they print as '.' like plain ground.
    EXPECT_EQ(terrain_rows(*level), "~.\n..\n");
    ASSERT_NE(level->creature_at(1, 0), nullptr);
    EXPECT_EQ(level->creature_at(1, 0)->type, CREATURE_YOU);
    ASSERT_NE(level->item_at(1, 1), nullptr);
    EXPECT_EQ(level->item_at(1, 1)->type, ITEM_LARGE_ROCK);
}

TEST(MapReaderTest, ApplySymbolOffTheMapMakesThingsButNoTerrain) {
    LevelPtr level(make_level({"."}, {".: grass"}));
    Legend legend;
    LegendEntry entry;
    entry.symbol = 'k';
    entry.description.assign("water, small rock");
    legend.append(entry);
    // The map has a single tile, so (5, 5) lies outside it. The water has no tile to go to, but
    // the rock is still made and put in the list with those coordinates.
    level->apply_symbol(5, 5, legend, 'k');
    EXPECT_EQ(level->terrain_at(0, 0), TERRAIN_GRASS);
    ASSERT_NE(level->items, nullptr);
    EXPECT_EQ(level->items->x, 5);
    // The same entry on the map does set the terrain, so the legend was not the reason it stayed
    // grass above.
    level->apply_symbol(0, 0, legend, 'k');
    EXPECT_EQ(level->terrain_at(0, 0), TERRAIN_WATER);
}

TEST(MapReaderDeathTest, NoFrameEndsTheProgram) {
    auto load = [](const char* path) {
        Level level;
        level.load_map_file(path);
    };
    std::string path = temp_path("map_reader_no_frame.map");
    // A lone '+' without a dash does not open a frame, although it is enough to close one that is
    // already open. The row between the two is therefore no map either.
    write_file(path, "# nothing here\n.: grass\n+\n|.|\n+\n");
    // EXPECT_EXIT runs the load in a child process, so the exit does not end the test run. The
    // status is 0 even though the load failed, so the message is what tells the failure.
    EXPECT_EXIT(load(path.c_str()), testing::ExitedWithCode(0), "No map segment found!");
    // A file that cannot be opened ends the same way as one without a frame, with no message of
    // its own expected here.
    EXPECT_EXIT(load("/nonexistent/dir/none.map"), testing::ExitedWithCode(0), "No map segment found!");
    std::remove(path.c_str());
}
