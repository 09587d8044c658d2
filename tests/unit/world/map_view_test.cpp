#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/distribution.h"
#include "display/screen.h"
#include "display/scripted_backend.h"
#include "view_fixture.h"

namespace {

int colour_at(int x, int y) {
    char ch = 0;
    int colour = -1;
    scr_get_cell(x, y, &ch, &colour);
    return colour;
}

// The screen's top-left corner, one cell wider than a 6 x 5 view at (1, 1) on every side.
std::vector<std::string> corner_picture() {
    std::vector<std::string> rows = screen_text();
    std::vector<std::string> corner;
    for (int y = 0; y < 7; ++y) corner.push_back(rows[y].substr(0, 8));
    return corner;
}

class MapViewTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        start_scripted_screen();
        scr_fill(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, 'X', COLOUR_GREY);
        build({"..#~", ".@r=", "1.o."});
        // A second item on the boulder's tile, drawn before it.
        Item* pebble = item_new(ITEM_SMALL_ROCK);
        item_set_position(pebble, level, 2, 2);
        level->add_item(pebble);
        level->set_flag_everywhere(TILE_KNOWN, true);
        level->set_tile_flag(3, 0, TILE_KNOWN, false);
    }
};

TEST_F(MapViewTest, DrawsKnownTerrainItemsAndCreaturesInsideTheView) {
    level->set_view(1, 1, 6, 5, 1, 1);
    EXPECT_EQ(-2, level->view_left);
    EXPECT_EQ(-1, level->view_top);
    const std::vector<std::string> expected = {
        "XXXXXXXX",  //
        "X      X",  // row above the map
        "X  ..# X",  // the water at the end is not known yet
        "X  .@*=X",  //
        "X  1.0.X",  //
        "X      X",  // row below the map
        "XXXXXXXX",
    };
    EXPECT_EQ(expected, corner_picture());
    // Nothing outside the view's 6 x 5 cells is touched.
    std::vector<std::string> screen = screen_text();
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            if (x < 1 || x > 6 || y < 1 || y > 5) {
                ASSERT_EQ('X', screen[y][x]) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(terrain_def(TERRAIN_WATER).colour, colour_at(6, 2));  // blank, but in the terrain's colour
    EXPECT_EQ(terrain_def(TERRAIN_EDGE).colour, colour_at(1, 1));
    EXPECT_EQ(item_def(ITEM_LARGE_ROCK).colour, colour_at(5, 3));
    EXPECT_EQ(COLOUR_WHITE, colour_at(5, 4));  // the second item on a tile
    EXPECT_EQ(creature_def(CREATURE_PRIMUS).colour, colour_at(3, 4));
}

// Views hanging off every side of the screen and of the map, each cell checked
// against the terrain row of the tile it shows.
TEST_F(ViewTest, TerrainIsDrawnOnlyWhereTheViewMeetsTheScreen) {
    start_scripted_screen();
    build({"..#~^", "=._f.", "~~.#."});
    level->set_flag_everywhere(TILE_KNOWN, true);
    level->set_tile_flag(2, 1, TILE_KNOWN, false);
    struct Placement {
        int screen_x, screen_y, width, height, centre_x, centre_y;
    };
    const Placement cases[] = {
        {-3, -2, 9, 7, 2, 1}, {75, 26, 9, 7, 2, 1}, {1, 1, 4, 3, 0, 0}, {70, 0, 12, 30, 6, 2}, {-8, 5, 9, 4, -3, 1},
    };
    for (const Placement& p : cases) {
        SCOPED_TRACE(std::to_string(p.screen_x) + "," + std::to_string(p.screen_y));
        scr_fill(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, 'X', COLOUR_PLAIN);
        level->set_view(p.screen_x, p.screen_y, p.width, p.height, p.centre_x, p.centre_y);
        for (int sy = 0; sy < SCREEN_HEIGHT; ++sy) {
            for (int sx = 0; sx < SCREEN_WIDTH; ++sx) {
                int c = sx - p.screen_x;
                int r = sy - p.screen_y;
                char expected_ch = 'X';
                int expected_colour = COLOUR_PLAIN;
                if (c >= 0 && r >= 0 && c < p.width && r < p.height) {
                    int x = level->view_left + c;
                    int y = level->view_top + r;
                    const TerrainDef& def = terrain_def(level->terrain_at(x, y));
                    expected_ch = level->is_known(x, y) ? def.symbol : ' ';
                    expected_colour = def.colour;
                }
                char ch = 0;
                int colour = -1;
                scr_get_cell(sx, sy, &ch, &colour);
                ASSERT_EQ(expected_ch, ch) << sx << "," << sy;
                ASSERT_EQ(expected_colour, colour) << sx << "," << sy;
            }
        }
    }
}

TEST_F(MapViewTest, SwallowedFatherSeesTerrainHimselfAndTheBoxOnly) {
    // Primus and the large rock move out from under the box, where they would show.
    creature_set_pos(level->find_creature(CREATURE_PRIMUS), 3, 2);
    item_set_position(level->item_at(2, 1), level, 3, 1);
    g_father->swallowed = true;
    level->set_view(1, 1, 6, 5, 1, 1);
    const std::vector<std::string> expected = {
        "XXXXXXXX", "X      X", "X  /-\\ X", "X  |@|=X", "X  \\-/.X", "X      X", "XXXXXXXX",
    };
    EXPECT_EQ(expected, corner_picture());
    EXPECT_EQ(COLOUR_BROWN, colour_at(3, 2));
    EXPECT_EQ(COLOUR_BROWN, colour_at(5, 4));
}

TEST_F(MapViewTest, SwallowedBoxStaysInsideTheView) {
    g_father->swallowed = true;
    // The father's tile is the view's top-left cell: the box's upper and left sides fall outside.
    level->set_view(1, 1, 6, 5, 4, 3);
    const std::vector<std::string> expected = {
        "XXXXXXXX", "X@|=   X", "X-/.   X", "X      X", "X      X", "X      X", "XXXXXXXX",
    };
    EXPECT_EQ(expected, corner_picture());
}

TEST_F(MapViewTest, FadeStopsAtAPendingKeyAndLeavesItQueued) {
    level->set_view(1, 1, 6, 5, 1, 1);
    push_keys("k");
    level->fade_view_out();
    // Only the first sweep ran: the band reaches the view's left column alone.
    EXPECT_EQ(corner_picture()[3], "X  .@*=X");
    for (int row = 1; row <= 5; ++row) EXPECT_EQ(COLOUR_DARK_GREY_2, colour_at(1, row)) << row;
    EXPECT_EQ(item_def(ITEM_LARGE_ROCK).colour, colour_at(5, 3));
    EXPECT_EQ('k', key_get(false));
}

TEST_F(MapViewTest, FadeBlanksAllButTheCentreCell) {
    level->set_view(1, 1, 6, 5, 1, 1);
    level->fade_view_out();
    const std::vector<std::string> expected = {
        "XXXXXXXX", "X      X", "X      X", "X   @  X", "X      X", "X      X", "XXXXXXXX",
    };
    EXPECT_EQ(expected, corner_picture());
    EXPECT_EQ(COLOUR_GREY, colour_at(2, 2));
}

TEST_F(MapViewTest, BlastHurtsEveryoneInItsSquareButTheAttacker) {
    level->compute_view(1, 1);
    Creature* primus = level->find_creature(CREATURE_PRIMUS);
    int father_hp = g_father->hp;
    int primus_hp = primus->hp;
    // Radius 1 is the centre tile alone.
    level->animate_blast(g_father, 1, 2, 1, Distribution(3), '*', COLOUR_ORANGE);
    EXPECT_EQ(primus_hp, primus->hp);
    level->animate_blast(g_father, 0, 2, 1, Distribution(3), '*', COLOUR_ORANGE);
    EXPECT_EQ(primus_hp - 3, primus->hp);
    // Radius 2 covers the 3 x 3 square around (1, 2), the attacker's tile included.
    level->animate_blast(g_father, 1, 2, 2, Distribution(4), '*', COLOUR_ORANGE);
    EXPECT_EQ(primus_hp - 7, primus->hp);
    EXPECT_EQ(father_hp, g_father->hp);
}

int64_t slept_ms() {
    return static_cast<ScriptedBackend*>(scr_backend())->slept_ms();
}

// Each shown step of an effect waits its frames: 5 (83 ms) per missile tile,
// 8 (133 ms) after a blast wider than one tile, 3 (50 ms) per sweep of the fade.
TEST_F(MapViewTest, EffectsWaitTheirFramesOnlyForWhatIsShown) {
    struct Effect {
        const char* what;
        std::vector<std::string> rows;
        std::function<void(Level&)> run;
        int64_t expected_ms;
    };
    const Effect cases[] = {
        {"missile ends on the first creature",
         {"@..1.."},
         [](Level& l) { l.animate_missile(0, 0, 9, 1, 0, '*', 12); },
         3 * 83},
        {"missile runs out of range", {"@....."}, [](Level& l) { l.animate_missile(0, 0, 2, 1, 0, '*', 12); }, 2 * 83},
        {"missile stops before a wall", {"@.#1"}, [](Level& l) { l.animate_missile(0, 0, 9, 1, 0, '*', 12); }, 83},
        {"blast of radius 1",
         {"@.1"},
         [](Level& l) { l.animate_blast(g_father, 2, 0, 1, Distribution(1), '*', 12); },
         0},
        {"blast of radius 2",
         {"@.1"},
         [](Level& l) { l.animate_blast(g_father, 2, 0, 2, Distribution(1), '*', 12); },
         133},
        {"fade of a 6 x 5 view", {"@.1"}, [](Level& l) { l.fade_view_out(); }, 13 * 50},
    };
    for (const Effect& c : cases) {
        SCOPED_TRACE(c.what);
        build(c.rows);
        level->set_view(1, 1, 6, 5, 1, 1);
        level->compute_view(0, 0);
        int64_t before = slept_ms();
        c.run(*level);
        EXPECT_EQ(c.expected_ms, slept_ms() - before);
    }
    // Nothing in sight: no frames at all.
    build({"@.1"});
    level->set_flag_everywhere(TILE_VISIBLE, false);
    int64_t before = slept_ms();
    level->animate_missile(0, 0, 9, 1, 0, '*', 12);
    level->animate_blast(g_father, 2, 0, 2, Distribution(1), '*', 12);
    EXPECT_EQ(0, slept_ms() - before);
}

TEST_F(ViewTest, LookReportsTheTileItsDangerAndWhatIsOnIt) {
    struct Look {
        int x, y;
        const char* expected;
    };
    std::vector<std::string> legend = view_legend();
    legend.push_back("P: (.), Primus, large rock, boulder");
    delete level;
    level = make_level({"~..", ".=.", "@.P"}, legend);
    g_father = level->find_creature(CREATURE_YOU);
    const Look cases[] = {
        {1, 0, "You see grass.  Danger is 1 meter away.  "},
        {2, 0, "You see grass.  Danger is 2 meters away.  "},
        {1, 1, "You see a bridge.  This place is safe.  "},
        // Items close their tile to the water, so the danger map never reaches it.
        {2, 2, "You see grass.  This place is safe.  You see Primus.  You see a boulder, a large rock.  "},
    };
    for (const Look& c : cases) {
        SCOPED_TRACE(c.expected);
        clear_messages();
        level->look_report(c.x, c.y);
        EXPECT_EQ(c.expected, messages());
    }
}

}  // namespace
