/*
 * Checks how a whole level is shrunk onto a small part of the screen: first the block sizes on
 * their own, then the picture drawn for a level that fits and for one that needs blocks. The
 * fixture paints the screen with X before each test, so cells drawn blank differ from cells left
 * alone. Tiles not marked known come out blank, so the flags must be set before drawing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/colour.h"
#include "display/screen.h"
#include "picture_level_test.h"
#include "world/level.h"

namespace {

const std::vector<std::string>& overview_legend() {
    static const std::vector<std::string> legend = {
        ".: grass", "^: mountain",        "~: water",    ",: mud",         "&: brush fire",
        "#: wall",  "r: (.), large rock", "@: (.), You", "1: (.), Primus", "2: (.), Deuce",
    };
    return legend;
}

int colour_at(int x, int y) {
    char ch = 0;
    int colour = -1;
    scr_get_cell(x, y, &ch, &colour);
    return colour;
}

std::vector<std::string> rectangle(int x, int y, int w, int h) {
    std::vector<std::string> rows;
    for (int r = y; r < y + h; ++r) rows.push_back(screen_text()[r].substr(x, w));
    return rows;
}

class OverviewTest : public PictureLevelTest {
protected:
    OverviewTest() : PictureLevelTest(overview_legend()) {}
    void SetUp() override {
        PictureLevelTest::SetUp();
        start_scripted_screen();
        scr_fill(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, 'X', COLOUR_GREY);
    }
};

// Each side is divided by its own room and rounded up: 130 tiles in 50 columns give blocks 3 wide
// and so 44 columns, while 44 tiles in 28 rows give blocks 2 high and 22 rows.
TEST(OverviewGrid, UsesTheSmallestBlocksThatFitEachSide) {
    struct Case {
        int level_w, level_h, block_w, block_h, columns, rows;
    } cases[] = {
        {50, 28, 1, 1, 50, 28},     // fits exactly: tile for tile
        {12, 5, 1, 1, 12, 5},       // smaller than the view
        {51, 28, 2, 1, 26, 28},     // one column too wide
        {130, 44, 3, 2, 44, 22},    // the largest prebuilt map
        {300, 300, 6, 11, 50, 28},  // the largest random map
    };
    for (const Case& c : cases) {
        OverviewGrid grid = overview_grid(c.level_w, c.level_h, 50, 28);
        EXPECT_EQ(grid.block_width, c.block_w) << c.level_w << "x" << c.level_h;
        EXPECT_EQ(grid.block_height, c.block_h) << c.level_w << "x" << c.level_h;
        EXPECT_EQ(grid.columns, c.columns) << c.level_w << "x" << c.level_h;
        EXPECT_EQ(grid.rows, c.rows) << c.level_w << "x" << c.level_h;
    }
}

TEST_F(OverviewTest, ALevelThatFitsIsShownWholeInTheMiddleWithTheFatherMarked) {
    build({"^^^^^", "^.@r~", "^^^^^"});
    level->set_flag_everywhere(TILE_KNOWN, true);
    level->set_view(1, 1, 4, 3, 2, 1);
    level->draw_overview(1, 1, 9, 5);
    const std::vector<std::string> expected = {
        "XXXXXXXXXXX",  //
        "X         X",  //
        "X  ^^^^^  X",  //
        "X  ^.@*~  X",  //
        "X  ^^^^^  X",  //
        "X         X",  //
        "XXXXXXXXXXX",
    };
    // The 5 x 3 level in a 9 x 5 area leaves 2 columns and 1 row on each side, so the father's
    // tile (2, 1) lands on screen cell (1 + 2 + 2, 1 + 1 + 1) = (5, 3).
    EXPECT_EQ(rectangle(0, 0, 11, 7), expected);
    EXPECT_EQ(colour_at(5, 3), COLOUR_INVERSE);
    EXPECT_EQ(colour_at(4, 3), terrain_def(TERRAIN_GRASS).colour);
    // The map view's framing is left for the redraw after the overview.
    EXPECT_EQ(level->view_width, 4);
    EXPECT_EQ(level->view_left, 0);
}

// Blocks mix kinds to pin down their ranking, such as water beside a rock, or Deuce above the
// father.
TEST_F(OverviewTest, EachBlockShowsWhatMattersMostInIt) {
    // Blocks of 2 x 2 tiles, one per cell, left to right.
    build({
        "1&&~~rr,,.^.^^.2..",
        "............^..@..",
    });
    level->set_flag_everywhere(TILE_KNOWN, true);
    for (int x = 16; x < 18; ++x)
        for (int y = 0; y < 2; ++y) level->set_tile_flag(x, y, TILE_KNOWN, false);
    level->draw_overview(1, 1, 9, 1);
    const std::vector<std::string> expected = {
        "1&~*,.^@ ",  // family, fire, water, rock, mud, most land, most mountain, the father, nothing known
    };
    EXPECT_EQ(rectangle(1, 1, 9, 1), expected);
    EXPECT_EQ(colour_at(2, 1), terrain_def(TERRAIN_BRUSH_FIRE).colour);
    EXPECT_EQ(colour_at(8, 1), COLOUR_INVERSE);
}

}  // namespace
