/*
 * Puts the program's global state back to a known start before each test, and gives tests a way to
 * drive the loop with keys and read panels back as text. SetUp enters the temporary home before it
 * loads texts and scores, then fixes the random seed, the panel positions and the message output.
 * Tests build a level with play, feed keys through run_keys and compare what log or dialog
 * returns.
 */
#include "game_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "base/random.h"
#include "base/turn_clock.h"
#include "creature/creature.h"
#include "display/screen.h"
#include "game/game_setup.h"
#include "persist/high_scores.h"
#include "text/message.h"
#include "text/text_db.h"
#include "world/level.h"

namespace fs = std::filesystem;

std::string panel_text(const TextPanel& panel) {
    std::string text;
    for (int row = 0; row < panel.height(); ++row) {
        if (row > 0) text += '\n';
        text += panel.line(row);
    }
    return text;
}

std::string flat(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') c = ' ';
        // A blank is skipped at the start or after another blank, so "\n a \n b" becomes "a b",
        // and at most one blank is left at the end for the pop_back below.
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

void GameFixture::SetUp() {
    ASSERT_TRUE(home_.enter(fixture_path("game/text.txt")));
    root_ = home_.root;
    rooms_ = home_.rooms;
    saves_ = home_.saves;

    start_scripted_screen("");
    scr_clear_quit_signal();
    text_load();
    highscore_load();
    turn_reset();
    rand_seed(12345);
    g_msg_panel.set_position(52, 10);
    g_status_panel.set_position(52, 1);
    g_dialog_panel.set_position(20, 8);
    reset_messages();
    g_dialog_panel.clear();
    log_.clear();
    msg_set_panel(&log_);
    state_ = LoopState();
}

void GameFixture::TearDown() {
    home_.leave();
}

void GameFixture::play(const std::vector<std::string>& rows, const std::vector<std::string>& legend) {
    g_current_level = make_level(rows, legend);
    ASSERT_NE(g_current_level, nullptr);
    place_father(g_current_level);
}

void GameFixture::play_field() {
    play({"#######", "#     #", "#     #", "#  @  #", "#     #", "#     #", "#######"},
         {"#: wall", " : grass", "@: ( ), You"});
}

void GameFixture::copy_room(const std::string& name) {
    fs::copy_file(fixture_path("game/rooms/" + name), rooms_ + "/" + name);
}

void GameFixture::copy_dictionary() {
    fs::copy_file(fixture_path("game/dict/piecelist.dict"), rooms_ + "/piecelist.dict");
}

void GameFixture::run_keys(const std::string& keys) {
    push_keys(keys);
    // Passes in which the father is busy read no key, so there can be more passes than keys; the
    // cap ends a run whose keys are never read.
    for (int i = 0; i < 100 && key_pending(); ++i) loop_iteration(state_);
}

std::string GameFixture::log() const {
    return panel_text(log_);
}

std::string GameFixture::dialog() const {
    return panel_text(g_dialog_panel);
}

void GameFixture::clear_log() {
    reset_messages();
    log_.clear();
    // A game setup leaves messages going to g_msg_panel, so the log has to be chosen anew.
    msg_set_panel(&log_);
}

bool GameFixture::keys_used_up() const {
    return !key_pending() && !scr_quit_signal_received();
}
