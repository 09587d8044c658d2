// The game in progress always has a copy on disk: the checkpoint written at the
// resume, at every new map and every hundred turns, offered after a crash and
// removed whenever the game ends normally.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/turn_clock.h"
#include "creature/creature.h"
#include "display/screen.h"
#include "game/game_loop.h"
#include "game_fixture.h"
#include "persist/checkpoint.h"
#include "persist/save_game.h"
#include "text/message.h"
#include "world/level.h"

namespace fs = std::filesystem;

namespace {

class CrashRecoveryTest : public GameFixture {
protected:
    std::string in_saves(const std::string& name) const { return saves_ + "/" + name; }
    bool has(const std::string& name) const { return fs::exists(in_saves(name)); }
    // The father's square in a saved file, or (-9, -9) when it holds no game.
    std::pair<int, int> father_in(const std::string& name) {
        Creature* father = g_father;
        bool damaged = false;
        Level* level = load_game_from(in_saves(name).c_str(), &damaged);
        std::pair<int, int> at{-9, -9};
        if (level && g_father) at = {g_father->x, g_father->y};
        delete level;
        g_father = father;
        return at;
    }
    // Saves the field with the father moved, then forgets the game, as a finished run does.
    void leave_game_in(const char* name) {
        play_field();
        creature_set_pos(g_father, 2, 4);
        ASSERT_TRUE(save_game_to(g_current_level, name));
        delete g_current_level;
        g_current_level = nullptr;
        g_father = nullptr;
    }
    // What the start-up told the player, in the narrow message panel it prints to,
    // without the blanks and breaks of its wrapping.
    static std::string unwrapped(const std::string& text) {
        std::string out;
        for (char c : text)
            if (c != ' ' && c != '\n') out += c;
        return out;
    }
    bool told(const std::string& text) const {
        return unwrapped(panel_text(g_msg_panel)).find(unwrapped(text)) != std::string::npos;
    }
    void kill_father() {
        Creature* father = g_father;
        g_current_level->remove_creature(father);
        creature_destroy_single(father);
        g_father = nullptr;
    }
    // Runs iterations until the clock has moved `turns` turns.
    void play_turns(int turns) {
        const int until = turn_number() + turns;
        for (int i = 0; i < 4 * turns && turn_number() < until; ++i) {
            if (!key_pending()) push_keys(".");
            loop_iteration(state_);
        }
        ASSERT_EQ(turn_number(), until);
    }
};

TEST_F(CrashRecoveryTest, AResumeWritesTheCheckpointBeforeTheSaveGoes) {
    leave_game_in(SAVE_FILE_NAME);
    game_start_up(state_);
    ASSERT_NE(g_father, nullptr);
    EXPECT_EQ(std::make_pair(g_father->x, g_father->y), std::make_pair(2, 4));
    EXPECT_FALSE(has(SAVE_FILE_NAME));
    EXPECT_EQ(father_in(CHECKPOINT_FILE_NAME), std::make_pair(2, 4));
    EXPECT_TRUE(keys_used_up());
}

TEST_F(CrashRecoveryTest, ACheckpointWithoutASaveIsOfferedAndResumedLikeASave) {
    leave_game_in(CHECKPOINT_FILE_NAME);
    push_keys("y");
    game_start_up(state_);
    EXPECT_TRUE(told("The last game did not end cleanly.  Resume it from its checkpoint? (Y/n)"));
    EXPECT_TRUE(told("Welcome back."));
    ASSERT_NE(g_father, nullptr);
    EXPECT_EQ(std::make_pair(g_father->x, g_father->y), std::make_pair(2, 4));
    // Still the game's only copy, as the save was after its resume.
    EXPECT_EQ(father_in(CHECKPOINT_FILE_NAME), std::make_pair(2, 4));
    EXPECT_FALSE(has(SAVE_FILE_NAME));
    EXPECT_TRUE(keys_used_up());
}

TEST_F(CrashRecoveryTest, ADeclinedCheckpointIsMovedAsideAndANewGameStarts) {
    copy_room("alpha.map");
    leave_game_in(CHECKPOINT_FILE_NAME);
    push_keys("ny0\r");
    game_start_up(state_);
    ASSERT_NE(g_current_level, nullptr);
    EXPECT_STREQ(g_current_level->map_name.text(), "alpha");
    EXPECT_TRUE(told("The checkpoint was kept as brookvigil.checkpoint.declined."));
    EXPECT_EQ(father_in("brookvigil.checkpoint.declined"), std::make_pair(2, 4));
    // The new map has a checkpoint of its own.
    EXPECT_EQ(father_in(CHECKPOINT_FILE_NAME), std::make_pair(g_father->x, g_father->y));
    EXPECT_TRUE(keys_used_up());
}

TEST_F(CrashRecoveryTest, DamagedFilesAreMovedAsideBeforeAnythingCanReplaceThem) {
    struct Case {
        const char* name;
        const char* file;
        const char* keys;
        const char* told;
        const char* aside;
    } const cases[] = {
        {"save", SAVE_FILE_NAME, "y0\r", "The saved game could not be read: it was moved to brookvigil.sav.damaged.",
         "brookvigil.sav.damaged"},
        {"second damaged save", SAVE_FILE_NAME, "y0\r",
         "The saved game could not be read: it was moved to brookvigil.sav.damaged.1.", "brookvigil.sav.damaged.1"},
        {"checkpoint", CHECKPOINT_FILE_NAME, "yy0\r",
         "The checkpoint could not be read: it was moved to brookvigil.checkpoint.damaged.",
         "brookvigil.checkpoint.damaged"},
    };
    copy_room("alpha.map");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(in_saves(c.file), std::string("not a saved game: ") + c.name);
        reset_messages();
        push_keys(c.keys);
        LoopState state;
        game_start_up(state);
        ASSERT_NE(g_current_level, nullptr);
        EXPECT_STREQ(g_current_level->map_name.text(), "alpha");
        EXPECT_TRUE(told(c.told)) << panel_text(g_msg_panel);
        EXPECT_EQ(read_file(in_saves(c.aside)), std::string("not a saved game: ") + c.name);
        EXPECT_TRUE(keys_used_up()) << panel_text(g_msg_panel);

        // The next save goes to its own file; the damaged one stays as it was.
        push_keys("Qxy");  // the key typed ahead is flushed, the next one ends the game
        loop_iteration(state);
        EXPECT_TRUE(state.quit_requested);
        EXPECT_EQ(read_file(in_saves(c.aside)), std::string("not a saved game: ") + c.name);
        std::remove(in_saves(SAVE_FILE_NAME).c_str());
        delete g_current_level;
        g_current_level = nullptr;
        g_father = nullptr;
    }
}

TEST_F(CrashRecoveryTest, TheCheckpointFollowsTheGameEveryHundredTurns) {
    play_field();
    ASSERT_TRUE(checkpoint_write(g_current_level));
    const auto start = father_in(CHECKPOINT_FILE_NAME);
    push_keys("6");
    play_turns(CHECKPOINT_TURNS - 1);
    EXPECT_EQ(father_in(CHECKPOINT_FILE_NAME), start) << "written before its time";
    play_turns(1);
    run_keys("i");  // written once the turn is on the screen
    EXPECT_EQ(father_in(CHECKPOINT_FILE_NAME), std::make_pair(g_father->x, g_father->y));
    EXPECT_NE(father_in(CHECKPOINT_FILE_NAME), start);
    EXPECT_FALSE(fs::exists(in_saves(CHECKPOINT_FILE_NAME) + ".tmp"));
}

TEST_F(CrashRecoveryTest, EveryNormalEndOfTheGameRemovesTheCheckpoint) {
    struct Case {
        const char* name;
        bool father_dies;
        const char* keys;  // the keys run out with a quit signal, before any new game
        const char* shown;
        bool saved;
    } const cases[] = {
        {"save and quit", false, "Qxy", "Done.", true},
        {"death", true, "", "Hit Q to Start Again.", false},
        {"victory", false, "vy", "Hit Q to Start Again.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_scripted_screen("");
        state_ = LoopState();
        play_field();
        ASSERT_TRUE(checkpoint_write(g_current_level));
        if (c.father_dies) kill_father();
        push_keys(c.keys);
        clear_log();
        loop_iteration(state_);
        EXPECT_TRUE(state_.quit_requested);
        EXPECT_NE(log().find(c.shown), std::string::npos) << log();
        EXPECT_EQ(has(SAVE_FILE_NAME), c.saved);
        EXPECT_FALSE(has(CHECKPOINT_FILE_NAME));
        std::remove(in_saves(SAVE_FILE_NAME).c_str());
        delete g_current_level;
        g_current_level = nullptr;
        g_father = nullptr;
    }
}

// Giving up and starting again after a death both lead to a new map, whose
// checkpoint replaces the old game's.
TEST_F(CrashRecoveryTest, ANewGameReplacesTheCheckpointWithItsOwn) {
    copy_room("alpha.map");
    play_field();
    ASSERT_TRUE(checkpoint_write(g_current_level));
    kill_father();
    push_keys("Qy0\ri");
    loop_iteration(state_);
    ASSERT_NE(g_father, nullptr);
    EXPECT_STREQ(g_current_level->map_name.text(), "alpha");
    EXPECT_EQ(father_in(CHECKPOINT_FILE_NAME), std::make_pair(g_father->x, g_father->y));
    EXPECT_EQ(father_in(CHECKPOINT_FILE_NAME), std::make_pair(2, 2));
}

// Root ignores the folder's mode, so the check is made on the folder itself.
bool folder_refuses_writes(const std::string& folder) {
    std::string probe = folder + "/probe";
    std::FILE* file = std::fopen(probe.c_str(), "w");
    if (!file) return true;
    std::fclose(file);
    std::remove(probe.c_str());
    return false;
}

TEST_F(CrashRecoveryTest, ASaveThatCannotBeRemovedIsAnnouncedOnce) {
    leave_game_in(SAVE_FILE_NAME);
    ASSERT_EQ(chmod(saves_.c_str(), 0555), 0);
    if (!folder_refuses_writes(saves_)) {
        chmod(saves_.c_str(), 0755);
        GTEST_SKIP() << "a read-only folder takes writes here (running as root): nothing to test";
    }
    game_start_up(state_);
    ASSERT_NE(g_father, nullptr);
    EXPECT_TRUE(has(SAVE_FILE_NAME));
    const std::string notice = "The saved game could not be deleted (Permission denied): it will be offered again.";
    EXPECT_TRUE(told(notice)) << panel_text(g_msg_panel);
    msg_set_panel(&log_);
    play_turns(CHECKPOINT_TURNS + 1);  // the failing checkpoints say nothing
    EXPECT_EQ(log().find("could not"), std::string::npos) << log();
    chmod(saves_.c_str(), 0755);
}

}  // namespace
