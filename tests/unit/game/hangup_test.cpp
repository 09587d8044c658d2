// A hangup (the scripted terminal going quiet, as a closed terminal does) in
// the middle of a question: the question stays unanswered, what was typed is
// not taken, the game is saved as 'Q' saves it and the program ends.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/turn_clock.h"
#include "creature/creature.h"
#include "display/screen.h"
#include "display/scripted_backend.h"
#include "game/game_loop.h"
#include "game/game_setup.h"
#include "game_fixture.h"
#include "persist/save_game.h"
#include "world/level.h"

namespace fs = std::filesystem;

namespace {

// Tells on the error stream when the terminal is given back.
class ReportingBackend : public ScriptedBackend {
public:
    void stop() override {
        if (active()) std::fprintf(stderr, "terminal restored\n");
        ScriptedBackend::stop();
    }
};

class HangupTest : public GameFixture {
protected:
    // Runs the loop on the keys until the hangup that follows them ends it.
    void hang_up_after(const std::string& keys) {
        push_keys(keys);
        for (int i = 0; i < 10 && !state_.quit_requested; ++i) loop_iteration(state_);
    }

    bool saved() const { return fs::exists(saves_ + "/" + SAVE_FILE_NAME); }
};

struct QuestionCase {
    const char* keys;
    bool flowing;        // the water still flows, so 'v' offers to wait
    const char* unseen;  // what the answer taken as given would have printed
};

TEST_F(HangupTest, AQuestionCutOffByAHangupIsLeftUnansweredAndTheGameSaved) {
    const QuestionCase cases[] = {
        {"o0\rLake", false, "Lake"},         // "Save as?" with a name typed
        {"v", false, "The land is saved."},  // "Declare victory? (Y/n)"
        {"t1hold on", false, "You say"},     // the words of a talk
        {"v", true, "Give up?"},             // "Wait for water? (y/N)"
        {"vn", true, "All is lost."},        // "Give up? (y/N)"
    };
    copy_room("alpha.map");
    for (const QuestionCase& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + (c.flowing ? ", flowing" : ""));
        state_ = LoopState();
        scr_clear_quit_signal();
        fs::remove(saves_ + "/" + SAVE_FILE_NAME);
        if (c.flowing)
            play({"#######", "#~~~~~#", "#     #", "#  @1 #", "#######"},
                 {"#: wall", " : grass", "~: water", "@: ( ), You", "1: ( ), Primus"});
        else
            play({"#####", "# @1#", "#####"}, {"#: wall", " : grass", "@: ( ), You", "1: ( ), Primus"});
        g_current_level->set_map_name("Field.map");
        write_file(rooms_ + "/Lake.map", "the player's own map\n");
        clear_log();
        int turn = turn_number();
        Level* level = g_current_level;

        hang_up_after(c.keys);

        EXPECT_TRUE(state_.quit_requested);
        EXPECT_TRUE(saved());
        EXPECT_FALSE(state_.save_failure.non_empty()) << state_.save_failure.text();
        EXPECT_EQ(log().find(c.unseen), std::string::npos) << log();
        EXPECT_EQ(g_current_level, level) << "no new game was started";
        EXPECT_STREQ(g_current_level->map_name.text(), "Field");
        EXPECT_EQ(read_file(rooms_ + "/Lake.map"), "the player's own map\n");
        EXPECT_FALSE(fs::exists(rooms_ + "/highscore.txt"));
        EXPECT_EQ(turn_number(), turn) << "nothing used the turn";
        delete g_current_level;
        g_current_level = nullptr;
    }
}

struct SetupCase {
    const char* keys;
    const char* unseen;
};

// No game is in progress during the setup: the hangup ends it without building
// anything from the cut-off answers, and the old game is gone as it would be.
TEST_F(HangupTest, AHangupDuringTheSetupBuildsNothing) {
    const SetupCase cases[] = {
        {"", "Which file?"},           // "Prebuilt World? (Y/n)"
        {"y1", "Loading"},             // "Which file?" with a number typed
        {"n2", "Building a"},          // "What size?"
        {"n0\r2", "How many fires?"},  // "How many rivers?"
        {"n0\r2\r3", "selected"},      // "How many fires?"
    };
    copy_room("alpha.map");
    copy_room("beta.map");
    copy_dictionary();
    for (const SetupCase& c : cases) {
        SCOPED_TRACE(c.keys);
        scr_clear_quit_signal();
        play_field();
        g_dialog_panel.clear();
        push_keys(c.keys);
        EXPECT_EQ(setup_new_game(g_current_level), nullptr);
        g_current_level = nullptr;
        EXPECT_EQ(g_father, nullptr) << "the old game was destroyed";
        EXPECT_EQ(dialog().find(c.unseen), std::string::npos) << dialog();
    }
}

// Sends SIGHUP once the screen shows the first progress mark of a build.
class HangupWhileBuildingBackend : public ScriptedBackend {
public:
    int presents_after_hangup = -1;
    void present(const char* chars, const int32_t* colours) override {
        ScriptedBackend::present(chars, colours);
        if (presents_after_hangup >= 0) {
            ++presents_after_hangup;
        } else if (std::string(chars, SCREEN_WIDTH * SCREEN_HEIGHT).find("Building: #") != std::string::npos) {
            presents_after_hangup = 0;
            raise(SIGHUP);
        }
    }
};

// A map of as many points as a Gargantuan map holds would take the build many
// minutes: the hangup stops it at the next point.
TEST_F(HangupTest, AHangupStopsARandomMapBeingBuilt) {
    copy_dictionary();
    HangupWhileBuildingBackend terminal;
    terminal.reset("n4\r100000\r0\r", 80, 30);
    scr_set_backend(&terminal);
    scr_init();
    play_field();
    g_dialog_panel.clear();
    EXPECT_EQ(setup_new_game(g_current_level), nullptr);
    g_current_level = nullptr;
    EXPECT_EQ(g_father, nullptr);
    EXPECT_GE(terminal.presents_after_hangup, 0) << "the build never showed its progress";
    EXPECT_LE(terminal.presents_after_hangup, 2) << "the build went on after the hangup";
    start_scripted_screen();
}

// The player sees nothing of the message panel once the terminal is gone: the
// reason comes on the error stream after the terminal is given back, and the
// exit status says the game was lost.
TEST_F(HangupTest, AFailedHangupSaveIsToldOnTheErrorStreamAndInTheExitStatus) {
    copy_room("alpha.map");
    // A folder in the save's place cannot be replaced by the saved file.
    fs::create_directories(saves_ + "/" + SAVE_FILE_NAME + "/kept");
    ReportingBackend terminal;
    terminal.reset("y0\r6", 80, 30);
    scr_set_backend(&terminal);
    testing::internal::CaptureStderr();
    int status = run_game();
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(status, 0);
    size_t restored = errors.find("terminal restored");
    size_t told = errors.find("The game could not be saved: Is a directory.");
    ASSERT_NE(told, std::string::npos) << errors;
    EXPECT_LT(restored, told) << errors;

    fs::remove_all(saves_ + "/" + SAVE_FILE_NAME);
    start_scripted_screen("y0\r6");
    EXPECT_EQ(run_game(), 0);
    EXPECT_TRUE(saved());
}

}  // namespace
