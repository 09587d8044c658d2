/*
 * Checks how a text panel wraps, pages, scrolls, colours, draws and prompts. Text written to a
 * panel stays in its own lines until draw copies it into the screen's cells, and some tests then
 * look there instead. A write that fills a page shows the panel and waits for a key in the middle
 * of the call, so the answering keys have to be queued before it. The panels named g_ are globals
 * that keep their state between tests: the fixture resets the message panel, and tests using the
 * other two place and clear them first.
 */
#include "display/text_panel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "display/colour.h"
#include "display/screen.h"
#include "display/scripted_backend.h"
#include "test_support.h"

namespace {

ScriptedBackend* terminal() {
    return static_cast<ScriptedBackend*>(scr_backend());
}

// Rows are joined by bars, one fewer than there are rows, so an empty panel of three rows reads
// "||" and trailing blanks stay visible.
std::string lines_of(const TextPanel& panel) {
    std::string text;
    for (int row = 0; row < panel.height(); ++row) {
        if (row > 0) text += '|';
        text += panel.line(row);
    }
    return text;
}

class Panel : public ::testing::Test {
protected:
    void SetUp() override {
        start_scripted_screen();
        // Panel cell (0, 0) lies at screen column 52, row 10, which is where the screen
        // coordinates in the tests below come from.
        g_msg_panel.set_position(52, 10);
        g_msg_panel.clear();
        // clear() leaves colours alone, so all 27 by 19 cells have to be reset separately.
        g_msg_panel.set_colour(0, 0, 27, 19, COLOUR_GREY);
    }
    void TearDown() override { scr_clear_quit_signal(); }
};

TEST_F(Panel, ConstructionIsEmptyGreyAtTheOrigin) {
    TextPanel panel(6, 3);
    EXPECT_EQ(0, panel.x());
    EXPECT_EQ(0, panel.y());
    EXPECT_EQ(0, panel.cursor_row());
    EXPECT_EQ(0, panel.cursor_col());
    EXPECT_EQ("||", lines_of(panel));
    EXPECT_EQ(COLOUR_GREY, panel.colour_at(5, 2));
}

TEST_F(Panel, GlobalPanelSizes) {
    EXPECT_EQ(27, g_msg_panel.width());
    EXPECT_EQ(19, g_msg_panel.height());
    EXPECT_EQ(29, g_status_panel.width());
    EXPECT_EQ(8, g_status_panel.height());
    EXPECT_EQ(40, g_dialog_panel.width());
    EXPECT_EQ(15, g_dialog_panel.height());
}

// Wrapping in a panel 11 wide: ten characters per line. The panel is tall
// enough that none of the cases pages, and its last two rows stay empty.
TEST_F(Panel, WrappingCases) {
    struct Case {
        const char* before;  // written in an earlier call
        const char* text;
        const char* lines;
    };
    // A word moves down when it would end past column 10: "ten chars!x" needs 3 + 1 + 7 = 11. The
    // blank just before a moved word is dropped, but earlier ones stay, as in "xxxxxxxx " followed
    // by "ab". Blanks after a line break are kept, and bytes above 127 form words like letters.
    const Case cases[] = {
        {"", "one two", "one two||"},
        {"", "aaaa bbbb cccc", "aaaa bbbb|cccc|"},
        {"", "aaaaaaa bbb", "aaaaaaa|bbb|"},
        {"", "aaaaaaaaaa   bb", "aaaaaaaaaa|bb|"},
        {"", "abcdefghijklmnopqrstuvwxy", "abcdefghij|klmnopqrst|uvwxy"},
        {"", "a\n  b", "a|  b|"},
        {"", "a\n\nb", "a||b"},
        {"", "ten chars!x", "ten|chars!x|"},
        {"xxxxxxx", "abcd", "xxxxxxx|abcd|"},
        {"xxxxxxx", " abcd", "xxxxxxx|abcd|"},
        {"xxxxxxxx", "  ab", "xxxxxxxx |ab|"},
        {"", "aaaaaa \xB0\xB1\xB2\xB3\xB4", "aaaaaa|\xB0\xB1\xB2\xB3\xB4|"},
    };
    for (const Case& c : cases) {
        TextPanel panel(11, 5);
        // A separate call, so that wrapping has to go on from the cursor it left. The next word is
        // measured on its own and is not joined to the text before it.
        panel.write(c.before);
        panel.write(c.text);
        EXPECT_EQ(std::string(c.lines) + "||", lines_of(panel)) << "[" << c.before << "][" << c.text << "]";
    }
}

TEST_F(Panel, PanelOneColumnWideStillAdvances) {
    // One column less than the width would leave no room at all, yet each letter must still be
    // placed and move the cursor on, or the write would never finish.
    TextPanel narrow(1, 6);
    narrow.write("abc");
    EXPECT_EQ("a|b|c|||", lines_of(narrow));
}

TEST_F(Panel, LongWordIsCutAtTwentySixColumnsOfTheMessagePanel) {
    // The panel is 27 wide and uses 26 columns, so 40 letters split into 26 and 14.
    std::string word(40, 'w');
    g_msg_panel.write(word.c_str());
    EXPECT_EQ(std::string(26, 'w'), g_msg_panel.line(0));
    EXPECT_EQ(std::string(14, 'w'), g_msg_panel.line(1));
    EXPECT_EQ(1, g_msg_panel.cursor_row());
    EXPECT_EQ(14, g_msg_panel.cursor_col());
}

TEST_F(Panel, WordThatDoesNotFitMovesWholeAndDropsTheSpace) {
    g_msg_panel.write(std::string(21, 'x').c_str());
    // 21 + 3 = 24 fits in 26 columns, but a blank and "bbb" would make 28.
    g_msg_panel.write("aaa bbb");
    EXPECT_EQ(std::string(21, 'x') + "aaa", g_msg_panel.line(0));
    EXPECT_STREQ("bbb", g_msg_panel.line(1));
}

TEST_F(Panel, MessagesKeepTheirTrailingBlanksAcrossAWrap) {
    g_msg_panel.write("You push a boulder.  ");
    // The first message ends at column 21 and "Primus" would reach 27, so it moves. The two blanks
    // came from the earlier call and are not trimmed.
    g_msg_panel.write("Primus picks up a rock.  ");
    EXPECT_STREQ("You push a boulder.  ", g_msg_panel.line(0));
    EXPECT_STREQ("Primus picks up a rock.  ", g_msg_panel.line(1));
}

TEST_F(Panel, TwentyLinesInOneCallPauseAfterTheSeventeenth) {
    // Queued first because the write itself waits for it.
    push_key('k');
    std::string text;
    for (int i = 1; i <= 20; ++i) text += "line " + std::to_string(i) + "\n";
    int presents = terminal()->presents();
    g_msg_panel.write(text.c_str());

    EXPECT_EQ(presents + 1, terminal()->presents());
    EXPECT_EQ(0, terminal()->keys_left());
    // What the player saw while the game waited for the key.
    EXPECT_EQ("line 1", terminal()->shown_row(10).substr(52, 6));
    // Nothing was presented after the pause, so the terminal still shows that moment although the
    // panel has scrolled on. Seventeen lines is the height of 19 less two rows, one for the prompt
    // and one left blank below it.
    EXPECT_EQ("line 17", terminal()->shown_row(26).substr(52, 7));
    EXPECT_EQ("-- MORE --", terminal()->shown_row(27).substr(52, 10));
    EXPECT_EQ(std::string(27, ' '), terminal()->shown_row(28).substr(52, 27));
    // The text went on afterwards and scrolled.
    EXPECT_STREQ("line 20", g_msg_panel.line(17));
    EXPECT_STREQ("", g_msg_panel.line(18));
}

TEST_F(Panel, SixteenLinesOrManyShortMessagesNeverPause) {
    std::string text;
    // One line short of a page. The count also starts afresh with each call, so the forty single
    // lines below never add up to a pause.
    for (int i = 0; i < 16; ++i) text += "x\n";
    int presents = terminal()->presents();
    g_msg_panel.write(text.c_str());
    for (int i = 0; i < 40; ++i) g_msg_panel.write("short\n");
    EXPECT_EQ(presents, terminal()->presents());
}

TEST_F(Panel, LinesAlreadyWrittenCountTowardsThePause) {
    push_key(' ');
    int presents = terminal()->presents();
    // The second argument counts lines already on the page: 15 + 2 reaches 17, so the pause comes
    // after "b".
    g_msg_panel.write("a\nb\n", 15);
    EXPECT_EQ(presents + 1, terminal()->presents());
    EXPECT_STREQ("-- MORE --", g_msg_panel.line(2));
}

TEST_F(Panel, SmallPanelsNeverPause) {
    // Height less two leaves no lines for a page here, and paging is skipped altogether.
    TextPanel two(10, 2);
    int presents = terminal()->presents();
    two.write("a\nb\nc\nd\n");
    EXPECT_EQ(presents, terminal()->presents());
    EXPECT_EQ("d|", lines_of(two));
}

TEST_F(Panel, ThreeLinePanelPausesEveryLine) {
    // A page is 3 - 2 = 1 line, so each of the two line breaks takes a key. The second prompt
    // scrolls the first one off the top.
    push_keys("12");
    TextPanel three(12, 3);
    three.write("a\nb\n");
    EXPECT_EQ(0, terminal()->keys_left());
    EXPECT_EQ("b|-- MORE --|", lines_of(three));
}

TEST_F(Panel, MoreReturnsTheKey) {
    push_key('z');
    EXPECT_EQ('z', g_msg_panel.more());
    EXPECT_STREQ("-- MORE --", g_msg_panel.line(0));
    EXPECT_EQ(1, g_msg_panel.cursor_row());
}

TEST_F(Panel, ColoursStayWhenTheTextScrolls) {
    // Colours belong to the panel's cells, not to the text, so the bottom row stays red after its
    // words have moved up.
    g_msg_panel.set_colour(0, 18, 27, 1, COLOUR_RED);
    for (int i = 0; i < 18; ++i) g_msg_panel.write("row\n");
    g_msg_panel.write("bottom");
    EXPECT_EQ(18, g_msg_panel.cursor_row());
    g_msg_panel.newline();
    EXPECT_EQ(18, g_msg_panel.cursor_row());
    EXPECT_STREQ("bottom", g_msg_panel.line(17));
    EXPECT_STREQ("", g_msg_panel.line(18));
    EXPECT_EQ(COLOUR_RED, g_msg_panel.colour_at(0, 18));
    EXPECT_EQ(COLOUR_GREY, g_msg_panel.colour_at(0, 17));
}

TEST_F(Panel, ScrollLosesTheTopLineAndStopsTheCursorAtZero) {
    TextPanel panel(8, 3);
    panel.write("a");
    panel.newline();
    panel.write("b");
    panel.newline();
    panel.write("c");
    panel.scroll();
    EXPECT_EQ("b|c|", lines_of(panel));
    EXPECT_EQ(1, panel.cursor_row());
    // The cursor is on row 1, so the first of these brings it to 0 and the other two must not push
    // it below.
    panel.scroll();
    panel.scroll();
    panel.scroll();
    EXPECT_EQ(0, panel.cursor_row());
    EXPECT_EQ("||", lines_of(panel));
}

TEST_F(Panel, ClearKeepsColoursAndSetColourClips) {
    TextPanel panel(5, 4);
    // Reaches past the right and bottom edges, leaving columns 3 and 4 of rows 2 and 3.
    panel.set_colour(3, 2, 35, 9, COLOUR_PINK);
    // Spans -2 to 0 both ways, so only cell (0, 0) is inside.
    panel.set_colour(-2, -2, 3, 3, COLOUR_RED);
    panel.write("text");
    panel.clear();
    EXPECT_EQ("|||", lines_of(panel));
    EXPECT_EQ(0, panel.cursor_col());
    EXPECT_EQ(COLOUR_PINK, panel.colour_at(4, 3));
    EXPECT_EQ(COLOUR_PINK, panel.colour_at(3, 2));
    EXPECT_EQ(COLOUR_GREY, panel.colour_at(2, 2));
    EXPECT_EQ(COLOUR_RED, panel.colour_at(0, 0));
    EXPECT_EQ(COLOUR_GREY, panel.colour_at(1, 0));
}

TEST_F(Panel, DrawCopiesTextAndBlanksTheRestInCellColours) {
    TextPanel panel(6, 2);
    panel.set_position(3, 4);
    panel.set_colour(0, 1, 6, 1, COLOUR_YELLOW);
    panel.write("ab\ncdefg");
    // Sits just right of the panel, which covers columns 3 to 8, and must survive the draw.
    scr_set_cell(9, 4, '#', COLOUR_GREY);
    panel.draw();
    std::vector<std::string> rows = screen_text();
    EXPECT_EQ("   ab    #", rows[4].substr(0, 10));
    EXPECT_EQ("   cdefg  ", rows[5].substr(0, 10));
    char ch;
    int colour;
    scr_get_cell(8, 5, &ch, &colour);
    EXPECT_EQ(COLOUR_YELLOW, colour);
    scr_get_cell(8, 4, &ch, &colour);
    EXPECT_EQ(COLOUR_GREY, colour);
}

TEST_F(Panel, DrawSkipsCellsOffTheScreen) {
    // 29 columns from 52 would end at column 80, one past the edge, so the last panel column has
    // to be skipped.
    g_status_panel.set_position(52, 1);
    g_status_panel.clear();
    g_status_panel.write(std::string(28, 's').c_str());
    g_status_panel.draw();
    EXPECT_EQ(std::string(28, 's'), screen_text()[1].substr(52));

    TextPanel off(10, 3);
    // The first four columns fall left of the screen, so "abcdefg" shows as "efg" and "hij" not at
    // all. The third row would be screen row 30, below the bottom.
    off.set_position(-4, 28);
    off.write("abcdefg");
    off.newline();
    off.write("hij");
    off.draw();
    std::vector<std::string> rows = screen_text();
    EXPECT_EQ("efg   ", rows[28].substr(0, 6));
    EXPECT_EQ(std::string(6, ' '), rows[29].substr(0, 6));
}

TEST_F(Panel, PromptInTheMessagePanelTakesTwentyFourCharacters) {
    push_keys(std::string(30, 'a') + "\r");
    char buf[31];
    // The prompt takes two of 27 columns and one is kept free, leaving 24. That is below the 29
    // the buffer allows, so the panel sets the limit.
    g_msg_panel.prompt("> ", buf, 30);
    EXPECT_EQ(std::string(24, 'a'), buf);
    EXPECT_EQ("> " + std::string(24, 'a'), g_msg_panel.line(0));
    EXPECT_EQ(1, g_msg_panel.cursor_row());
    EXPECT_EQ(0, g_msg_panel.cursor_col());
}

TEST_F(Panel, PromptInTheDialogPanelTakesTwentyNineCharacters) {
    g_dialog_panel.set_position(20, 8);
    g_dialog_panel.clear();
    push_keys(std::string(35, 'd') + "\r");
    char buf[31];
    // Here 40 - 2 - 1 = 37 columns are free, so the buffer of 30 decides: 29 characters and the
    // terminator.
    g_dialog_panel.prompt("> ", buf, 30);
    EXPECT_EQ(std::string(29, 'd'), buf);
    EXPECT_EQ(std::string(29, 'd'), screen_text()[8].substr(22, 29));
}

TEST_F(Panel, PromptReadsAtTheCursorInTheCursorCellsColour) {
    g_msg_panel.write("Name?\n");
    // Colours only the cell where typing starts, just after the two characters of the prompt:
    // screen column 52 + 2, row 10 + 1.
    g_msg_panel.set_colour(2, 1, 1, 1, COLOUR_LIGHT_GREEN);
    push_keys("Rivers\n");
    char buf[31];
    g_msg_panel.prompt("> ", buf, 30);
    EXPECT_STREQ("Rivers", buf);
    EXPECT_EQ("> Rivers", screen_text()[11].substr(52, 8));
    char ch;
    int colour;
    scr_get_cell(54, 11, &ch, &colour);
    EXPECT_EQ(COLOUR_LIGHT_GREEN, colour);
    EXPECT_STREQ("> Rivers", g_msg_panel.line(1));
}

TEST_F(Panel, PromptLimitFollowsTheCursorColumn) {
    // Earlier text on the row shortens the answer just as the prompt does.
    g_msg_panel.write(std::string(20, '.').c_str());
    push_keys("abcdefghij\r");
    char buf[31];
    g_msg_panel.prompt("? ", buf, 30);
    // 27 - 22 columns left, less the terminator.
    EXPECT_STREQ("abcd", buf);
}

}  // namespace
