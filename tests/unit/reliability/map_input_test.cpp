// Hostile map files: each must load or be refused with the reader's own
// messages or one clear line, and never crash, hang or fill memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mapio/legend.h"
#include "test_support.h"
#include "world/item.h"
#include "world/level.h"

namespace {

// Feeds maps built in memory through Level::read_map_stream and checks the result, the exact text
// on stderr and the level left behind. The tests build their input mostly with frame() and
// repeat(), and read_map() turns it into a temporary stream and returns an Outcome. The table of
// cases covers the limits on line length, rows and cells; later tests look at single cells, at
// maps that make too much and at random bytes. The death test goes through load_map_stream
// instead, which ends the process when a map is refused.
struct Outcome {
    bool loaded = false;
    // Kept even when the map is refused, so that tests can check what the refusal left in it.
    std::unique_ptr<Level> level{new Level()};
    std::string errors;
};

Outcome read_map(const std::string& bytes) {
    Outcome out;
    std::FILE* stream = std::tmpfile();
    if (!stream) return out;
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::rewind(stream);
    testing::internal::CaptureStderr();
    out.loaded = out.level->read_map_stream(stream);
    out.errors = testing::internal::GetCapturedStderr();
    std::fclose(stream);
    return out;
}

// A literal with the NUL bytes inside it.
template <size_t N>
std::string bytes(const char (&text)[N]) {
    // The explicit length keeps what follows an inner NUL, and N - 1 drops only the literal's own
    // terminator: "a\0b" has N = 4 and gives 3 characters.
    return std::string(text, N - 1);
}

std::string repeat(const std::string& text, int n) {
    std::string out;
    out.reserve(text.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) out += text;
    return out;
}

// A frame `width` wide of `rows` rows of `cell`, then the legend lines.
std::string frame(int width, int rows, char cell, const std::string& legend) {
    // A frame line has width + 2 characters before its newline, so 997 columns make a line of 999
    // and 998 columns one of 1,000.
    std::string bar = "+" + std::string(static_cast<size_t>(width), '-') + "+\n";
    std::string row = "|" + std::string(static_cast<size_t>(width), cell) + "|\n";
    return bar + repeat(row, rows) + bar + legend;
}

// Counts lines from 0. For text that ends in a newline, asking past the last line gives an empty
// string, because the getline that fails has already cleared the line.
std::string line_of(const std::string& errors, int n) {
    std::istringstream in(errors);
    std::string line;
    for (int i = 0; i <= n && std::getline(in, line); ++i) {
    }
    return line;
}

int count_lines(const std::string& errors, const std::string& line) {
    std::istringstream in(errors);
    std::string each;
    int n = 0;
    while (std::getline(in, each)) n += each == line;
    return n;
}

int count_items(const Level& level) {
    int n = 0;
    for (const Item* i = level.items; i; i = i->next) ++n;
    return n;
}

// This constant ends in a newline and the two below do not, so they get one where whole output is
// compared, and this one loses its own where single lines are.
const std::string TOO_LARGE = "Map too large: a map may hold at most 1048576 cells in at most 32767 rows.\n";
const std::string TOO_MUCH = "Symbol expands to too much: expansion stopped.";
const std::string CYCLE = "Symbol references go round in a circle: expansion stopped.";

struct MapCase {
    const char* name;
    std::string input;
    bool loaded;
    std::string errors;
    int width;
    int height;
};

std::vector<MapCase> map_cases() {
    // Exactly MAP_LINE_MAX characters before the newline. The second case puts one more '#' in
    // front, and since the reader stops at that line, the legend line after it is not read and '.'
    // is reported missing.
    const std::string fill = "#  " + std::string(MAP_LINE_MAX - 3, 'x') + "\n";
    // The cell limit is 1,048,576: 997 by 1,051 is 1,047,847 and fits, 997 by 1,052 is 1,048,844
    // and does not. Two frames of 600 rows each fit alone but count together as 1,200 rows. The
    // frame of 100,000 rows has only 400,000 cells and fails on its rows. Legend messages come
    // once per cell, so the frames two cells wide expect them twice.
    return {
        {"line of 999 characters is read", fill + frame(1, 1, '.', ".: grass\n"), true, "", 1, 1},
        {"line of 1000 characters ends the file", frame(1, 1, '.', "#" + fill + ".: grass\n"), true,
         "Did not find symbol .\n", 1, 1},
        {"frame of 997 columns, the widest a line holds", frame(997, 2, '.', ".: grass\n"), true, "", 997, 2},
        {"frame top of 998 dashes is a line too long", frame(998, 2, '.', ".: grass\n"), false, "", 0, 0},
        {"frame top of 5,000 dashes", frame(5000, 2, '.', ".: grass\n"), false, "", 0, 0},
        {"frame of 32,767 rows", frame(1, LEVEL_SIDE_MAX, '.', ".: grass\n"), true, "", 1, LEVEL_SIDE_MAX},
        {"frame of 32,768 rows", frame(1, LEVEL_SIDE_MAX + 1, '.', ".: grass\n"), false, TOO_LARGE, 0, 0},
        {"frame of 100,000 rows", frame(4, 100000, '.', ".: grass\n"), false, TOO_LARGE, 0, 0},
        {"frame of 997 by 1,051 cells", frame(997, 1051, '.', ".: grass\n"), true, "", 997, 1051},
        {"frame of 997 by 1,052 cells", frame(997, 1052, '.', ".: grass\n"), false, TOO_LARGE, 0, 0},
        {"rows of two frames too many together", frame(997, 600, '.', "") + frame(997, 600, '.', ".: grass\n"), false,
         TOO_LARGE, 0, 0},
        {"NUL inside a row and a legend line", bytes("+--+\n|a\0a|\n+--+\na: grass\0, water\n"), true,
         "Map line too short!\n", 2, 1},
        {"NUL inside a frame top", bytes("+-\0-+\n|a|\n+\na: grass\n"), true, "Map does not have proper bounded map.\n",
         1, 1},
        {"self-referencing legend", frame(2, 1, 'a', "a: grass, (a), boulder\n"), true,
         "Naive infinite recursion: Try harder!\nNaive infinite recursion: Try harder!\n", 2, 1},
        {"mutually referencing legend", frame(2, 1, 'a', "a: (b)\nb: grass, (a)\n"), true, CYCLE + "\n" + CYCLE + "\n",
         2, 1},
        {"'(' alone refers to the end of the text", frame(1, 1, 'a', "a: grass, (\n"), true, "Did not find symbol \n",
         1, 1},
        {"'(x' without its bracket refers to x", frame(1, 1, 'a', "a: grass, (x\n"), true, "Did not find symbol x\n", 1,
         1},
        {"wide references stop at the cell's bound",
         frame(2, 1, 'a', "b: " + repeat("w,", 400) + "\na: " + repeat("(b),", 100) + "\n"), true,
         TOO_MUCH + "\n" + TOO_MUCH + "\n", 2, 1},
    };
}

TEST(HostileMapTest, EachGivesItsMessagesAndNeverMore) {
    for (const MapCase& c : map_cases()) {
        SCOPED_TRACE(c.name);
        Outcome out = read_map(c.input);
        EXPECT_EQ(out.loaded, c.loaded);
        EXPECT_EQ(out.errors, c.errors);
        EXPECT_EQ(out.level->width, c.width);
        EXPECT_EQ(out.level->height, c.height);
        // A refused map must not leave its rows behind in the level.
        if (!c.loaded) {
            EXPECT_EQ(std::string(out.level->map_text.text()), "");
        }
    }
}

TEST(HostileMapTest, CellsOfTheCasesHoldWhatTheirLegendsSay) {
    // The NUL cuts both lines short: the row loses its second cell, which stays edge, and the
    // legend line ends at grass, so the water after it has no effect.
    Outcome nul = read_map(bytes("+--+\n|a\0a|\n+--+\na: grass\0, water\n"));
    EXPECT_EQ(nul.level->terrain_at(0, 0), TERRAIN_GRASS);
    EXPECT_EQ(nul.level->terrain_at(1, 0), TERRAIN_EDGE);

    // The terrain before a self-reference stays; the boulder after it never comes.
    Outcome self = read_map(frame(1, 1, 'a', "a: grass, (a), boulder\n"));
    EXPECT_EQ(self.level->terrain_at(0, 0), TERRAIN_GRASS);
    EXPECT_EQ(count_items(*self.level), 0);

    Outcome open = read_map(frame(1, 1, 'a', "a: grass, (x\nx: boulder\n"));
    EXPECT_EQ(open.errors, "");
    EXPECT_EQ(count_items(*open.level), 1);

    Outcome widest = read_map(frame(997, 1051, '.', ".: grass\n"));
    EXPECT_EQ(widest.level->terrain_at(996, 1050), TERRAIN_GRASS);
}

TEST(HostileMapTest, RefusedMapLeavesTheLevelAsItWas) {
    // The intro stands before the frame that gets the map refused, so text already read has to be
    // dropped along with the rows.
    Outcome out = read_map("Intro:\n  Never shown.\n" + frame(1, LEVEL_SIDE_MAX + 1, '.', ".: grass\n"));
    EXPECT_FALSE(out.loaded);
    EXPECT_EQ(std::string(out.level->intro_text.text()), "");
    EXPECT_TRUE(out.level->terrain.empty());
}

TEST(HostileMapTest, AMapThatMakesTooMuchIsCutWithOneLine) {
    // Every cell makes 1,000 boulders: the map stops at 2^20 things.
    const std::string hundred = repeat("boulder, ", 100);
    // 1,200 cells of 1,000 boulders would make 1,200,000, above the limit of 1,048,576. The limit
    // is no multiple of 1,000, so the exact count checked below needs a cut in the middle of a
    // cell. Each cell stays under its own token bound, so no other message appears.
    Outcome things = read_map(frame(40, 30, 'a', "b: " + hundred + "\na: " + repeat("(b),", 10) + "\n"));
    EXPECT_TRUE(things.loaded);
    EXPECT_EQ(things.errors, "Map legend makes too much: the rest of the map is left empty.\n");
    EXPECT_EQ(count_items(*things.level), 1 << 20);

    // Every cell uses up its own bound of 1,024 tokens: the map stops at 2^22 tokens.
    Outcome tokens = read_map(frame(997, 5, 'a', "b: " + repeat("w,", 400) + "\na: " + repeat("(b),", 100) + "\n"));
    EXPECT_TRUE(tokens.loaded);
    const int full_cells = (1 << 22) / 1024;
    EXPECT_EQ(count_lines(tokens.errors, TOO_MUCH), full_cells - 1);
    EXPECT_EQ(line_of(tokens.errors, full_cells - 1), "Map legend makes too much: the rest of the map is left empty.");
    EXPECT_EQ(line_of(tokens.errors, full_cells), "");
}

TEST(HostileMapTest, BinaryJunkGivesOnlyTheReadersMessages) {
    const std::set<std::string> known = {"Map does not have proper bounded map.",
                                         "Map line missing | prefix.",
                                         "Map line too short!",
                                         "Naive infinite recursion: Try harder!",
                                         CYCLE,
                                         TOO_MUCH,
                                         "Map legend makes too much: the rest of the map is left empty.",
                                         TOO_LARGE.substr(0, TOO_LARGE.size() - 1)};
    std::mt19937 random(11);
    // The frame's symbol runs over a to e in the odd rounds: a and b lead into the circular
    // references, while c, d and e have no line in the legend put in front.
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::string junk(static_cast<size_t>(random() % 20000), '\0');
        for (char& ch : junk) ch = static_cast<char>(random());
        // Some rounds carry a frame and legend lines among the junk.
        if (round % 2) junk = frame(7, 5, static_cast<char>('a' + round % 5), "a: (b), boulder\nb: (a)\n") + junk;
        Outcome out = read_map(junk);
        std::istringstream lines(out.errors);
        std::string line;
        while (std::getline(lines, line)) {
            // The fixed text is 20 characters long and at most one symbol follows it. The symbol
            // can be missing, as it is for a '(' at the end of a line.
            bool missing = line.size() <= 21 && line.compare(0, 20, "Did not find symbol ") == 0;
            EXPECT_TRUE(missing || known.count(line)) << line;
        }
        if (round % 2) {
            // The frame stands first, so the map must load whatever the junk after it holds. In
            // even rounds only the messages are checked.
            EXPECT_TRUE(out.loaded);
        }
    }
}

TEST(HostileMapDeathTest, RefusedMapEndsTheGameLikeOneWithoutAFrame) {
    auto load = [](const std::string& bytes) {
        std::FILE* stream = std::tmpfile();
        std::fwrite(bytes.data(), 1, bytes.size(), stream);
        std::rewind(stream);
        Level level;
        level.load_map_stream(stream);
    };
    // EXPECT_EXIT runs the load in a child process, so the exit does not end the test run.
    EXPECT_EXIT(load(frame(2, 100000, '.', "")), testing::ExitedWithCode(0),
                "Map too large: .*\nNo map segment found!");
    // The anchors allow this one line only: a frame top that is too long gets no message of its
    // own.
    EXPECT_EXIT(load(frame(5000, 2, '.', "")), testing::ExitedWithCode(0), "^No map segment found!\n$");
}

}  // namespace
