// Hostile text files: the text database, the high-score file and the piece
// dictionary at and past their line limits, with NUL bytes and with junk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/random.h"
#include "mapio/piece_dict.h"
#include "persist/high_scores.h"
#include "test_support.h"
#include "text/text_db.h"
#include "world/item.h"
#include "world/level.h"

namespace {

// Runs three line-based readers on input built in memory: the text database, the high scores and
// the piece dictionary. For each, a table of cases goes up to the line limit and one step past it,
// where reading ends but what came earlier is kept, and a further test feeds it random bytes from
// a fixed seed. The text database and the score table are global, and each load replaces what they
// held. The high-score tests also save and load again, to check that what is written can be read
// back.
template <size_t N>
std::string bytes(const char (&text)[N]) {
    return std::string(text, N - 1);
}

// The rewind puts the reader at the first byte and is also required between writing and reading
// the same stream. The caller closes the stream, which deletes the temporary file.
std::FILE* stream_of(const std::string& text) {
    std::FILE* stream = std::tmpfile();
    if (!stream) return nullptr;
    std::fwrite(text.data(), 1, text.size(), stream);
    std::rewind(stream);
    return stream;
}

std::string junk(std::mt19937& random, size_t size) {
    std::string out(size, '\0');
    // About every seventh byte is a newline, so the junk falls into many short lines instead of
    // ending at the first one over the limit.
    for (char& ch : out) ch = static_cast<char>(random() % 7 == 0 ? '\n' : random());
    return out;
}

// --- text database ---

void load_text(const std::string& text) {
    std::FILE* stream = stream_of(text);
    text_load_stream(stream);
    std::fclose(stream);
}

struct TextCase {
    const char* name;
    std::string input;
    std::vector<std::pair<std::string, std::string>> entries;
};

TEST(HostileTextDbTest, LinesAtAndPastTheLimit) {
    // The two spaces before a body line count towards the limit, so this many characters fill it
    // exactly and one more goes past it.
    const std::string at(TEXT_LINE_MAX - 2, 'x');
    const std::string past(TEXT_LINE_MAX - 1, 'x');
    const std::string long_key(TEXT_LINE_MAX, 'k');
    // A CR before the newline is not counted. A NUL ends its line early, so "ke\0y" is the key
    // "ke", and "bo\0dy" followed by "more" joins up as "bo more".
    const TextCase cases[] = {
        {"body line of 499 characters", "a\n  " + at + "\nb\n  y\n", {{"a", at}, {"b", "y"}}},
        {"body line of 499 characters and CR LF", "a\r\n  " + at + "\r\nb\r\n  y\r\n", {{"a", at}, {"b", "y"}}},
        {"body line of 500 characters ends the file", "a\n  w\n  " + past + "\nb\n  y\n", {{"a", "w"}}},
        {"key of 499 characters", long_key + "\n  y\n", {{long_key, "y"}}},
        {"key of 500 characters ends the file", "a\n  w\n" + long_key + "k\n  y\n", {{"a", "w"}}},
        {"NUL bytes inside a key and a body", bytes("ke\0y\n  bo\0dy\n  more\n"), {{"ke", "bo more"}}},
        {"a line of NUL bytes only reads as an empty line", bytes("a\n\0\0\0\n  y\n"), {{"a", "\n\ny"}}},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        load_text(c.input);
        // An exact count also catches entries left over from the case before.
        ASSERT_EQ(text_entry_count(), static_cast<int>(c.entries.size()));
        for (const auto& entry : c.entries) EXPECT_EQ(std::string(text_get(entry.first.c_str()).text()), entry.second);
    }
    text_free();
}

TEST(HostileTextDbTest, JunkLoadsAndEveryLookupAnswers) {
    std::mt19937 random(61);
    for (int round = 0; round < 30; ++round) {
        load_text(junk(random, random() % 30000));
        EXPECT_NE(text_get("game::help").text(), nullptr);
        // The message names the group and the key joined by "::", and must come out the same
        // whatever the junk held.
        EXPECT_STREQ(text_get2("\x01", "none").text(), "Missing text entry: \"\x01::none\".");
    }
    text_free();
}

// --- high scores ---

struct ScoreCase {
    const char* name;
    std::string file;
    std::vector<std::pair<std::string, int>> table;
};

// Lists the entries in table order, so comparisons check the order as well as the values.
std::vector<std::pair<std::string, int>> score_table() {
    std::vector<std::pair<std::string, int>> out;
    for (int i = 0; i < highscore_count(); ++i) out.emplace_back(highscore_name(i).text(), highscore_score(i));
    return out;
}

std::string scores_path() {
    return temp_path("reliability_scores.txt");
}

void load_scores(const std::string& file) {
    write_file(scores_path(), file);
    highscore_load_file(scores_path().c_str());
}

TEST(HostileHighScoreTest, LinesAtAndPastTheLimit) {
    // With ":5" this name makes a line of 99 characters, with ": 5" one of 100.
    const std::string name97(97, 'n');
    const std::string name99(99, 'n');
    // Scores stop at the ends of int, read as 0 without digits and ignore text after the digits,
    // so "+12abc" is 12. The NUL in the first line of the last case hides its colon, and a line
    // without a colon gives no entry.
    const ScoreCase cases[] = {
        {"line of 99 characters", name97 + ":5\nb: 2\n", {{name97, 5}, {"b", 2}}},
        {"line of 99 characters and CR LF", name97 + ":5\r\nb: 2\r\n", {{name97, 5}, {"b", 2}}},
        {"line of 99 characters and CR, then more", "a: 1\n" + name97 + ":5\rx\nb: 2\n", {{"a", 1}}},
        {"line of 100 characters ends the file", "a: 1\n" + name97 + ": 5\nb: 2\n", {{"a", 1}}},
        {"a name of 99 characters ends the file", "a: 1\n" + name99 + ": 5\nb: 2\n", {{"a", 1}}},
        {"a line of only a colon", ":\nb: 2\n", {{"", 0}, {"b", 2}}},
        {"a score of 99999999999", "a: 99999999999\nb: -99999999999\n", {{"a", INT_MAX}, {"b", INT_MIN}}},
        {"scores without digits or with text after them", "a: x\nb:  +12abc\nc:-\n", {{"a", 0}, {"b", 12}, {"c", 0}}},
        {"NUL bytes inside lines", bytes("a\0: 4\nb: 3\0 9\n"), {{"b", 3}}},
    };
    for (const ScoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        load_scores(c.file);
        EXPECT_EQ(score_table(), c.table);
    }
    std::remove(scores_path().c_str());
}

// Records rewrite "../rooms/highscore.txt", so they run inside a game folder of their own.
class HighScoreFolder : public ::testing::Test {
protected:
    void SetUp() override {
        start_scripted_screen();
        // A writable array, because mkdtemp replaces the X characters in place.
        char name[] = "/tmp/brookvigil-reliability-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder_ = name;
        ASSERT_EQ(mkdir((folder_ + "/saves").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((folder_ + "/rooms").c_str(), 0700), 0);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd_ = cwd;
        // The relative path of the score file now leads to the new rooms folder, so the tests
        // leave a real score file alone.
        ASSERT_EQ(chdir((folder_ + "/saves").c_str()), 0);
    }
    void TearDown() override {
        // The file and its folder have relative paths, so they go while the working directory is
        // still saves. rmdir only takes empty folders, which is why the outer one comes last.
        std::remove(HIGHSCORE_FILE_NAME);
        rmdir("../rooms");
        if (chdir(old_cwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << old_cwd_;
        rmdir((folder_ + "/saves").c_str());
        rmdir(folder_.c_str());
    }

    std::string folder_;
    std::string old_cwd_;
};

TEST_F(HighScoreFolder, ATableWithALineTooLongForTheFileStaysReadable) {
    write_file(HIGHSCORE_FILE_NAME, "# High Score file for Brookvigil\n\nfirst: 1\n");
    highscore_load();
    // The name, ": " and "10" make 103 characters, a line that would end the file for the next
    // reader. The entry counts in memory, so there are 4, but it is missing after the reload,
    // while those recorded after it survive. The name ":" checks that a colon within a name does
    // not confuse the split.
    highscore_record(TextBuffer(std::string(99, 'n').c_str()), 10);
    highscore_record(TextBuffer(":"), 99999);
    highscore_record(TextBuffer("last"), INT_MIN);
    EXPECT_EQ(highscore_count(), 4);
    highscore_load();
    EXPECT_EQ(score_table(), (std::vector<std::pair<std::string, int>>{{"first", 1}, {":", 99999}, {"last", INT_MIN}}));
}

TEST(HostileHighScoreTest, JunkReadsBackAsItWasSaved) {
    std::mt19937 random(83);
    for (int round = 0; round < 30; ++round) {
        load_scores(junk(random, random() % 5000));
        auto first = score_table();
        ASSERT_TRUE(highscore_save_file(scores_path().c_str()));
        highscore_load_file(scores_path().c_str());
        std::vector<std::pair<std::string, int>> kept;
        // A saved line is the name, ": " and the score, and one that would be too long is left
        // out. A name of 97 characters with score 5 can be loaded from ":5", but would be saved as
        // 100 characters and so is dropped.
        for (const auto& e : first)
            if (e.first.size() + 2 + std::to_string(e.second).size() <= HIGHSCORE_LINE_MAX) kept.push_back(e);
        EXPECT_EQ(score_table(), kept) << "round " << round;
    }
    std::remove(scores_path().c_str());
}

// --- piece dictionary ---

std::string cells_of(const Piece* piece) {
    return std::string(piece->cells, PIECE_SIZE * PIECE_SIZE);
}

// Orientation 3, the piece as drawn, is the fifth from the head of a one-piece list.
const Piece* as_drawn(const PieceDict& dict) {
    const Piece* p = dict.pieces;
    // Gives null when the list has fewer than five entries.
    for (int i = 0; i < 4 && p; ++i) p = p->next;
    return p;
}

struct DictCase {
    const char* name;
    std::string file;
    int pieces;
    std::string drawn;  // the cells of the first piece as drawn, when there is one
};

TEST(HostileDictTest, LinesAtAndPastTheLimitAndShortPieces) {
    // Exactly PIECE_LINE_MAX characters. With one more '#' it ends the file before the piece, so
    // no piece is loaded.
    const std::string comment99 = "# " + std::string(PIECE_LINE_MAX - 2, 'c') + "\n";
    const std::string piece = "+-----+\n|^^^^^|\n|^..^^|\n|^^^^^|\n|^^^^^|\n|^^^^^|\n+-----+\n";
    const std::string full = "^^^^^^..^^^^^^^^^^^^^^^^^";
    // One drawn piece counts as 8, one for each orientation. Rows and cells that were not drawn
    // are spaces: "a" and "b" on two rows give "a", four spaces, "b" and 19 more, 25 cells in all.
    const DictCase cases[] = {
        {"line of 99 characters", comment99 + piece, 8, full},
        {"line of 100 characters ends the file", "#" + comment99 + piece, 0, ""},
        {"a piece of one row", "+-----+\n|^^^^^|\n+-----+\n", 8, "^^^^^" + std::string(20, ' ')},
        {"rows of one cell, never closed", "+\n|a\n|b\n", 8, "a    b" + std::string(19, ' ')},
        {"NUL inside a row", bytes("+\n|^\0^^^|\n+\n"), 8, "^" + std::string(24, ' ')},
        {"a row with nothing after the bar", "+\n|\n|\n|\n|\n|\n+\n", 8, std::string(25, ' ')},
    };
    for (const DictCase& c : cases) {
        SCOPED_TRACE(c.name);
        PieceDict dict;
        std::FILE* stream = stream_of(c.file);
        dict.load_stream(stream);
        std::fclose(stream);
        EXPECT_EQ(dict.piece_count(), c.pieces);
        if (c.pieces) {
            ASSERT_NE(as_drawn(dict), nullptr);
            EXPECT_EQ(cells_of(as_drawn(dict)), c.drawn);
        }
    }
}

TEST(HostileDictTest, ReferenceCyclesInItsLegendStopAtEveryCell) {
    PieceDict dict;
    std::FILE* stream = stream_of("a: (a), grass\nb: (c)\nc: water, (b)\n+\n|ab\n+\n");
    dict.load_stream(stream);
    std::fclose(stream);
    Level level;
    level.resize(5, 5);
    testing::internal::CaptureStderr();
    as_drawn(dict)->stamp(level, dict.legend, 0, 0);
    std::string expected =
        "Naive infinite recursion: Try harder!\nSymbol references go round in a circle: expansion stopped.\n";
    // The other 23 cells of the piece are spaces, for which the legend has no line, so each
    // reports a missing symbol.
    for (int cell = 2; cell < PIECE_SIZE * PIECE_SIZE; ++cell) expected += "Did not find symbol  \n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
    // For a the reference comes before grass, so expansion stops with the cell still edge. For b
    // the water of c is placed before the circle closes, and it stays.
    EXPECT_EQ(level.terrain_at(0, 0), TERRAIN_EDGE);
    EXPECT_EQ(level.terrain_at(1, 0), TERRAIN_WATER);
}

int items_on(const Level& level) {
    int n = 0;
    for (const Item* i = level.items; i; i = i->next) ++n;
    return n;
}

// A dictionary's lines are short, but a symbol may have any number of them.
TEST(HostileDictTest, ACellThatMakesTooMuchIsCutWithOneLine) {
    std::string file = "+\n|abc\n+\na: boulder, boulder\na: boulder, boulder\n";
    // Lines of one symbol add up: a has two lines of two boulders and makes 4, and ten references
    // to it give b 40. The boulder of c comes after all its other tokens, so 0 items shows that
    // expansion stopped before reaching it.
    for (int i = 0; i < 10; ++i) file += "b: (a)\n";
    for (int i = 0; i < 12; ++i) file += "c: w, w, w, w, w, w, w, w, w, w, w, w, w, w, w, w, w, w, w, w, w, w\n";
    file += "c: boulder\n";
    PieceDict dict;
    std::FILE* stream = stream_of(file);
    dict.load_stream(stream);
    std::fclose(stream);
    ASSERT_EQ(dict.piece_count(), 8);
    const char* const too_much = "Symbol expands to too much: expansion stopped.\n";
    struct Case {
        char symbol;
        int items;
        std::string errors;
    } const cases[] = {{'a', 4, ""}, {'b', 40, ""}, {'c', 0, too_much}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        // A new level for each symbol, so that items do not add up between cases.
        Level level;
        level.resize(1, 1);
        testing::internal::CaptureStderr();
        level.apply_symbol(0, 0, dict.legend, c.symbol);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.errors);
        EXPECT_EQ(items_on(level), c.items);
    }
}

TEST(HostileDictTest, JunkDictionariesStillGrowAMap) {
    start_scripted_screen();
    std::mt19937 random(97);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        std::string file = junk(random, random() % 8000);
        // Half of the rounds hide pieces among the junk.
        if (round % 2) file = "^: icy mountain\n+\n|^^^^^|\n|^   ^|\n|^ ^ ^|\n|^   ^|\n|^^^^^|\n+\n" + file;
        PieceDict dict;
        std::FILE* stream = stream_of(file);
        dict.load_stream(stream);
        std::fclose(stream);
        EXPECT_EQ(dict.piece_count() % 8, 0);
        rand_seed(static_cast<uint32_t>(round));
        Level level;
        testing::internal::CaptureStderr();
        level.generate_random_with(dict, 0, 1, 1);
        // Ends the capture and drops the text, since junk legends may print messages that do not
        // matter here. What counts is that a map of full size comes out even if the dictionary has
        // no pieces.
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(level.width, 25);
        EXPECT_EQ(level.height, 25);
    }
}

}  // namespace
