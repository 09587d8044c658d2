/*
 * Runs setup_new_game on scripted answers and checks the dialog it shows, the level it returns and
 * the father on it. The set_up helper pushes the answers and makes the returned level the current
 * one; the tests then read the dialog panel, the title row and the level back. Two tests put their
 * own backend in place of the shared scripted one, to see frames that later output scrolls away.
 * The last test works on the directory lister alone.
 */
#include "game/game_setup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "creature/creature.h"
#include "display/game_screen.h"
#include "display/screen.h"
#include "display/scripted_backend.h"
#include "game/dir_lister.h"
#include "game_fixture.h"
#include "mapio/map_size.h"
#include "text/message.h"
#include "world/level.h"

namespace fs = std::filesystem;

namespace {

class GameSetupTest : public GameFixture {
protected:
    // setup_new_game does away with the old level it is given, so its result must replace
    // g_current_level at once. An empty string pushes nothing, for tests whose backend already
    // holds the script.
    Level* set_up(const std::string& keys) {
        push_keys(keys);
        g_current_level = setup_new_game(g_current_level);
        return g_current_level;
    }

    // The file names the dialog offered, by their menu number.
    std::vector<std::string> offered() const {
        std::vector<std::string> names;
        std::istringstream lines(dialog());
        std::string line;
        while (std::getline(lines, line)) {
            // The number looked for is the count of names found so far, so lines that are not the
            // next entry, such as the question, are passed over.
            std::string number = std::to_string(names.size()) + ") ";
            if (line.rfind(number, 0) == 0) names.push_back(line.substr(number.size()));
        }
        return names;
    }

    int count_fathers(const Level* level) const {
        int n = 0;
        for (const Creature* c = level->creatures; c; c = c->next) n += c->type == CREATURE_YOU;
        return n;
    }
};

TEST_F(GameSetupTest, OffersOnlyMapFilesAndClampsTheChoice) {
    for (const char* name : {"alpha.map", "beta.map", "Lake.MAP", "notes.txt"}) copy_room(name);
    // Three of the four files are maps, numbered 0 to 2, so the answer 9 is lowered to 2.
    ASSERT_NE(set_up("y9\r"), nullptr);
    std::vector<std::string> names = offered();
    ASSERT_EQ(names.size(), 3u) << dialog();
    // A directory is listed in no fixed order, so the names are compared as a set and the choice
    // is checked through names[2].
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"alpha.map", "beta.map", "Lake.MAP"}));
    EXPECT_EQ(dialog().find("notes.txt"), std::string::npos);
    EXPECT_EQ(fs::path(names[2]).stem().string(), g_current_level->map_name.text());
    EXPECT_NE(flat(dialog()).find("Loading " + names[2] + "."), std::string::npos) << dialog();

    struct Case {
        const char* answer;
        size_t index;
    };
    for (const Case& c : {Case{"-4", 0}, Case{"abc", 0}, Case{"1", 1}, Case{"", 0}}) {
        ASSERT_NE(set_up(std::string("y") + c.answer + "\r"), nullptr);
        EXPECT_EQ(fs::path(names[c.index]).stem().string(), g_current_level->map_name.text()) << c.answer;
        EXPECT_TRUE(keys_used_up()) << c.answer;
    }
}

// Keeps the dialog as it was shown each time a key was taken.
class DialogRecorder : public ScriptedBackend {
public:
    std::vector<std::string> shown_at_keys;
    int read_key() override {
        int key = ScriptedBackend::read_key();
        if (key <= 0) return key;
        std::string box;
        // The dialog stands at column 20, row 8, so this cuts out 15 rows of 40 columns.
        for (int y = 8; y < 23; ++y) box += shown_row(y).substr(20, 40) + "\n";
        shown_at_keys.push_back(box);
        return key;
    }
};

TEST_F(GameSetupTest, AListLongerThanTheDialogPagesBeforeTheAnswer) {
    const int count = 20;
    for (int i = 0; i < count; ++i)
        fs::copy_file(fixture_path("game/rooms/alpha.map"), rooms_ + "/m" + std::to_string(10 + i) + ".map");
    DialogRecorder recorder;
    // Five keys: y, the blank that answers the pause, 1, 9 and Enter. Their pages are numbered
    // from 0, so page 1 is the pause and page 2 the moment the first digit is typed.
    recorder.reset("y 19\r", 80, 30);
    scr_set_backend(&recorder);
    scr_init();
    ASSERT_NE(set_up(""), nullptr);
    EXPECT_TRUE(keys_used_up());
    ASSERT_EQ(recorder.shown_at_keys.size(), 5u);
    // The key after "y" answers the pause: the question heads the first page.
    const std::string& first_page = recorder.shown_at_keys[1];
    EXPECT_NE(first_page.find("Which file?"), std::string::npos) << first_page;
    EXPECT_NE(first_page.find("-- MORE --"), std::string::npos) << first_page;
    // The answer is typed with the last entries and the prompt in view.
    const std::string& last_page = recorder.shown_at_keys[2];
    EXPECT_NE(last_page.find("19) "), std::string::npos) << last_page;
    EXPECT_NE(last_page.find("> "), std::string::npos) << last_page;
    for (int i = 0; i < count; ++i) {
        // The line break in front keeps entry 1 from being found inside "11) m".
        std::string entry = "\n" + std::to_string(i) + ") m";
        EXPECT_TRUE(first_page.find(entry) != std::string::npos || last_page.find(entry) != std::string::npos)
            << "entry " << i << " was never shown";
    }
    EXPECT_EQ(g_current_level->map_name.text()[0], 'm');
    // The recorder is a local object, so the screen must be given another backend before it goes
    // out of scope.
    start_scripted_screen("");
}

TEST_F(GameSetupTest, AFileWithACapitalExtensionIsNamedWithoutIt) {
    copy_room("Lake.MAP");
    // A bare Enter takes the default of the (Y/n) question, which is yes.
    ASSERT_NE(set_up("\r0\r"), nullptr);
    EXPECT_STREQ(g_current_level->map_name.text(), "Lake");
    EXPECT_NE(screen_text()[0].find("Lake"), std::string::npos);
    EXPECT_EQ(g_current_level->width, 6);
    // The questions went to the dialog panel; on return the dialog is closed and messages go to
    // g_msg_panel, not to the log chosen in SetUp.
    EXPECT_FALSE(g_dialog_mode);
    EXPECT_EQ(msg_panel(), &g_msg_panel);
}

TEST_F(GameSetupTest, AMapThatPlacesTheFatherKeepsHimAndShowsTheWelcome) {
    copy_room("alpha.map");
    ASSERT_NE(set_up("y0\r"), nullptr);
    ASSERT_NE(g_father, nullptr);
    EXPECT_EQ(g_father->level, g_current_level);
    EXPECT_EQ(g_father->x, 2);
    EXPECT_EQ(g_father->y, 2);
    EXPECT_EQ(count_fathers(g_current_level), 1);
    EXPECT_TRUE(g_current_level->is_known(1, 1));
    std::string shown = flat(panel_text(g_msg_panel));
    EXPECT_NE(shown.find("Welcome home."), std::string::npos) << shown;
    EXPECT_TRUE(keys_used_up());
}

TEST_F(GameSetupTest, AMapWithoutAFatherGetsOneOnAFreeTileAndShowsItsIntro) {
    copy_room("beta.map");
    ASSERT_NE(set_up("y0\r"), nullptr);
    ASSERT_NE(g_father, nullptr);
    EXPECT_EQ(count_fathers(g_current_level), 1);
    EXPECT_EQ(g_current_level->creature_at(g_father->x, g_father->y), g_father);
    EXPECT_TRUE(g_current_level->is_walkable(g_father->x, g_father->y));
    EXPECT_TRUE(g_current_level->had_creature[CREATURE_YOU]);
    std::string shown = flat(panel_text(g_msg_panel));
    EXPECT_NE(shown.find("The river is rising."), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Welcome home."), std::string::npos) << shown;
}

TEST_F(GameSetupTest, TheOldGameMakesWayForTheNewOne) {
    copy_room("alpha.map");
    play_field();
    Creature* old_father = g_father;
    ASSERT_NE(set_up("y0\r"), nullptr);
    EXPECT_NE(g_father, old_father);
    EXPECT_EQ(g_father->level, g_current_level);
    EXPECT_STREQ(g_current_level->map_name.text(), "alpha");
}

TEST_F(GameSetupTest, WithoutMapFilesTheRandomMenuIsOffered) {
    copy_dictionary();
    copy_room("notes.txt");
    // The y finds no map, so the setup goes on to the random menu without asking again: the three
    // zeros are size, rivers and fires.
    ASSERT_NE(set_up("y0\r0\r0\r"), nullptr);
    EXPECT_NE(dialog().find("No valid .map files found!"), std::string::npos) << dialog();
    EXPECT_EQ(g_current_level->width, 25);
    EXPECT_FALSE(g_current_level->map_name.non_empty());
    EXPECT_NE(screen_text()[0].find("Random Map"), std::string::npos);
    ASSERT_NE(g_father, nullptr);
    EXPECT_EQ(g_father->level, g_current_level);
    EXPECT_EQ(count_fathers(g_current_level), 1);
    EXPECT_TRUE(keys_used_up());
}

TEST_F(GameSetupTest, TheSizeAnswerIsClampedToTheTable) {
    copy_dictionary();
    struct Case {
        const char* answer;
        int width;
        const char* name;
    };
    // The menu has entries 0 to 4: 7 is lowered to 4, -2 is raised to 0 and abc reads as 0.
    for (const Case& c :
         {Case{"7", 300, "Gargantuan"}, Case{"-2", 25, "Small"}, Case{"abc", 25, "Small"}, Case{"1", 40, "Medium"}}) {
        ASSERT_NE(set_up(std::string("n") + c.answer + "\r0\r0\r"), nullptr) << c.answer;
        EXPECT_EQ(g_current_level->width, c.width) << c.answer;
        EXPECT_NE(dialog().find(std::string("Building a ") + c.name + " map."), std::string::npos) << dialog();
        EXPECT_GE(g_current_level->piece_total, 20);
        EXPECT_TRUE(keys_used_up()) << c.answer;
    }
    EXPECT_NE(dialog().find("What size?\n0) Small\n1) Medium\n2) Large\n3) Huge\n4) Gargantuan"), std::string::npos)
        << dialog();
}

TEST_F(GameSetupTest, NegativeCountsOfRiversAndFiresReadAsNone) {
    copy_dictionary();
    ASSERT_NE(set_up("n0\r-3\r-1\r"), nullptr);
    EXPECT_NE(dialog().find("0 rivers and 0 fires selected."), std::string::npos) << dialog();
    for (int y = 0; y < g_current_level->height; ++y)
        for (int x = 0; x < g_current_level->width; ++x) {
            ASSERT_NE(g_current_level->terrain_at(x, y), TERRAIN_WATER);
            ASSERT_NE(g_current_level->terrain_at(x, y), TERRAIN_BRUSH_FIRE);
        }
    ASSERT_NE(g_father, nullptr);
}

// Remembers whether any frame it was shown held a text: the progress marks of
// a long build scroll the dialog's earlier lines away.
class WatchingBackend : public ScriptedBackend {
public:
    std::string wanted;
    bool seen = false;
    void present(const char* chars, const int32_t* colours) override {
        ScriptedBackend::present(chars, colours);
        // The frame is one run of characters without line breaks, so a text is found when it
        // stands whole on one row. Once seen, it stays seen, whatever later frames show.
        seen = seen || std::string(chars, SCREEN_WIDTH * SCREEN_HEIGHT).find(wanted) != std::string::npos;
    }
};

TEST_F(GameSetupTest, CountsPastWhatTheMapHoldsAreClampedAndSaidSo) {
    copy_dictionary();
    const int most = map_size_max_sources(MAP_SIZE_TABLE[0]);
    WatchingBackend terminal;
    // The first count is the largest 32-bit int, so adding the two before they are clamped would
    // overflow.
    terminal.reset("n0\r2147483647\r100000000\r", 80, 30);
    terminal.wanted = std::to_string(most) + " rivers and " + std::to_string(most) + " fires";
    scr_set_backend(&terminal);
    scr_init();
    EXPECT_NE(set_up(""), nullptr);
    EXPECT_TRUE(terminal.seen) << "never shown: " << terminal.wanted;
    EXPECT_NE(g_father, nullptr);
    start_scripted_screen();
}

TEST_F(GameSetupTest, ADictionaryThatCannotBuildTheMapLeadsBackToTheMenu) {
    copy_room("alpha.map");
    // No dictionary at all, then one whose pieces can never close the border.
    for (bool with_dictionary : {false, true}) {
        // The file written here stays, so the pass without a dictionary has to come first.
        if (with_dictionary)
            write_file(rooms_ + "/piecelist.dict",
                       " : grass\n+-----+\n|     |\n|     |\n|     |\n|     |\n|     |\n+-----+\n");
        // Without this the second pass could find the refusal of the first.
        g_dialog_panel.clear();
        // n and three zeros ask for a random map that cannot be built; y0 answers the menu that
        // comes back.
        ASSERT_NE(set_up("n0\r0\r0\ry0\r"), nullptr);
        std::string shown = flat(dialog());
        size_t refusal = shown.find("The piece dictionary cannot build a map of that size.");
        ASSERT_NE(refusal, std::string::npos) << dialog();
        // The same question stands before the refusal too, so the search starts at the refusal.
        EXPECT_NE(shown.find("Prebuilt World? (Y/n)", refusal), std::string::npos);
        EXPECT_STREQ(g_current_level->map_name.text(), "alpha");
        EXPECT_TRUE(keys_used_up());
    }
}

TEST(DirLister, ListsEveryEntryButTheFolderAndItsParent) {
    char pattern[] = "/tmp/brookvigil_lister_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    write_file(dir + "/a.map", "");
    write_file(dir + "/b.txt", "");
    fs::create_directory(dir + "/sub");

    DirLister lister;
    ASSERT_TRUE(lister.open(dir.c_str()));
    std::set<std::string> seen;
    while (const char* name = lister.next()) seen.insert(name);
    // sub is listed with the files: entries are not sorted out by kind or extension, and their
    // order is not fixed.
    EXPECT_EQ(seen, (std::set<std::string>{"a.map", "b.txt", "sub"}));
    EXPECT_EQ(lister.next(), nullptr);

    // Opening again starts over.
    ASSERT_TRUE(lister.open(dir.c_str()));
    EXPECT_NE(lister.next(), nullptr);
    lister.close();
    EXPECT_EQ(lister.next(), nullptr);

    // A failed open leaves nothing to read from the folder opened before.
    EXPECT_FALSE(lister.open((dir + "/missing").c_str()));
    EXPECT_EQ(lister.next(), nullptr);
    fs::remove_all(dir);
}

}  // namespace
