#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/text_panel.h"
#include "game/game_loop.h"
#include "game_home.h"
#include "test_support.h"

// A play area laid out like an installed game (text.txt, rooms/, saves/) in a
// temporary folder, with saves/ as the working directory, a scripted terminal and
// a wide message log so each message stays on one line.
class GameFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the level being played from map rows and legend lines, with the father on it.
    void play(const std::vector<std::string>& rows, const std::vector<std::string>& legend);
    // The small walled grass field every loop test plays on, father at (3, 3).
    void play_field();
    void copy_room(const std::string& name);
    void copy_dictionary();

    // Pushes the keys and runs the loop until every one of them was read.
    void run_keys(const std::string& keys);
    // Everything printed to the message log since the last clear.
    std::string log() const;
    // The text of the dialog panel.
    std::string dialog() const;
    void clear_log();
    // True when every scripted key was read and no read waited past them.
    bool keys_used_up() const;

    std::string root_;
    std::string rooms_;
    std::string saves_;
    LoopState state_;
    TextPanel log_{200, 60};

private:
    GameHome home_;
};

std::string panel_text(const TextPanel& panel);
// The text with line breaks and runs of blanks made single blanks, for panels that wrap.
std::string flat(const std::string& text);
