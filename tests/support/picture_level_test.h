#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "creature/creature.h"
#include "display/text_panel.h"
#include "test_support.h"
#include "text/message.h"
#include "world/level.h"

// A test that builds its levels from pictures in one legend and catches every
// message in a panel wide enough that a turn's messages stay on one line.
class PictureLevelTest : public ::testing::Test {
protected:
    explicit PictureLevelTest(const std::vector<std::string>& legend) : legend_(legend) {}

    void SetUp() override {
        msg_set_panel(&panel);
        clear_messages();
    }
    void TearDown() override {
        delete level;
        level = nullptr;
        g_father = nullptr;
        msg_set_panel(&g_msg_panel);
    }
    Level* build(const std::vector<std::string>& rows) {
        delete level;
        level = make_level(rows, legend_);
        g_father = level->find_creature(CREATURE_YOU);
        return level;
    }
    void clear_messages() {
        panel.clear();
        msg_print("");
    }
    std::string messages() const { return panel.line(0); }

    TextPanel panel{600, 8};
    Level* level = nullptr;

private:
    const std::vector<std::string>& legend_;
};
