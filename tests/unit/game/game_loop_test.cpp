/*
 * Drives the game loop on scripted keys and checks what a pass does to the turn clock, the father,
 * the log and the save file. Many tests lay out the small field, push keys, call loop_iteration
 * and then ask keys_used_up, which fails both for a key left over and for a read past the script.
 * The later tests go through game_start_up or run_game, so they also cover resuming, a damaged
 * save and the choice of a new map.
 */
#include "game/game_loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "base/turn_clock.h"
#include "creature/creature.h"
#include "display/screen.h"
#include "game_fixture.h"
#include "persist/save_game.h"
#include "world/level.h"

namespace fs = std::filesystem;

namespace {

class GameLoopTest : public GameFixture {
protected:
    // He leaves the level's creature list before he is destroyed, and g_father becomes null, the
    // state that stands for a lost game in the tests below.
    void kill_father() {
        Creature* father = g_father;
        g_current_level->remove_creature(father);
        creature_destroy_single(father);
        g_father = nullptr;
    }
};

TEST_F(GameLoopTest, ThePhaseFollowsTheTurnsTheWorldSteps) {
    play_field();
    EXPECT_EQ(turn_phase(), 0);
    // From phase 0 the clock goes 2, 3, 0, 1, 0 and then repeats, so ten steps cover two rounds.
    const std::vector<int> expected = {2, 3, 0, 1, 0, 2, 3, 0, 1, 0};
    std::vector<int> phases;
    int turn = turn_number();
    for (int i = 0; i < 40 && phases.size() < expected.size(); ++i) {
        // A busy father leaves the key unread, so a new rest is pushed only when none is waiting;
        // otherwise rests would pile up.
        if (!key_pending()) push_keys(".");
        loop_iteration(state_);
        ASSERT_LE(turn_number(), turn + 1) << "one world step per iteration at most";
        if (turn_number() == turn) continue;
        turn = turn_number();
        phases.push_back(turn_phase());
    }
    EXPECT_EQ(phases, expected);
}

TEST_F(GameLoopTest, AStepUsesTheTurnAndShowsThePromptAfterTheWorld) {
    play_field();
    push_keys("6");
    int turn = turn_number();
    loop_iteration(state_);
    EXPECT_EQ(g_father->x, 4);
    EXPECT_EQ(turn_number(), turn + 1);
    EXPECT_TRUE(state_.acted_last_turn);
    EXPECT_NE(log().find("> "), std::string::npos);

    // Walking into the wall is refused: no turn, no world step.
    run_keys("6i");
    // The first step left the clock in phase 2, the second in phase 3, where the father is busy.
    // The i takes no turn but keeps run_keys going until he can act, so the 6 pushed next is read
    // at once. x 5 is the last grass column, with the wall at x 6.
    EXPECT_EQ(g_father->x, 5);
    turn = turn_number();
    push_keys("6");
    loop_iteration(state_);
    EXPECT_EQ(g_father->x, 5);
    EXPECT_EQ(turn_number(), turn);
    EXPECT_FALSE(state_.acted_last_turn);
    EXPECT_TRUE(keys_used_up());
}

TEST_F(GameLoopTest, ABusyFatherLetsTheWorldStepWithoutAKeyOrAPrompt) {
    play_field();
    // Two rests bring the clock to phase 3, in which the father's upkeep spends his turn.
    push_keys("..");
    loop_iteration(state_);
    loop_iteration(state_);
    ASSERT_EQ(turn_phase(), 3);
    // The two rests may have printed prompts of their own, which would spoil the search for "> "
    // below.
    clear_log();
    int turn = turn_number();
    loop_iteration(state_);
    EXPECT_EQ(turn_number(), turn + 1);
    EXPECT_TRUE(state_.player_busy);
    EXPECT_EQ(log().find("> "), std::string::npos) << log();
    EXPECT_TRUE(keys_used_up());

    // Phase 0 lets him act again: the next iteration reads a key.
    push_keys("i");
    loop_iteration(state_);
    EXPECT_FALSE(state_.player_busy);
    EXPECT_EQ(turn_number(), turn + 1);
    EXPECT_TRUE(keys_used_up());
}

TEST_F(GameLoopTest, TheLoseLoopRunsTheWorldUntilCapitalQ) {
    play_field();
    copy_room("alpha.map");
    kill_father();
    // q and x do not leave the lose loop; each lets the world step once, which makes the two turns
    // checked below. Q opens the setup, y0 and Enter choose the one map there is, and K is still
    // read in the same pass without using a turn.
    push_keys("qxQy0\rK");
    int turn = turn_number();
    loop_iteration(state_);
    std::string printed = log();
    // rfind with position 0 matches only at the very start, so nothing may be printed before this
    // line.
    EXPECT_EQ(printed.rfind("\nAll is lost.  Hit Q to Start Again.  ", 0), 0u) << printed;
    EXPECT_EQ(turn_number(), turn + 2);
    ASSERT_NE(g_father, nullptr);
    EXPECT_STREQ(g_current_level->map_name.text(), "alpha");
    EXPECT_EQ(g_father->level, g_current_level);
    EXPECT_FALSE(state_.quit_requested);
    EXPECT_TRUE(keys_used_up());
}

TEST_F(GameLoopTest, SaveAndQuitWritesTheGameAndWaitsForAKey) {
    play_field();
    // The key typed ahead is flushed; the one after it ends the game.
    push_keys("Qxy");
    loop_iteration(state_);
    EXPECT_TRUE(state_.quit_requested);
    EXPECT_NE(log().find("Saving...  Done.  Hit a key to quit.  "), std::string::npos) << log();
    EXPECT_TRUE(fs::exists(saves_ + "/" + SAVE_FILE_NAME));
    EXPECT_TRUE(keys_used_up());
}

TEST_F(GameLoopTest, AFailedSaveSaysSoAndPlayGoesOn) {
    play_field();
    // A working directory that no longer exists cannot take any file.
    std::string gone = root_ + "/gone";
    fs::create_directory(gone);
    ASSERT_EQ(chdir(gone.c_str()), 0);
    fs::remove(gone);
    push_keys("Q");
    loop_iteration(state_);
    EXPECT_FALSE(state_.quit_requested);
    EXPECT_NE(log().find("The game could not be saved"), std::string::npos) << log();
    EXPECT_EQ(log().find("Done."), std::string::npos) << log();
    EXPECT_TRUE(keys_used_up());
}

TEST_F(GameLoopTest, AHangupSavesTheGameAndEnds) {
    play_field();
    scr_request_quit();
    loop_iteration(state_);
    EXPECT_TRUE(state_.quit_requested);
    EXPECT_TRUE(fs::exists(saves_ + "/" + SAVE_FILE_NAME));
    // Nobody is there to press a key, so the save made on a hangup must not ask for one.
    EXPECT_EQ(log().find("Hit a key"), std::string::npos) << log();
}

TEST_F(GameLoopTest, AHangupAfterTheFatherDiedSavesNothing) {
    play_field();
    kill_father();
    scr_request_quit();
    loop_iteration(state_);
    EXPECT_TRUE(state_.quit_requested);
    EXPECT_FALSE(fs::exists(saves_ + "/" + SAVE_FILE_NAME));
}

TEST_F(GameLoopTest, StartUpResumesASavedGameOnceAndDeletesIt) {
    play_field();
    // The father is the only creature on the field; moving him from x 3 to 2 tells the resumed
    // game apart from a freshly laid field.
    g_current_level->creatures->x = 2;
    ASSERT_TRUE(save_game(g_current_level));
    delete g_current_level;
    g_current_level = nullptr;

    LoopState state;
    game_start_up(state);
    ASSERT_NE(g_current_level, nullptr);
    ASSERT_NE(g_father, nullptr);
    EXPECT_EQ(g_father->x, 2);
    EXPECT_FALSE(fs::exists(saves_ + "/" + SAVE_FILE_NAME));
    EXPECT_NE(panel_text(g_msg_panel).find("Welcome back."), std::string::npos);
    // The field never got a map name, and a level without one is titled this way.
    EXPECT_NE(screen_text()[0].find("Random Map"), std::string::npos);
    EXPECT_TRUE(keys_used_up());
}

TEST_F(GameLoopTest, TheStartUpSeedDecidesTheRandomMap) {
    copy_dictionary();
    auto map_after_start = [&](uint32_t seed) {
        delete g_current_level;
        g_current_level = nullptr;
        push_keys("n0\r1\r1\r");
        LoopState state;
        game_start_up(state, seed);
        EXPECT_TRUE(keys_used_up());
        return g_current_level ? std::string(g_current_level->write_map_text().text()) : std::string();
    };
    const std::string first = map_after_start(7);
    // Two failed builds would both return an empty string and compare equal below.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(map_after_start(7), first);
    EXPECT_NE(map_after_start(8), first);
}

TEST_F(GameLoopTest, StartUpKeepsADamagedSaveAsideAndStartsANewGame) {
    copy_room("alpha.map");
    write_file(saves_ + "/" + SAVE_FILE_NAME, "not a saved game");
    push_keys("y0\r");
    LoopState state;
    game_start_up(state);
    ASSERT_NE(g_current_level, nullptr);
    EXPECT_STREQ(g_current_level->map_name.text(), "alpha");
    EXPECT_FALSE(fs::exists(saves_ + "/" + SAVE_FILE_NAME));
    EXPECT_EQ(read_file(saves_ + "/" + SAVE_FILE_NAME + ".damaged"), "not a saved game");
    EXPECT_NE(flat(panel_text(g_msg_panel)).find("The saved game could not be read"), std::string::npos)
        << panel_text(g_msg_panel);
    EXPECT_NE(screen_text()[0].find("alpha"), std::string::npos);
    EXPECT_TRUE(keys_used_up());
}

TEST_F(GameLoopTest, ASignalWhileANewGameIsChosenEndsWithoutSaving) {
    // With and without a map to fall back on: neither may hang or save.
    for (bool with_map : {false, true}) {
        if (with_map) copy_room("alpha.map");
        start_scripted_screen("");
        run_game();
        EXPECT_EQ(g_current_level, nullptr);
        EXPECT_FALSE(fs::exists(saves_ + "/" + SAVE_FILE_NAME)) << with_map;
    }
}

TEST_F(GameLoopTest, AWholeGameRunsFromStartToSaveAndQuit) {
    copy_room("alpha.map");
    // Choose the map, step east, save and quit, and the key that ends it.
    start_scripted_screen("y0\r6Qxy");
    run_game();
    EXPECT_EQ(g_current_level, nullptr);
    EXPECT_EQ(g_father, nullptr);
    EXPECT_TRUE(fs::exists(saves_ + "/" + SAVE_FILE_NAME));
    EXPECT_TRUE(keys_used_up());

    // The next start resumes it, with the father where he stopped.
    start_scripted_screen("Qxy");
    run_game();
    // Resuming deleted the first save, so a file found here was written by the second run.
    EXPECT_TRUE(fs::exists(saves_ + "/" + SAVE_FILE_NAME));
    bool damaged = false;
    g_current_level = load_game(&damaged);
    ASSERT_NE(g_current_level, nullptr);
    ASSERT_NE(g_father, nullptr);
    // alpha.map places him at (2, 2); the 6 of the first run took him one step east, and the
    // second run left him there.
    EXPECT_EQ(g_father->x, 3);
    EXPECT_EQ(g_father->y, 2);
}

}  // namespace
