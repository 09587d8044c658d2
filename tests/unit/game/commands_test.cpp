/*
 * Plays the game's commands with scripted keys: a test lays out a small map, queues keys, runs the
 * loop for one or more iterations and then looks at the printed log, the turn counter, the level
 * and the files in the rooms folder. The fixture's loop state and the global level and father are
 * shared by the test and the code it drives, so values needed from before a command are read
 * before the loop runs. Many tests also check that the key queue is empty, which shows that a
 * command asked exactly the questions the script answers. The cursor and the key table are called
 * directly, without the loop.
 */
#include "game/commands.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/turn_clock.h"
#include "creature/creature.h"
#include "creature/creature_actions.h"
#include "display/colour.h"
#include "display/screen.h"
#include "game/game_loop.h"
#include "game_fixture.h"
#include "persist/high_scores.h"
#include "world/item.h"
#include "world/level.h"

namespace fs = std::filesystem;

namespace {

// One key with the step it should give. A refused key still has a step here, and it is 0, 0.
struct DirectionCase {
    int key;
    bool allow_run;
    bool accepted;
    int dx;
    int dy;
};

TEST(KeyToDirection, MapsEveryKeyOfTheTable) {
    const DirectionCase cases[] = {
        {'7', false, true, -1, -1},
        {'y', false, true, -1, -1},
        {'8', false, true, 0, -1},
        {'k', false, true, 0, -1},
        {KEYCODE_UP, false, true, 0, -1},
        {'9', false, true, 1, -1},
        {'u', false, true, 1, -1},
        {'4', false, true, -1, 0},
        {'h', false, true, -1, 0},
        {KEYCODE_LEFT, false, true, -1, 0},
        {'.', false, true, 0, 0},
        {'5', false, true, 0, 0},
        {'6', false, true, 1, 0},
        {'l', false, true, 1, 0},
        {KEYCODE_RIGHT, false, true, 1, 0},
        {'1', false, true, -1, 1},
        {'b', false, true, -1, 1},
        {'2', false, true, 0, 1},
        {'j', false, true, 0, 1},
        {KEYCODE_DOWN, false, true, 0, 1},
        {'3', false, true, 1, 1},
        {'n', false, true, 1, 1},
        // Run keys move five squares, and only where running is allowed.
        {'Y', true, true, -5, -5},
        {'K', true, true, 0, -5},
        {'U', true, true, 5, -5},
        {'H', true, true, -5, 0},
        {'L', true, true, 5, 0},
        {'B', true, true, -5, 5},
        {'J', true, true, 0, 5},
        {'N', true, true, 5, 5},
        {'K', false, false, 0, 0},
        {'N', false, false, 0, 0},
        {'q', true, false, 0, 0},
        {'0', true, false, 0, 0},
        {'Q', true, false, 0, 0},
        {0, false, false, 0, 0},
    };
    for (const DirectionCase& c : cases) {
        // No row expects 99, so a call that leaves either output unwritten fails, even for a key
        // it refuses.
        int dx = 99;
        int dy = 99;
        EXPECT_EQ(key_to_direction(c.key, &dx, &dy, c.allow_run), c.accepted) << "key " << c.key;
        EXPECT_EQ(dx, c.dx) << "key " << c.key;
        EXPECT_EQ(dy, c.dy) << "key " << c.key;
    }
}

class CommandTest : public GameFixture {};

// The prompt field says whether "> " must turn up in the log after the command.
struct QuietCase {
    const char* keys;
    const char* shown;  // a text the command prints, or "" for none
    bool prompt;
};

// The field is laid out once and the rows run one after another in the same game. The father must
// therefore still stand on (3, 3) after each row, and a row that moved him would also make the
// later ones fail.
TEST_F(CommandTest, CommandsThatOnlyShowOrAskLeaveTheTurnAlone) {
    const QuietCase cases[] = {
        {"i", "You are carrying:\n  Nothing.", true},
        {"?", "Help:\nWalk with the keys.", true},
        {"a", "About:\nA small game.", true},
        {"z", "Welcome home.", true},
        {"S", "High Scores:\nNo maps won yet.", true},
        {"o9\r", "You decide not to save.", true},
        {"p9", "You decide to keep quiet.", true},
        {"x\x1b", "", true},
        // The key that ends the overview is not a step.
        {"Mk", "The whole map.  Hit a key.  ", true},
        {"w\x1b", "Autowalk to where?  Cancelled.  ", false},
        {"K", "", false},
        {"q", "", false},
        {"Z", "", false},
    };
    play_field();
    for (const QuietCase& c : cases) {
        clear_log();
        push_keys(c.keys);
        int turn = turn_number();
        loop_iteration(state_);
        EXPECT_EQ(turn_number(), turn) << c.keys;
        EXPECT_FALSE(state_.acted_last_turn) << c.keys;
        EXPECT_EQ(g_father->x, 3) << c.keys;
        EXPECT_EQ(g_father->y, 3) << c.keys;
        EXPECT_NE(log().find(c.shown), std::string::npos) << c.keys << " printed:\n" << log();
        EXPECT_EQ(log().find("> ") != std::string::npos, c.prompt) << c.keys << " printed:\n" << log();
        EXPECT_TRUE(keys_used_up()) << c.keys;
    }
    // Keys that are no command print nothing at all.
    clear_log();
    push_keys("K");
    loop_iteration(state_);
    // Line breaks are allowed here; the search finds nothing when the log is empty or holds only
    // those.
    EXPECT_EQ(log().find_first_not_of("\n"), std::string::npos) << log();
}

// The map holds Primus alone, so child 2, Deuce, is missing for each of the four speaking
// commands. The refusal has to come after the child is chosen, yet cost no turn.
TEST_F(CommandTest, SpeakingToAChildWhoIsGoneFreezesWithoutUsingTheTurn) {
    play({"#####", "# @1#", "#####"}, {"#: wall", " : grass", "@: ( ), You", "1: ( ), Primus"});
    for (const char* keys : {"s2", "p2", "r2", "t2"}) {
        clear_log();
        push_keys(keys);
        int turn = turn_number();
        loop_iteration(state_);
        EXPECT_NE(log().find("You start to speak but then you freeze.  Deuce is dead!  "), std::string::npos)
            << keys << ":\n"
            << log();
        EXPECT_EQ(turn_number(), turn) << keys;
        EXPECT_FALSE(state_.acted_last_turn) << keys;
        EXPECT_TRUE(keys_used_up()) << keys;
    }
    clear_log();
    push_keys("s2");
    loop_iteration(state_);
    // The question offers all three numbers although only one child is on the map, so the range
    // does not give away who is gone.
    EXPECT_NE(log().find("Scold who? (1-3)\n"), std::string::npos) << log();
}

// The key t is followed by the child's number and then a line of text ended by the return key.
// Unlike speaking to a missing child, this moves the clock by exactly one turn.
TEST_F(CommandTest, TalkingRepeatsTheWordsAndUsesTheTurn) {
    play({"#####", "# @1#", "#####"}, {"#: wall", " : grass", "@: ( ), You", "1: ( ), Primus"});
    push_keys("t1hold on\r");
    int turn = turn_number();
    loop_iteration(state_);
    EXPECT_NE(log().find("You say: \"hold on\""), std::string::npos) << log();
    EXPECT_EQ(turn_number(), turn + 1);
    EXPECT_TRUE(state_.acted_last_turn);
}

TEST_F(CommandTest, DropMarksTheItemPlacedAndInventoryListsWhatIsCarried) {
    play_field();
    creature_add_item(g_father, item_new(ITEM_SMALL_ROCK));
    push_keys("i");
    loop_iteration(state_);
    EXPECT_NE(log().find("You are carrying:\n  "), std::string::npos) << log();
    EXPECT_NE(log().find("small rock"), std::string::npos) << log();
    EXPECT_EQ(log().find("Nothing."), std::string::npos) << log();

    // With a single item carried, d needs no second key to say which one. The item leaves the
    // father's list and lies on his own square, (3, 3).
    push_keys("d");
    loop_iteration(state_);
    EXPECT_EQ(g_father->items, nullptr);
    Item* dropped = g_current_level->item_at(3, 3);
    ASSERT_NE(dropped, nullptr);
    EXPECT_TRUE(dropped->placed);
    EXPECT_TRUE(state_.acted_last_turn);
}

// All fifty turns pass within one loop iteration, yet the father is not counted as having acted.
TEST_F(CommandTest, WatchingTheWaterAdvancesFiftyTurnsWithoutMovingAnyone) {
    play_field();
    push_keys("+");
    int turn = turn_number();
    loop_iteration(state_);
    EXPECT_EQ(turn_number(), turn + 50);
    EXPECT_FALSE(state_.acted_last_turn);
    EXPECT_NE(log().find("You stop and watch the water...  "), std::string::npos) << log();
}

TEST_F(CommandTest, SaveAsCleansTheNameAndKeepsAMapExtension) {
    play_field();
    // A text that the map writer would not produce, so a file shows whether it came from the
    // initial map (choice 1) or from the current one (choice 0).
    g_current_level->map_text.assign("initial text\n");
    // The colon and the slash each become an underscore, so the answer cannot name a subfolder:
    // my:map/one is written as my_map_one.map.
    push_keys("o0\rmy:map/one\r");
    loop_iteration(state_);
    EXPECT_EQ(read_file(rooms_ + "/my_map_one.map"), std::string(g_current_level->write_map_text().text()));
    EXPECT_STREQ(g_current_level->map_name.text(), "my_map_one");
    EXPECT_NE(screen_text()[0].find("my_map_one"), std::string::npos);

    // The extension is recognised in capitals too. The file keeps the name as typed, with no
    // second .map added, while the level's name loses the extension and becomes Lake.
    push_keys("o1\rLake.MAP\r");
    loop_iteration(state_);
    EXPECT_EQ(read_file(rooms_ + "/Lake.MAP"), "initial text\n");
    EXPECT_FALSE(fs::exists(rooms_ + "/Lake.MAP.map"));
    EXPECT_STREQ(g_current_level->map_name.text(), "Lake");
    EXPECT_TRUE(keys_used_up());
}

TEST_F(CommandTest, SaveAsRefusesAnswersThatNameNoFile) {
    play_field();
    // In turn: a choice that is not offered, an empty choice, an empty name, and the two names
    // that stand for folders. Each script ends where the command must give up, so a further
    // question would find no key.
    for (const char* keys : {"o2\r", "o\r", "o0\r\r", "o0\r..\r", "o1\r.\r"}) {
        clear_log();
        push_keys(keys);
        loop_iteration(state_);
        EXPECT_NE(log().find("You decide not to save.\n"), std::string::npos) << keys << ":\n" << log();
        EXPECT_TRUE(keys_used_up()) << keys;
    }
    EXPECT_TRUE(fs::is_empty(rooms_));
    // The answer ".." would lead to this folder above the rooms, so its contents are checked as
    // well.
    EXPECT_TRUE(fs::exists(root_ + "/text.txt"));
    EXPECT_FALSE(g_current_level->map_name.non_empty());
}

// Map export: a failed or refused write leaves the files and the level's name
// as they were.
class MapExportTest : public GameFixture {
protected:
    // The old text is one that no export here writes, so finding it later proves that the file was
    // left alone.
    void SetUp() override {
        GameFixture::SetUp();
        write_file(rooms_ + "/lake.map", "the old lake\n");
    }
    // The log is cleared first, so printed() sees the messages of the latest export only.
    void export_with(const std::string& keys) {
        clear_log();
        push_keys(keys);
        loop_iteration(state_);
        EXPECT_TRUE(keys_used_up()) << keys;
    }
    bool printed(const std::string& text) const { return log().find(text) != std::string::npos; }
    // Written afresh from the level at each call, so compare it with a file before anything on the
    // level changes.
    std::string current_map() const { return g_current_level->write_map_text().text(); }
};

TEST_F(MapExportTest, AnExistingMapIsReplacedOnlyWhenThePlayerSaysSo) {
    play_field();
    // The keys are the command, the choice of the current map, the name, and the answer to the
    // question about replacing. Refusing must leave the level without a name as well as the file
    // unchanged.
    export_with("o0\rlake\rn");
    EXPECT_TRUE(printed("lake.map exists.  Replace it? (y/N)\n")) << log();
    EXPECT_TRUE(printed("You decide not to save.\n")) << log();
    EXPECT_EQ(read_file(rooms_ + "/lake.map"), "the old lake\n");
    EXPECT_FALSE(g_current_level->map_name.non_empty());

    export_with("o0\rlake\ry");
    EXPECT_EQ(read_file(rooms_ + "/lake.map"), current_map());
    EXPECT_STREQ(g_current_level->map_name.text(), "lake");

    // A new name is not asked about.
    export_with("o0\rpond\r");
    EXPECT_FALSE(printed("exists")) << log();
    EXPECT_EQ(read_file(rooms_ + "/pond.map"), current_map());
}

// The file size limit stands in for a full disk.
TEST_F(MapExportTest, AFailedWriteChangesNeitherTheFileNorTheName) {
    play_field();
    // 5000 bytes against a limit of 1000, so the write is certain to hit the limit.
    g_current_level->map_text.assign(std::string(5000, 'x').c_str());
    rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit small = old_limit;
    // Only the soft limit is lowered. The hard one stays, which lets the process raise the soft
    // limit again afterwards without special rights.
    small.rlim_cur = 1000;
    // Passing the size limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with EFBIG instead, and that is the error the message must name.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // One export over an existing file and one to a new name, since both must leave the folder as
    // it was.
    export_with("o1\rlake\ry");
    export_with("o1\rnew\r");
    // The limit holds for the whole process, so it is lifted before the checks run and anything
    // else writes a file.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_TRUE(printed(std::string("The map could not be saved: ") + std::strerror(EFBIG) + ".\n")) << log();
    EXPECT_EQ(read_file(rooms_ + "/lake.map"), "the old lake\n");
    EXPECT_EQ(fs::directory_iterator(rooms_)->path().filename(), "lake.map");
    // One entry means that neither new.map nor a half-written helper file stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(rooms_), fs::directory_iterator()), 1) << "no other file";
    EXPECT_FALSE(g_current_level->map_name.non_empty());
    EXPECT_EQ(screen_text()[0].find("lake"), std::string::npos);
}

TEST_F(MapExportTest, ALinkIsWrittenThroughOnlyToAMapInTheRoomsFolder) {
    play_field();
    write_file(root_ + "/outside.txt", "not a map\n");
    // A relative link is resolved from the folder it lies in, so this one leads to outside.txt
    // above the rooms, while alias.map leads to lake.map beside it. The third has no file at its
    // end.
    fs::create_symlink("../outside.txt", rooms_ + "/out.map");
    fs::create_symlink("lake.map", rooms_ + "/alias.map");
    fs::create_symlink("missing.map", rooms_ + "/nowhere.map");

    // The y is used up here and in the next export, so the question about replacing is asked even
    // when the link is refused afterwards.
    export_with("o0\rout\ry");
    EXPECT_TRUE(printed("The map could not be saved: its link leads outside the rooms folder.\n")) << log();
    export_with("o0\rnowhere\ry");
    EXPECT_TRUE(printed("The map could not be saved: its link leads to no file.\n")) << log();
    EXPECT_EQ(read_file(root_ + "/outside.txt"), "not a map\n");
    EXPECT_TRUE(fs::is_symlink(rooms_ + "/out.map"));
    // Writing through the broken link would have created this file.
    EXPECT_FALSE(fs::exists(rooms_ + "/missing.map"));
    EXPECT_FALSE(g_current_level->map_name.non_empty());

    // The link itself must survive: the text goes into lake.map, while the level takes the name
    // the player typed.
    export_with("o0\ralias\ry");
    EXPECT_TRUE(fs::is_symlink(rooms_ + "/alias.map"));
    EXPECT_EQ(read_file(rooms_ + "/lake.map"), current_map());
    EXPECT_STREQ(g_current_level->map_name.text(), "alias");
}

TEST_F(MapExportTest, TheInitialMapOfAResumedGameIsRefusedBeforeANameIsAsked) {
    play_field();
    // An empty initial text is how the level looks to the command after a resume. The script stops
    // after the choice, because no name may be asked for.
    g_current_level->map_text.assign("");
    export_with("o1\r");
    EXPECT_TRUE(printed("A resumed game does not keep its initial map: only the current map can be saved.\n")) << log();
    EXPECT_FALSE(printed("Save as?")) << log();
    EXPECT_EQ(read_file(rooms_ + "/lake.map"), "the old lake\n");
}

TEST_F(MapExportTest, AMapTheWriterCannotHoldWholeIsRefused) {
    // The legend puts Primus and Deuce on the same tile. The refusal comes before the question for
    // a name, so the player does not type one in vain.
    play({"@2"}, {"@: grass, You", "2: grass, Primus, Deuce"});
    export_with("o0\r");
    EXPECT_TRUE(printed("The map could not be saved: two creatures stand on one of its tiles.\n")) << log();
    EXPECT_FALSE(printed("Save as?")) << log();
}

TEST_F(CommandTest, VictoryOnAnUnsavedRandomMapIsNotScored) {
    play_field();
    copy_room("alpha.map");
    // Read now, because the new game at the end of the script replaces this level.
    int land = g_current_level->score();
    // Declare, one world step in the victory loop, then a new game on the first file.
    push_keys("vyqQy0\r");
    int turn = turn_number();
    loop_iteration(state_);
    std::string printed = log();
    EXPECT_NE(printed.find(text_printf("The waters are dammed!  Your score: %d.\n", land).text()), std::string::npos)
        << printed;
    size_t victory = printed.find("The land is saved.");
    ASSERT_NE(victory, std::string::npos) << printed;
    // The search starts at the victory text, so the note about random maps must come after it.
    EXPECT_NE(printed.find("Random maps are scored only if they are 'o'utput.\n", victory), std::string::npos);
    EXPECT_NE(printed.find("Hit Q to Start Again.  "), std::string::npos);
    EXPECT_EQ(highscore_count(), 0);
    // The one turn comes from the small q, which does not leave the victory loop; the capital Q
    // does.
    EXPECT_EQ(turn_number(), turn + 1);
    ASSERT_NE(g_current_level, nullptr);
    EXPECT_STREQ(g_current_level->map_name.text(), "alpha");
    EXPECT_TRUE(keys_used_up());
}

// With a score of 40, an offset of -3 stores 37, which is beaten and replaced, and an offset of 1
// stores 41, which stays. An equal score counts as beating the old one.
struct ScoreCase {
    int best_offset;  // the stored best relative to the score; 0 with `stored` false: no entry
    bool stored;
    const char* message;
    bool recorded;
};

TEST_F(CommandTest, VictoryComparesWithTheBestScoreOfTheMap) {
    const ScoreCase cases[] = {
        {0, false, "Yours is the first win for this map!\n", true},
        {0, true, "You beat the high score of %d!\n", true},
        {-3, true, "You beat the high score of %d!\n", true},
        {1, true, "You did not beat the high score of %d.\n", false},
    };
    copy_room("alpha.map");
    for (const ScoreCase& c : cases) {
        play_field();
        // The table is kept under the name without its extension, which is why the entries below
        // say Field.
        g_current_level->set_map_name("Field.map");
        int score = g_current_level->score();
        int best = score + c.best_offset;
        std::string table = "# High Score file for Brookvigil\n\n";
        if (c.stored) table += "Field: " + std::to_string(best) + "\n";
        write_file(rooms_ + "/highscore.txt", table);
        // The table in memory has to be read again after the file is written, or the row would be
        // judged by the scores of the row before.
        highscore_load();
        clear_log();
        push_keys("vyQy0\r");
        loop_iteration(state_);
        EXPECT_NE(log().find(text_printf(c.message, best).text()), std::string::npos) << c.message << "\n" << log();
        // The table in memory is checked here and the file just below, since a new best must reach
        // both.
        EXPECT_EQ(highscore_best(TextBuffer("Field")), c.recorded ? score : best);
        EXPECT_EQ(read_file(rooms_ + "/highscore.txt").find("Field: " + std::to_string(score)) != std::string::npos,
                  c.recorded)
            << c.message;
        EXPECT_TRUE(keys_used_up());
        // Each row ends in a new game, so this frees that game's level and lets the next row lay
        // out its own field.
        delete g_current_level;
        g_current_level = nullptr;
    }
}

TEST_F(CommandTest, WaitingForTheWaterStopsAtAKeyThatIsNotExecuted) {
    play({"#######", "#~~~~~#", "#     #", "#  @  #", "#######"}, {"#: wall", " : grass", "~: water", "@: ( ), You"});
    // v declares victory, y agrees to wait for the water, and the question mark is the key that
    // breaks off the wait. It is already queued when the wait begins, so no turn passes, and it is
    // swallowed instead of opening the help.
    push_keys("vy?");
    int turn = turn_number();
    loop_iteration(state_);
    std::string printed = log();
    EXPECT_NE(printed.find("The waters still flows!  Current score: "), std::string::npos) << printed;
    EXPECT_NE(printed.find("Wait for water? (y/N)\n"), std::string::npos);
    EXPECT_NE(printed.find("Interrupted.  "), std::string::npos);
    EXPECT_EQ(printed.find("Help:"), std::string::npos);
    EXPECT_EQ(printed.find("Give up?"), std::string::npos);
    EXPECT_EQ(turn_number(), turn);
    EXPECT_TRUE(keys_used_up());
}

TEST_F(CommandTest, GivingUpStartsANewGame) {
    play({"#######", "#~~~~~#", "#     #", "#  @  #", "#######"}, {"#: wall", " : grass", "~: water", "@: ( ), You"});
    copy_room("alpha.map");
    // The n declines to wait, the first y gives up, and the rest answers the questions of the new
    // game.
    push_keys("vnyy0\r");
    loop_iteration(state_);
    EXPECT_NE(log().find("Give up? (y/N)\nAll is lost."), std::string::npos) << log();
    ASSERT_NE(g_current_level, nullptr);
    EXPECT_STREQ(g_current_level->map_name.text(), "alpha");
    ASSERT_NE(g_father, nullptr);
    // The father must belong to the new level, not to the one that was given up.
    EXPECT_EQ(g_father->level, g_current_level);
    EXPECT_TRUE(keys_used_up());
}

// The map is ten columns by nine rows, so x runs from 0 to 9 and y from 0 to 8. Each part goes on
// from where the last one left the cursor.
TEST_F(CommandTest, CursorRunsFiveSquaresAndStaysOnTheMap) {
    play({"##########", "#        #", "#        #", "#        #", "#        #", "#        #", "#    @   #",
          "#        #", "##########"},
         {"#: wall", " : grass", "@: ( ), You"});
    int x = 5;
    int y = 6;
    // One run up from row 6 gives 6 - 5 = 1, still on the map; the space accepts the square.
    push_keys("K ");
    EXPECT_TRUE(ui_choose_location(&x, &y));
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 1);

    // From (5, 1) the first K would reach row -4 and is held at 0, where the second leaves it. The
    // first L would reach column 10 and is held at 9.
    push_keys("KKLLL\r");
    EXPECT_TRUE(ui_choose_location(&x, &y));
    EXPECT_EQ(x, 9);
    EXPECT_EQ(y, 0);

    // Two steps down and left from (9, 0) give (7, 2). Escape makes the call return false, but the
    // coordinates keep the moved position, so a caller must look at the result before using them.
    push_keys("bb\x1b");
    EXPECT_FALSE(ui_choose_location(&x, &y));
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 2);
    EXPECT_TRUE(keys_used_up());
}

TEST_F(CommandTest, CursorShowsItsSquareInverseAndDescribesIt) {
    play({"#####", "# @ #", "#####"}, {"#: wall", " : grass", "@: ( ), You"});
    g_current_level->compute_view(2, 1);
    int x = 2;
    int y = 1;
    push_keys("l\n");
    EXPECT_TRUE(ui_choose_location(&x, &y));
    EXPECT_EQ(x, 3);
    char ch = 0;
    int colour = 0;
    // The chosen square (3, 1) appears at screen column 26, row 15. It keeps its grass symbol and
    // changes only its colour.
    scr_get_cell(26, 15, &ch, &colour);
    EXPECT_EQ(ch, '.');
    EXPECT_EQ(colour, COLOUR_INVERSE);
    EXPECT_NE(log().find("You see "), std::string::npos) << log();
    EXPECT_NE(log().find("This place is safe."), std::string::npos) << log();
}

TEST_F(CommandTest, CursorJumpsToASymbol) {
    play({"#######", "# @  ~#", "#######"}, {"#: wall", " : grass", "~: water", "@: ( ), You"});
    int x = 2;
    int y = 1;
    // The slash asks for a symbol and moves the cursor to the water at column 5; the space then
    // accepts that square.
    push_keys("/~ ");
    EXPECT_TRUE(ui_choose_location(&x, &y));
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 1);
    EXPECT_NE(log().find("Jump to what symbol?  Done.  "), std::string::npos) << log();

    clear_log();
    // No percent sign is on the map, so the cursor has to stay on (5, 1) until escape ends the
    // choice.
    push_keys("/%\x1b");
    EXPECT_FALSE(ui_choose_location(&x, &y));
    EXPECT_EQ(x, 5);
    EXPECT_NE(log().find("Not found.  "), std::string::npos) << log();
}

TEST_F(CommandTest, AutowalkWalksToTheChosenSquareOneStepPerIteration) {
    play_field();
    // Two steps right from the father's square at (3, 3), then the space to accept, make (5, 3)
    // the target. It is kept in his home_x and home_y.
    push_keys("wll ");
    loop_iteration(state_);
    EXPECT_TRUE(state_.autowalk_engaged);
    EXPECT_NE(log().find("Engaged.  "), std::string::npos) << log();
    EXPECT_EQ(g_father->home_x, 5);
    EXPECT_EQ(g_father->home_y, 3);

    int turn = turn_number();
    // The walk needs no further keys. The bound of ten turns a walk that gets stuck into a failed
    // check instead of an endless loop.
    for (int i = 0; i < 10 && g_father->x != 5; ++i) loop_iteration(state_);
    EXPECT_EQ(g_father->x, 5);
    EXPECT_EQ(g_father->y, 3);
    EXPECT_GE(turn_number(), turn + 2);
    EXPECT_TRUE(state_.autowalk_engaged);

    // On the target the next step fails, and the loop goes back to waiting for a key.
    state_.acted_last_turn = false;
    loop_iteration(state_);
    EXPECT_FALSE(state_.autowalk_engaged);
    EXPECT_EQ(g_father->x, 5);
    // The script is empty by now, so the quit signal shows that the loop really asked for a key
    // again.
    EXPECT_TRUE(scr_quit_signal_received());
}

TEST_F(CommandTest, AKeyDuringAutowalkStopsItAndIsDiscarded) {
    play_field();
    // The walk is set up by hand, without the w command, so the only keys in the queue are those
    // that interrupt it.
    state_.autowalk_engaged = true;
    g_father->home_x = 5;
    g_father->home_y = 5;
    // The question mark stops the walk without opening the help, and the K typed behind it is
    // thrown away too, so neither is carried out later.
    push_keys("?K");
    loop_iteration(state_);
    EXPECT_FALSE(state_.autowalk_engaged);
    EXPECT_NE(log().find("Interrupted.  "), std::string::npos) << log();
    EXPECT_EQ(log().find("Help:"), std::string::npos) << log();
    EXPECT_EQ(g_father->x, 3);
    EXPECT_TRUE(keys_used_up());
}

TEST_F(CommandTest, NoRunningWhileSwallowed) {
    play_field();
    g_father->swallowed = true;
    // The question where to walk is still printed before the refusal, and the space is there to
    // answer it.
    push_keys("w ");
    loop_iteration(state_);
    EXPECT_FALSE(state_.autowalk_engaged);
    EXPECT_NE(log().find("Autowalk to where?  "), std::string::npos);
    EXPECT_NE(log().find("There is no where to run in here.  "), std::string::npos) << log();
    g_father->swallowed = false;
}

}  // namespace
