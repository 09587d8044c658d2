/*
 * Loads text files into the keyed text table and compares the bodies that come back for each key.
 * The cases cover joined lines, missing keys, the limit on line length, carriage returns and files
 * that cannot be opened. The table is shared by the whole program: a load replaces its contents,
 * and TearDown frees it after each test. Lookups therefore have to follow the load within the same
 * test.
 */
#include "text/text_db.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Returns a temporary string; callers take c_str() inside the load call, so it lives until the
// load is done.
std::string fixture(const char* name) {
    return std::string(BROOKVIGIL_FIXTURES) + "/text/" + name;
}

// The body is a std::string so that rows can be built from long runs of one letter.
struct EntryCase {
    const char* key;
    std::string body;
};

class TextDbTest : public ::testing::Test {
protected:
    void TearDown() override { text_free(); }
    void expect_entries(const EntryCase* begin, const EntryCase* end) {
        for (const EntryCase* c = begin; c != end; ++c) EXPECT_EQ(c->body, text_get(c->key).text()) << c->key;
    }
};

TEST_F(TextDbTest, BodiesAreJoinedByIndentation) {
    text_load_file(fixture("joining.txt").c_str());
    const EntryCase cases[] = {
        {"mob::Primus", "First sentence.  Second sentence.\n\n"},
        {"game::lose", "Last words."},
        {"game::help", "Walk about.\n  deep one\n     deeper back to joining one blank tab.  and after a full stop"},
        {"game::empty", ""},
        {"game::quote", "He said \"go!\"  and went."},
        {"game::paras", "One.\n\nTwo."},
        {"game::verse", "\n    roses"},
        {"game::last", "Ends at the end of the file"},
    };
    expect_entries(std::begin(cases), std::end(cases));
    // Both copies of the duplicated key are stored; the first one answers.
    EXPECT_EQ(9, text_entry_count());
}

// Keys are compared with their case, so "mob::primus" does not find "mob::Primus". The answer
// quotes the key as it was asked for, blanks included.
TEST_F(TextDbTest, MissingKeysGiveAVisibleSentence) {
    text_load_file(fixture("joining.txt").c_str());
    EXPECT_STREQ("Missing text entry: \"mob::primus\".", text_get("mob::primus").text());
    EXPECT_STREQ("Missing text entry: \"not a key\".", text_get("not a key").text());
    EXPECT_STREQ("Missing text entry: \"   not a key\".", text_get("   not a key").text());
    EXPECT_STREQ("Missing text entry: \"# a comment right after a body ends it\".",
                 text_get("# a comment right after a body ends it").text());
    EXPECT_STREQ("Last words.", text_get2("game", "lose").text());
    EXPECT_STREQ("Missing text entry: \"fire::Treo\".", text_get2("fire", "Treo").text());
}

// The entry being read when the long line comes keeps what it has gathered, while "game::after" is
// not stored, hence a count of 2.
TEST_F(TextDbTest, TooLongLineEndsTheReading) {
    text_load_file(fixture("long_line.txt").c_str());
    const EntryCase cases[] = {
        {"game::before", "Kept."},
        {"game::cut", "Early line.  " + std::string(495, 'x')},
        {"game::after", "Missing text entry: \"game::after\"."},
    };
    expect_entries(std::begin(cases), std::end(cases));
    EXPECT_EQ(2, text_entry_count());
}

TEST_F(TextDbTest, CarriageReturnsEndLinesAndDoNotCountTowardsTheLimit) {
    text_load_file(fixture("crlf.txt").c_str());
    const EntryCase cases[] = {
        {"game::crlf", "Joined words.\n\n"},
        {"game::full", std::string(495, 'z')},
        {"game::tail", "Tail."},
    };
    expect_entries(std::begin(cases), std::end(cases));
    EXPECT_EQ(3, text_entry_count());
}

// Four blanks and 495 letters make 499 characters, which are read; one letter more makes 500, and
// the whole line is left out, so the body stays "Head."
TEST_F(TextDbTest, LongLineAtTheEndOfAFileWithoutLineFeed) {
    struct LimitCase {
        std::string last_line;
        // Null stands for the joined body, which is built in the loop below.
        const char* expected_body;
    };
    const LimitCase cases[] = {
        {"    " + std::string(495, 'q'), nullptr},  // 499 characters are read
        {"    " + std::string(496, 'q'), "Head."},  // 500 are not
        {"    " + std::string(5000, 'q'), "Head."},
    };
    for (const LimitCase& c : cases) {
        std::FILE* stream = std::tmpfile();
        ASSERT_NE(nullptr, stream);
        std::fputs(("game::k\n    Head.\n" + c.last_line).c_str(), stream);
        // The stream stands at its end after the writing, so it must go back to the start before
        // it is read.
        std::rewind(stream);
        text_load_stream(stream);
        // The loader leaves the stream open, so closing it is up to the caller; a tmpfile() is
        // removed on closing.
        std::fclose(stream);
        // Two blanks join the lines because "Head." ends a sentence.
        std::string expected = c.expected_body ? c.expected_body : "Head.  " + std::string(495, 'q');
        EXPECT_EQ(expected, text_get("game::k").text()) << c.last_line.size();
        EXPECT_EQ(1, text_entry_count());
    }
}

TEST_F(TextDbTest, NoFileLeavesAnEmptyTable) {
    text_load_file(fixture("joining.txt").c_str());
    // Shows that there was something to lose: a failed load empties the table and does not keep
    // the old entries.
    ASSERT_GT(text_entry_count(), 0);
    text_load_file(fixture("does_not_exist.txt").c_str());
    EXPECT_EQ(0, text_entry_count());
    EXPECT_STREQ("Missing text entry: \"game::lose\".", text_get("game::lose").text());
    text_load_stream(nullptr);
    EXPECT_EQ(0, text_entry_count());
    // TearDown frees once more, so text_free() has to accept a table that is already empty.
    text_free();
    EXPECT_STREQ("Missing text entry: \"\".", text_get(nullptr).text());
}

TEST_F(TextDbTest, LoadReadsTheFileBesideTheWorkingDirectory) {
    // mkdtemp() writes the final name over the X characters, so this must be a writable array.
    char root[] = "/tmp/text_db_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(root));
    const std::string saves = std::string(root) + "/saves";
    const std::string file = std::string(root) + "/text.txt";
    ASSERT_EQ(0, mkdir(saves.c_str(), 0700));
    std::FILE* out = std::fopen(file.c_str(), "w");
    ASSERT_NE(nullptr, out);
    std::fputs("welcome::You\n    Hello.\n", out);
    std::fclose(out);

    char previous[4096];
    ASSERT_NE(nullptr, getcwd(previous, sizeof previous));
    ASSERT_EQ(0, chdir(saves.c_str()));
    text_load();
    // The working directory belongs to the whole process, so it is restored before anything else;
    // EXPECT lets the cleanup below run even if this fails.
    EXPECT_EQ(0, chdir(previous));
    EXPECT_STREQ("Hello.", text_get2("welcome", "You").text());

    // rmdir() removes empty directories only, so the file and "saves" go before the root.
    std::remove(file.c_str());
    rmdir(saves.c_str());
    rmdir(root);
}

TEST_F(TextDbTest, ShippedTextsHoldEveryKeyTheGameAsksFor) {
    text_load_file((std::string(BROOKVIGIL_SOURCE_DIR) + "/game/text.txt").c_str());
    for (const char* key :
         {"welcome::You", "welcomeback::You", "game::help", "game::about", "game::victory", "game::lose", "mob::You",
          "mob::Primus", "mob::Deuce", "mob::Treo", "exit::You", "fire::You"}) {
        TextBuffer body = text_get(key);
        EXPECT_TRUE(body.non_empty()) << key;
        // rfind() with position 0 can match at the very start alone, so this tests for a prefix.
        EXPECT_NE(0, std::string(body.text()).rfind("Missing text entry", 0)) << key;
    }
}

}  // namespace
