/*
 * Exercises the high score table through its file, its entries in memory and the messages it
 * prints. The fixture builds a scratch folder, changes into its saves folder and routes messages
 * to a panel of its own; teardown undoes the last two. Tests typically write a table file, load
 * it, record scores and then compare entries, file contents and panel text. The table outlives a
 * single test, so setup ends by loading from a folder that has no file yet, which leaves it empty.
 */
#include "persist/high_scores.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "display/text_panel.h"
#include "persist_files.h"
#include "test_support.h"
#include "text/message.h"

namespace {

using Entries = std::vector<std::pair<std::string, int>>;

// Keeps table order and repeated names, so comparing the result checks both.
Entries table_entries() {
    Entries out;
    for (int i = 0; i < highscore_count(); ++i) out.emplace_back(highscore_name(i).text(), highscore_score(i));
    return out;
}

// The lines the game writes above the entries; neither reads back as an entry.
const char HEADER[] = "# High Score file for Brookvigil\n\n";

// The game runs in saves/ and keeps its table in ../rooms/highscore.txt.
class HighScoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mkdir(folder.file("rooms").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(folder.file("saves").c_str(), 0755), 0);
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        old_cwd = here;
        // This has to come before the load below, because the game finds its table relative to the
        // working directory.
        ASSERT_EQ(chdir(folder.file("saves").c_str()), 0);
        msg_set_panel(&panel);
        panel.clear();
        msg_print("");
        highscore_load();
    }
    void TearDown() override {
        // The fixture's panel is about to be destroyed, so messages must stop going to it first.
        msg_set_panel(&g_msg_panel);
        // The working directory is left before the folder member's destructor deletes it. Later
        // tests in the process would inherit a wrong directory, so failing to return is reported.
        if (chdir(old_cwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << old_cwd;
    }
    void load(const std::string& contents) {
        write_file(table_path, contents);
        highscore_load();
    }
    // The panel's lines joined by blanks, trailing blanks dropped.
    std::string panel_text() {
        std::string text;
        // Eight matches the panel made below; empty lines add no blank.
        for (int i = 0; i < 8; ++i) {
            std::string line = panel.line(i);
            if (!line.empty()) text += (text.empty() ? "" : " ") + line;
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }
    // Keeps the lines apart. Asking for one line more than the listing needs, and expecting it
    // empty, shows that the listing ends there.
    std::vector<std::string> panel_lines(int count) {
        std::vector<std::string> lines;
        for (int i = 0; i < count; ++i) lines.emplace_back(panel.line(i));
        return lines;
    }

    // Declared before table_path, whose initialiser calls it; members are initialised in
    // declaration order. The path is absolute, so it still holds after the change of directory.
    TempFolder folder;
    std::string table_path = folder.file("rooms/highscore.txt");
    std::string old_cwd;
    TextPanel panel{200, 8};
};

TEST_F(HighScoreTest, MissingFileGivesAnEmptyTable) {
    EXPECT_EQ(highscore_count(), 0);
    EXPECT_EQ(highscore_best("anything"), -1);
}

TEST_F(HighScoreTest, ReadingFollowsTheLineRules) {
    // The last colon splits a line, so "a:b: 9" is the name a:b with score 9. The score is the
    // leading number: text after it is dropped, and no number counts as 0. Blanks in a name are
    // kept, and a repeated name gives a second entry. The limit leaves out the line feed:
    // HIGHSCORE_LINE_MAX - 3 letters plus the three characters of ": 1" fill it exactly.
    load(
        "# comment: not an entry\n"
        "\n"
        "no colon here\n"
        "river: 120\n"
        "plain:7\n"
        "signed:  -3 points\n"
        "empty score:\n"
        "spaced : 4\n"
        "crlf: 6\r\n"
        "a:b: 9\n"
        "lake:: 2\n"
        "river: 5\n"
        " indented: 8\n" +
        std::string(HIGHSCORE_LINE_MAX - 3, 'x') + ": 1\n"    // exactly the longest line read
        + std::string(HIGHSCORE_LINE_MAX - 2, 'y') + ": 1\n"  // one longer: reading ends here
        + "after: 3\n");
    const Entries expected = {
        {"river", 120},
        {"plain", 7},
        {"signed", -3},
        {"empty score", 0},
        {"spaced ", 4},
        {"crlf", 6},
        {"a:b", 9},
        {"lake:", 2},
        {"river", 5},
        {" indented", 8},
        {std::string(HIGHSCORE_LINE_MAX - 3, 'x'), 1},
    };
    EXPECT_EQ(table_entries(), expected);
    EXPECT_EQ(highscore_best("river"), 120);  // the first occurrence counts
    EXPECT_EQ(highscore_best("spaced"), -1);  // the trailing space is part of the name
    // Names are compared with case, and -1 stands for a name that is not in the table.
    EXPECT_EQ(highscore_best("Plain"), -1);
}

TEST_F(HighScoreTest, HeaderOnlyFileReadsEmptyAndShowsNoWins) {
    load(HEADER);
    EXPECT_EQ(highscore_count(), 0);
    highscore_show();
    EXPECT_EQ(panel_lines(3), (std::vector<std::string>{"High Scores:", "No maps won yet.", ""}));
}

TEST_F(HighScoreTest, ShowListsEveryEntryInTableOrder) {
    load("zeta: 40\nalpha: 7\n");
    highscore_show();
    EXPECT_EQ(panel_lines(4), (std::vector<std::string>{"High Scores:", "zeta: 40", "alpha: 7", ""}));
}

TEST_F(HighScoreTest, RecordingANewMapAppendsToTableAndFile) {
    load("# my notes\nzeta: 40\n");
    highscore_record("alpha", 12);
    EXPECT_EQ(table_entries(), (Entries{{"zeta", 40}, {"alpha", 12}}));
    // The file is written anew from the table in memory, so the player's own comment gives way to
    // the standard header.
    EXPECT_EQ(read_file(table_path), std::string(HEADER) + "zeta: 40\nalpha: 12\n");
}

TEST_F(HighScoreTest, RecordingAKnownMapKeepsALowerScoreOut) {
    struct RecordCase {
        const char* name;
        int score;
        bool rewritten;
        int best_after;
    };
    const RecordCase cases[] = {
        {"lower score leaves table and file alone", 39, false, 40},
        {"equal score rewrites the file", 40, true, 40},
        {"higher score replaces the best", 41, true, 41},
    };
    // The comment line tells a rewritten file from an untouched one: with an equal score the
    // entries are the same in both, and only the header differs.
    const std::string original = "# hand-written comment\nzeta: 40\nalpha: 7\n";
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets both file and table, so the result of one case does not become the best score of
        // the next.
        load(original);
        highscore_record("zeta", c.score);
        EXPECT_EQ(table_entries(), (Entries{{"zeta", c.best_after}, {"alpha", 7}}));
        std::string expected =
            c.rewritten ? std::string(HEADER) + "zeta: " + std::to_string(c.best_after) + "\nalpha: 7\n" : original;
        EXPECT_EQ(read_file(table_path), expected);
    }
}

TEST_F(HighScoreTest, NameWithAColonReadsBackWhole) {
    highscore_record("dam: the sequel", 30);
    highscore_record("trailing ", 5);
    // Reloading replaces the entries in memory, so the comparison below sees what the file holds.
    // The first line is "dam: the sequel: 30", which reads back whole because the last colon
    // splits it.
    highscore_load();
    EXPECT_EQ(table_entries(), (Entries{{"dam: the sequel", 30}, {"trailing ", 5}}));
}

TEST_F(HighScoreTest, EntryTooLongForALineStaysOutOfTheFile) {
    // With ": 2" added the line would be three characters over the limit. Reading stops at such a
    // line, so writing it would also lose the entry "last" after it.
    std::string long_name(HIGHSCORE_LINE_MAX, 'n');
    highscore_record("first", 1);
    highscore_record(long_name.c_str(), 2);
    highscore_record("last", 3);
    EXPECT_EQ(highscore_best(long_name.c_str()), 2);
    highscore_load();
    EXPECT_EQ(table_entries(), (Entries{{"first", 1}, {"last", 3}}));
}

TEST_F(HighScoreTest, UnwritableFolderKeepsTheScoreInMemory) {
    // rmdir takes only an empty folder, which rooms still is here. Without it the save fails with
    // ENOENT.
    ASSERT_EQ(rmdir(folder.file("rooms").c_str()), 0);
    highscore_record("alpha", 12);
    EXPECT_EQ(highscore_best("alpha"), 12);
    EXPECT_EQ(panel_text(), std::string("The high scores could not be saved: ") + std::strerror(ENOENT) + ".");
    std::string reason;
    EXPECT_FALSE(highscore_save_file(HIGHSCORE_FILE_NAME, &reason));
    EXPECT_EQ(reason, std::strerror(ENOENT));
    sigset_t mask;
    // With a null new set this only reads the current mask, and SIG_BLOCK has no effect. It shows
    // that a failed save also lets SIGINT through again.
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    EXPECT_FALSE(sigismember(&mask, SIGINT));  // held only while writing
}

TEST_F(HighScoreTest, FailedRewriteKeepsTheOldFile) {
    const std::string original = "# kept only while no rewrite succeeds\nzeta: 40\n";
    load(original);
    rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit small = old_limit;
    small.rlim_cur = 10;  // shorter than the header
    // Writing past the size limit raises SIGXFSZ, which ends the process by default. Ignored, it
    // lets the write fail with EFBIG, so this must come before the limit is lowered.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    highscore_record("alpha", 12);
    bool saved = highscore_save_file(HIGHSCORE_FILE_NAME);
    // The limit binds the whole process, so it is lifted before the checks, whose output may
    // itself go to a file. Only the soft limit was lowered, so it may be raised again without
    // privileges.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(panel_text(), std::string("The high scores could not be saved: ") + std::strerror(EFBIG) + ".");
    EXPECT_EQ(read_file(table_path), original);
    // A leftover temporary file would show up here.
    EXPECT_EQ(folder.entries("rooms"), std::vector<std::string>{"highscore.txt"});
    EXPECT_EQ(highscore_best("alpha"), 12);
}

// A shared table lives elsewhere behind a link in the rooms folder: the new
// table replaces the file the link leads to, with that file's permissions.
TEST_F(HighScoreTest, ALinkToAFileIsWrittenThroughAndKept) {
    ASSERT_EQ(mkdir(folder.file("shared").c_str(), 0755), 0);
    const std::string shared = folder.file("shared/scores.txt");
    write_file(shared, "# shared\nzeta: 40\n");
    // Unlike the mode given when a file is created, chmod is not narrowed by the umask, so the
    // group write bit is certain to be set.
    ASSERT_EQ(chmod(shared.c_str(), 0664), 0);
    ASSERT_EQ(symlink("../shared/scores.txt", table_path.c_str()), 0);
    highscore_load();
    highscore_record("alpha", 12);
    EXPECT_EQ(read_file(shared), std::string(HEADER) + "zeta: 40\nalpha: 12\n");
    struct stat entry;
    // lstat looks at the link itself, where stat below follows it. Renaming a new file over
    // table_path would have turned the link into a plain file.
    ASSERT_EQ(lstat(table_path.c_str(), &entry), 0);
    EXPECT_TRUE(S_ISLNK(entry.st_mode));
    ASSERT_EQ(stat(shared.c_str(), &entry), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(entry.st_mode & 07777, 0664u);
    EXPECT_EQ(folder.entries("shared"), std::vector<std::string>{"scores.txt"});
    EXPECT_EQ(panel_text(), "");
}

TEST_F(HighScoreTest, ALinkThatCannotBeFollowedIsLeftAloneAndReported) {
    ASSERT_EQ(mkdir(folder.file("folder").c_str(), 0755), 0);
    struct Case {
        const char* leads_to;
        const char* reason;
    } const cases[] = {
        {"../nothing.txt", "its link leads to no file"},
        {"../folder", "its link leads to something other than a file"},
        {"highscore.txt", "its link leads to no file"},  // a link to itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leads_to);
        // In the first round there is nothing to remove, so the result is not checked.
        unlink(table_path.c_str());
        ASSERT_EQ(symlink(c.leads_to, table_path.c_str()), 0);
        panel.clear();
        // From the second round on alpha already stands at 12. An equal score still causes a
        // write, so each case gets its own report.
        highscore_record("alpha", 12);
        EXPECT_EQ(panel_text(), std::string("The high scores could not be saved: ") + c.reason + ".");
        char link[256] = {};
        // readlink adds no closing zero; the cleared buffer and the byte held back supply it.
        ASSERT_GT(readlink(table_path.c_str(), link, sizeof link - 1), 0);
        EXPECT_STREQ(link, c.leads_to);
        EXPECT_EQ(folder.entries("rooms"), std::vector<std::string>{"highscore.txt"});
    }
    EXPECT_EQ(folder.entries("folder"), std::vector<std::string>{});
    // Writing through the dangling link would have created this file.
    EXPECT_EQ(access(folder.file("nothing.txt").c_str(), F_OK), -1);
    EXPECT_EQ(highscore_best("alpha"), 12);
}

}  // namespace
