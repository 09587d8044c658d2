/*
 * Checks what the screen layer draws: the title row, the status panel for the father and his three
 * children, the dialog with its frame, and the full layout. The tests fill the global panels, call
 * the drawing functions and read the result back from the panels or from the scripted screen's
 * cells. Since g_father, the dialog mode, the current message panel and the panels themselves are
 * global, the fixture sets them up before each test and resets the first three afterwards.
 */
#include "display/game_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "creature/creature.h"
#include "display/colour.h"
#include "display/screen.h"
#include "display/text_panel.h"
#include "test_support.h"
#include "text/message.h"
#include "world/item.h"
#include "world/level.h"

namespace {

using LevelPtr = std::unique_ptr<Level>;

const std::vector<std::string> FAMILY_LEGEND = {"#: wall",          ".: grass",        "@: grass, You",
                                                "1: grass, Primus", "2: grass, Deuce", "3: grass, Treo"};

// Joins every row of the panel, blank ones included, so an expected text must account for all
// eight rows. Unlike reading the message panel in other tests, this does not clear it.
std::string status_lines() {
    std::string text;
    for (int row = 0; row < g_status_panel.height(); ++row) {
        if (row > 0) text += '\n';
        text += g_status_panel.line(row);
    }
    return text;
}

int cell_colour(int x, int y) {
    char ch;
    int colour;
    scr_get_cell(x, y, &ch, &colour);
    return colour;
}

// Screen rows are padded with blanks to the full width; trimming them lets an expected row end at
// its last visible character.
std::string right_trimmed(std::string row) {
    while (!row.empty() && row.back() == ' ') row.pop_back();
    return row;
}

// The child is taken off the level before it is destroyed, so the level keeps no pointer to freed
// memory. The function returns void because ASSERT_NE needs that; a failure leaves this function
// but not the calling test.
void remove_child(Level* level, int type) {
    Creature* child = level->find_creature(type);
    ASSERT_NE(nullptr, child);
    level->remove_creature(child);
    creature_destroy_single(child);
}

class GameScreen : public ::testing::Test {
protected:
    void SetUp() override {
        start_scripted_screen();
        g_msg_panel.set_position(52, 10);
        g_status_panel.set_position(52, 1);
        g_dialog_panel.set_position(20, 8);
        g_status_panel.set_colour(0, 0, 29, 8, COLOUR_GREY);
        g_msg_panel.set_colour(0, 0, 27, 19, COLOUR_GREY);
        reset_messages();
        g_dialog_mode = false;
    }
    void TearDown() override {
        // The father belongs to level_, which is freed with the fixture after TearDown, so the
        // pointer is cleared while he still exists.
        g_father = nullptr;
        g_dialog_mode = false;
        msg_set_panel(&g_msg_panel);
        scr_clear_quit_signal();
    }

    // The fixture keeps ownership. The returned pointer is valid until the next call or the end of
    // the test.
    Level* family_level(const std::vector<std::string>& rows) {
        level_.reset(make_level(rows, FAMILY_LEGEND));
        g_father = level_->find_creature(CREATURE_YOU);
        return level_.get();
    }

    LevelPtr level_;
};

TEST_F(GameScreen, TitleIsCentredOnColumn26) {
    struct Case {
        const char* file;
        int column;
        const char* shown;
    };
    const std::string long_name(90, 'n');
    // The column is 26 minus half the length, rounded down: "Random Map" has 10 letters and starts
    // at 21, "Rivers" has 6 and starts at 23, "Odd" has 3 and starts at 25. A 90-letter name would
    // start left of the screen, so it begins at 0 and is cut at 80. The null entry stands for
    // those 80 letters.
    const Case cases[] = {
        {"", 21, "Random Map"},
        {"Rivers.map", 23, "Rivers"},
        {"Odd", 25, "Odd"},
        {long_name.c_str(), 0, nullptr},
    };
    for (const Case& c : cases) {
        Level level;
        level.set_map_name(c.file);
        // Filling the row with red letters first shows that the title repaints all 80 cells and
        // not just those under its text.
        scr_fill(0, 0, 80, 1, 'x', COLOUR_RED);
        ui_draw_title(&level);
        std::string row = screen_text()[0];
        std::string shown = c.shown ? c.shown : std::string(80, 'n');
        EXPECT_EQ(std::string(static_cast<size_t>(c.column), ' ') + shown, right_trimmed(row)) << c.file;
        for (int x = 0; x < 80; ++x) ASSERT_EQ(COLOUR_ON_BLUE, cell_colour(x, 0)) << x;
        // The 10 letters that do not fit must not run on into the next row.
        EXPECT_EQ(' ', screen_text()[1][0]);
    }
}

TEST_F(GameScreen, TitleOfNoLevelIsRandomMap) {
    ui_draw_title(nullptr);
    EXPECT_EQ(std::string(21, ' ') + "Random Map", right_trimmed(screen_text()[0]));
}

TEST_F(GameScreen, StatusShowsEveryoneWithStateAndLoad) {
    Level* level = family_level({"@123"});
    level->find_creature(CREATURE_PRIMUS)->items = item_new(ITEM_BOULDER);
    level->find_creature(CREATURE_DEUCE)->activity = ACTIVITY_TAG_IT;
    level->find_creature(CREATURE_TREO)->activity = ACTIVITY_SULKING;
    // The father's heading keeps whatever colour it had, so pink must survive the refill below,
    // while the children's headings get colours of their own.
    g_status_panel.set_colour(0, 0, 29, 1, COLOUR_PINK);

    ui_fill_status(level);

    EXPECT_EQ(
        "You\n"
        "  Carrying nothing\n"
        "Primus, Rock Piling\n"
        "  Carrying a boulder\n"
        "Deuce, Playing Tag\n"
        "  Carrying nothing\n"
        "Treo, Sulking\n"
        "  Carrying nothing",
        status_lines());
    // The eighth line ends without a newline. One more would move the cursor past the last row and
    // scroll the father's heading away.
    EXPECT_EQ(7, g_status_panel.cursor_row());
    struct RowColour {
        int row;
        int colour;
    };
    const RowColour colours[] = {{0, COLOUR_PINK}, {1, COLOUR_GREY}, {2, 5}, {3, COLOUR_GREY}, {4, 6}, {6, 12}};
    for (const RowColour& rc : colours) {
        EXPECT_EQ(rc.colour, g_status_panel.colour_at(0, rc.row)) << "row " << rc.row;
        // Column 28 lies beyond the text, so this shows that the colour covers the row and not
        // just the letters.
        EXPECT_EQ(rc.colour, g_status_panel.colour_at(28, rc.row)) << "row " << rc.row;
    }
}

TEST_F(GameScreen, StatusOfTheDeadAndTheNeverBorn) {
    Level* level = family_level({"@12"});
    remove_child(level, CREATURE_PRIMUS);
    // Row 2 is Primus's heading. Pink left over from earlier must turn grey once he is dead.
    g_status_panel.set_colour(0, 2, 29, 1, COLOUR_PINK);

    ui_fill_status(level);

    // Everyone keeps a fixed pair of rows. A dead child leaves a notice and a blank row, and a
    // child that was never on the level leaves two blank rows, so Deuce stays on row 4 either way.
    EXPECT_EQ(
        "You\n"
        "  Carrying nothing\n"
        "Primus is dead.\n"
        "\n"
        "Deuce, Rock Piling\n"
        "  Carrying nothing\n"
        "\n",
        status_lines());
    EXPECT_EQ(COLOUR_GREY, g_status_panel.colour_at(0, 2));
    EXPECT_EQ(COLOUR_GREY, g_status_panel.colour_at(28, 2));
    EXPECT_EQ(COLOUR_GREY, g_status_panel.colour_at(0, 6));
}

TEST_F(GameScreen, StatusWithoutAFather) {
    Level* level = family_level({"@1"});
    // The father's creature is still on the level; the status goes by g_father alone.
    g_father = nullptr;
    ui_fill_status(level);
    EXPECT_EQ(
        "You are dead.\n"
        "\n"
        "Primus, Rock Piling\n"
        "  Carrying nothing\n"
        "\n\n\n",
        status_lines());
}

TEST_F(GameScreen, DrawPanelsRebuildsTheStatusOfTheFathersLevel) {
    Level* level = family_level({"@1"});
    g_status_panel.write("stale");
    g_msg_panel.write("Hello.");
    // Without a level argument the status comes from the level the father is on, and the stale
    // text is replaced.
    ui_draw_panels(nullptr);
    std::vector<std::string> rows = screen_text();
    EXPECT_EQ("You", right_trimmed(rows[1].substr(52)));
    EXPECT_EQ("Primus, Rock Piling", right_trimmed(rows[3].substr(52)));
    EXPECT_EQ("Hello.", right_trimmed(rows[10].substr(52)));
    // Drawing the panels also sends the cells out to the terminal, so nothing is left waiting.
    EXPECT_FALSE(scr_cells_dirty());
    (void)level;
}

TEST_F(GameScreen, OpenDialogLeavesTheOtherPanelsAlone) {
    family_level({"@1"});
    g_msg_panel.write("behind");
    ui_open_dialog();
    EXPECT_TRUE(g_dialog_mode);
    EXPECT_EQ(&g_dialog_panel, msg_panel());
    std::vector<std::string> rows = screen_text();
    // Row 10 is where the message panel would show "behind"; it stays blank because opening the
    // dialog does not draw the other panels.
    EXPECT_EQ(std::string(80, ' '), rows[10]);
    // The dialog panel starts at column 20, row 8, and the frame lies one cell outside it: columns
    // 19 and 60, rows 7 to 23. The grey cells checked below are just outside the frame, apart from
    // the last, which is the panel's own first cell.
    for (int y = 7; y <= 23; ++y) {
        EXPECT_EQ(COLOUR_ON_RED, cell_colour(19, y));
        EXPECT_EQ(COLOUR_ON_RED, cell_colour(60, y));
    }
    EXPECT_EQ(COLOUR_GREY, cell_colour(18, 7));
    EXPECT_EQ(COLOUR_GREY, cell_colour(61, 23));
    EXPECT_EQ(COLOUR_GREY, cell_colour(19, 24));
    EXPECT_EQ(COLOUR_GREY, cell_colour(20, 8));

    msg_print("Pick a map.");
    g_status_panel.clear();
    g_status_panel.write("untouched");
    // In dialog mode this draws the dialog alone. The status panel is neither refilled, so its
    // text stays, nor drawn, so row 1 remains blank.
    ui_draw_panels(nullptr);
    rows = screen_text();
    EXPECT_EQ("Pick a map.", right_trimmed(rows[8].substr(20, 40)));
    EXPECT_STREQ("untouched", g_status_panel.line(0));
    EXPECT_EQ(std::string(80, ' '), rows[1]);
}

TEST_F(GameScreen, OpeningTheDialogClearsItsPanel) {
    g_dialog_panel.write("old choice");
    ui_open_dialog();
    EXPECT_STREQ("", g_dialog_panel.line(0));
    EXPECT_EQ(0, g_dialog_panel.cursor_row());
}

TEST_F(GameScreen, CloseDialogRepaintsTheLayout) {
    ui_open_dialog();
    ui_close_dialog();
    EXPECT_FALSE(g_dialog_mode);
    EXPECT_EQ(&g_msg_panel, msg_panel());
    // The blue cells are the title row, the gap between map and panels, the gap between status and
    // messages, and the bottom row. The grey ones are two opposite corners of the map window and
    // the start of the message panel.
    EXPECT_EQ(COLOUR_ON_BLUE, cell_colour(0, 0));
    EXPECT_EQ(COLOUR_ON_BLUE, cell_colour(51, 15));
    EXPECT_EQ(COLOUR_ON_BLUE, cell_colour(60, 9));
    EXPECT_EQ(COLOUR_ON_BLUE, cell_colour(40, 29));
    EXPECT_EQ(COLOUR_GREY, cell_colour(1, 1));
    EXPECT_EQ(COLOUR_GREY, cell_colour(50, 28));
    EXPECT_EQ(COLOUR_GREY, cell_colour(52, 10));
}

TEST_F(GameScreen, YesNoAnswersFollowTheDefault) {
    struct Case {
        bool default_yes;
        int key;
        bool answer;
    };
    // The default decides every key except the opposite answer: with yes as default just n or N
    // refuses, with no as default just y or Y accepts, and Enter takes the default.
    const Case cases[] = {
        {true, 'n', false}, {true, 'N', false}, {true, 'y', true},   {true, 'x', true},   {true, '\r', true},
        {false, 'y', true}, {false, 'Y', true}, {false, 'n', false}, {false, 'x', false}, {false, '\r', false},
    };
    for (const Case& c : cases) {
        push_key(c.key);
        EXPECT_EQ(c.answer, ui_ask_yes_no(c.default_yes)) << c.default_yes << " " << c.key;
    }
}

// The whole screen as the turn loop leaves it: layout, title, map view, panels.
TEST_F(GameScreen, FullScreenPicture) {
    Level* level = family_level({"#####", "#@1.#", "#23.#", "#####"});
    level->set_map_name("Walled.map");
    scr_fill(0, 0, 80, 30, ' ', COLOUR_ON_BLUE);
    scr_fill(1, 1, 50, 28, ' ', COLOUR_GREY);
    ui_draw_title(level);
    // The view is computed from the father's square before the map is drawn around that same
    // square.
    level->compute_view(g_father->x, g_father->y);
    level->set_view(1, 1, 50, 28, g_father->x, g_father->y);
    msg_print("Welcome.");
    ui_draw_panels(level);

    const std::string left(25, ' ');
    const std::string right(52, ' ');
    // Rows not set below stay empty, so they must be blank on the screen too.
    std::vector<std::string> expected(30);
    expected[0] = std::string(23, ' ') + "Walled";
    expected[1] = right + "You";
    expected[2] = right + "  Carrying nothing";
    expected[3] = right + "Primus, Rock Piling";
    expected[4] = right + "  Carrying nothing";
    expected[5] = right + "Deuce, Rock Piling";
    expected[6] = right + "  Carrying nothing";
    expected[7] = right + "Treo, Rock Piling";
    expected[8] = right + "  Carrying nothing";
    expected[10] = right + "Welcome.";
    // The map window is 50 by 28 cells from (1, 1), which puts the father at its middle, column 1
    // + 25 = 26 and row 1 + 14 = 15. He stands at (1, 1) on the map, so the map's corner falls on
    // column 25, row 14.
    expected[14] = left + "#####";
    expected[15] = left + "#@1.#";
    expected[16] = left + "#23.#";
    expected[17] = left + "#####";

    std::vector<std::string> rows = screen_text();
    std::ostringstream picture;
    for (const std::string& row : rows) picture << row << "|\n";
    for (int y = 0; y < 30; ++y) EXPECT_EQ(expected[y], right_trimmed(rows[y])) << "row " << y << "\n" << picture.str();

    EXPECT_EQ(COLOUR_ON_BLUE, cell_colour(0, 15));
    EXPECT_EQ(COLOUR_ON_BLUE, cell_colour(51, 15));
    EXPECT_EQ(COLOUR_ON_BLUE, cell_colour(60, 9));
    EXPECT_EQ(COLOUR_ON_BLUE, cell_colour(79, 20));
    EXPECT_EQ(COLOUR_ON_BLUE, cell_colour(10, 29));
    EXPECT_EQ(COLOUR_GREY, cell_colour(1, 1));
    EXPECT_EQ(COLOUR_GREY, cell_colour(78, 28));
    // Column 28 of row 15 is the grass square to the right of Primus.
    EXPECT_EQ(COLOUR_LIGHT_GREEN, cell_colour(28, 15));
    EXPECT_EQ(5, cell_colour(52, 3));
    EXPECT_FALSE(scr_cells_dirty());
}

}  // namespace
