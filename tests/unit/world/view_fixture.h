/*
 * Gives view tests a shared picture legend and a way to turn what a level holds as visible and
 * known into rows of characters. ViewTest passes the legend to its base class, and sight_picture
 * reads the level back tile by tile, so sight can be compared as text.
 */
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "creature/creature.h"
#include "display/text_panel.h"
#include "picture_level_test.h"
#include "test_support.h"
#include "text/message.h"
#include "world/item.h"
#include "world/level.h"

inline const std::vector<std::string>& view_legend() {
    static const std::vector<std::string> legend = {
        ".: grass",       "#: wall",       "~: water",           "=: bridge",       "_: floor",
        "f: forest",      "^: mountain",   "r: (.), large rock", "o: (.), boulder", "@: (.), You",
        "1: (.), Primus", "2: (.), Deuce", "3: (f), Treo",
    };
    return legend;
}

// 'V' visible (and known), 'k' known only, '-' neither.
inline std::vector<std::string> sight_picture(const Level& level) {
    std::vector<std::string> rows;
    for (int y = 0; y < level.height; ++y) {
        std::string row;
        for (int x = 0; x < level.width; ++x) {
            bool visible = level.is_visible(x, y);
            bool known = level.is_known(x, y);
            // A visible tile that is not known shows as '!', so it can't pass for either normal
            // state.
            row += visible && known ? 'V' : (known ? 'k' : (visible ? '!' : '-'));
        }
        rows.push_back(row);
    }
    return rows;
}

class ViewTest : public PictureLevelTest {
protected:
    ViewTest() : PictureLevelTest(view_legend()) {}
};
