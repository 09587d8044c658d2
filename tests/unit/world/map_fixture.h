#pragma once
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"
#include "world/level.h"

// Small levels drawn as rows for the map tests: grass, walls, water, a bridge,
// a mountain, a boulder on grass and a brush fire.
inline std::unique_ptr<Level> map_level_of(const std::vector<std::string>& rows) {
    static const std::vector<std::string> legend = {
        ".: grass", "#: wall", "~: water", "=: bridge", "^: mountain", "0: grass, boulder", "&: brush fire",
    };
    return std::unique_ptr<Level>(make_level(rows, legend));
}
