#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/random.h"
#include "base/turn_clock.h"
#include "creature/child_mind.h"
#include "creature/creature.h"
#include "creature/creature_actions.h"
#include "creature/father_voice.h"
#include "display/text_panel.h"
#include "test_support.h"
#include "text/message.h"
#include "world/item.h"
#include "world/level.h"

// A level built from rows, with the father found on it, a seeded generator and a
// message panel wide enough that every sentence of a test stays on one line.
class CreatureWorld : public ::testing::Test {
protected:
    void SetUp() override {
        start_scripted_screen();
        msg_set_panel(&panel_);
        panel_.clear();
        rand_seed(20240611u);
        turn_reset();
        creature_reset_birth_record();
    }

    void TearDown() override {
        delete level_;
        level_ = nullptr;
        g_father = nullptr;
        msg_set_panel(&g_msg_panel);
    }

    // Legend lines for the symbols every test map uses; a given line replaces the common
    // one for its symbol.
    Level* build(const std::vector<std::string>& rows, std::vector<std::string> legend = {}) {
        const std::vector<std::string> common = {
            " : grass",           ".: grass",      "#: wall",       "^: mountain",     "~: water",
            "&: forest",          "F: brush fire", ">: downstairs", "<: upstairs",     "@: ( ), You",
            "1: ( ), Primus",     "2: ( ), Deuce", "3: ( ), Treo",  "0: ( ), boulder", "*: ( ), large rock",
            "+: ( ), small rock",
        };
        std::string defined;
        for (const std::string& line : legend) defined += line.substr(0, 1);
        for (const std::string& line : common)
            if (defined.find(line[0]) == std::string::npos) legend.push_back(line);
        delete level_;
        level_ = make_level(rows, legend);
        g_father = level_->find_creature(CREATURE_YOU);
        return level_;
    }

    Creature* find(int type) const { return level_->find_creature(type); }

    // Every sentence printed since the last call, lines joined with '\n'.
    std::string messages() {
        std::string text;
        for (int row = 0; row <= panel_.cursor_row(); ++row) {
            if (row > 0) text += '\n';
            text += panel_.line(row);
        }
        panel_.clear();
        return text;
    }

    // The creatures' half of the world step, then the clock; the father stays put.
    void world_steps(int n) {
        for (int i = 0; i < n; ++i) {
            level_->creatures_act();
            turn_advance();
        }
    }

    // One turn of a child's mind as the level runs it: its view first.
    bool think(Creature* child) {
        level_->compute_view(child->x, child->y);
        return creature_ai_turn(child);
    }

    Level* level_ = nullptr;
    TextPanel panel_{4000, 12};
};
