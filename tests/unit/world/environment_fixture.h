/*
 * Gives the environment tests a common way to build maps from text and to read them back. A test
 * builds its level from rows written in the symbols of env_legend, advances it with run or
 * update_environment, then compares terrain_picture or item_count with what it expects. The
 * terrain symbols of env_legend and terrain_char agree, so the rows given to build can also serve
 * as the expected picture; change both together.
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
#include "world/terrain.h"

// Map symbols shared by the environment tests: rocks lie on the terrain named
// in their reference, children stand on it.
inline const std::vector<std::string>& env_legend() {
    static const std::vector<std::string> legend = {
        "~: water",
        ".: grass",
        ",: mud",
        "&: brush fire",
        "F: forest fire",
        "f: forest",
        "#: wall",
        "^: mountain",
        "=: bridge",
        "_: floor",
        "\": field",
        "p: path",
        "x: burnt grass",
        "X: burnt forest",
        "r: (.), large rock",
        "R: (~), large rock",
        "b: (=), large rock",
        "s: (&), large rock",
        "@: (.), You",
        "1: (.), Primus",
        "2: (.), Deuce",
        "P: (,), Primus",
        "W: (~), Primus",
    };
    return legend;
}

// One symbol per terrain, for comparing whole maps as pictures.
inline char terrain_char(int type) {
    switch (type) {
        case TERRAIN_WATER:
            return '~';
        case TERRAIN_GRASS:
            return '.';
        case TERRAIN_MUD:
            return ',';
        case TERRAIN_BRUSH_FIRE:
            return '&';
        case TERRAIN_FOREST_FIRE:
            return 'F';
        case TERRAIN_FOREST:
            return 'f';
        case TERRAIN_WALL:
            return '#';
        case TERRAIN_MOUNTAIN:
            return '^';
        case TERRAIN_BRIDGE:
            return '=';
        case TERRAIN_FLOOR:
            return '_';
        case TERRAIN_FIELD:
            return '"';
        case TERRAIN_PATH:
            return 'p';
        case TERRAIN_BURNT_GRASS:
            return 'x';
        case TERRAIN_BURNT_FOREST:
            return 'X';
        // Unlisted terrains share one mark, so a picture cannot tell two of them apart.
        default:
            return '?';
    }
}

// Only terrain is shown: a rock on water (R) comes out as ~, so items and creatures need checks of
// their own.
inline std::vector<std::string> terrain_picture(const Level& level) {
    std::vector<std::string> rows;
    for (int y = 0; y < level.height; ++y) {
        std::string row;
        for (int x = 0; x < level.width; ++x) row += terrain_char(level.terrain_at(x, y));
        rows.push_back(row);
    }
    return rows;
}

inline int item_count(const Level& level) {
    int n = 0;
    // The list runs over the whole level, so items stacked on one tile are counted one by one.
    for (const Item* item = level.items; item; item = item->next) ++n;
    return n;
}

class EnvironmentTest : public PictureLevelTest {
protected:
    EnvironmentTest() : PictureLevelTest(env_legend()) {}

    // Runs forced updates and gives the result of the last one.
    bool run(int updates) {
        // Stays false when no update is asked for. Earlier results are overwritten, so a true says
        // nothing about them.
        bool settled = false;
        for (int i = 0; i < updates; ++i) settled = level->update_environment(true);
        return settled;
    }
};
