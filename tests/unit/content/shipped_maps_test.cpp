// Every prebuilt map that ships with the game: read as the game reads it, it
// places the whole family once, holds rocks and a river that is not yet
// dammed, and its loose rocks can close every gap in its banks.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "creature/creature.h"
#include "dam_check.h"
#include "test_support.h"
#include "world/level.h"

namespace {

constexpr int MAX_UPDATES = 3000;

std::string rooms_dir() {
    return std::string(BROOKVIGIL_SOURCE_DIR) + "/game/rooms";
}

std::vector<std::string> shipped_maps() {
    std::vector<std::string> names;
    DIR* dir = opendir(rooms_dir().c_str());
    if (!dir) return names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".map") == 0) names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// The reader ends the program on a file without a frame; such a file fails
// here instead of being read.
bool has_frame(const std::string& path) {
    std::string text = read_file(path);
    return text.rfind("+-", 0) == 0 || text.find("\n+-") != std::string::npos;
}

int count_type(const Level& level, int type) {
    int n = 0;
    for (const Creature* c = level.creatures; c; c = c->next) n += c->type == type;
    return n;
}

class ShippedMap : public ::testing::TestWithParam<std::string> {};

TEST(ShippedMaps, AtLeastSixShipIncludingOneWiderThanAHundredColumns) {
    std::vector<std::string> names = shipped_maps();
    EXPECT_GE(names.size(), 6u);
    bool wide = false;
    for (const std::string& name : names) {
        std::string path = rooms_dir() + "/" + name;
        if (!has_frame(path)) continue;
        Level level;
        level.load_map_file(path.c_str());
        wide = wide || level.width > 100;
    }
    EXPECT_TRUE(wide);
}

TEST_P(ShippedMap, PlacesTheFamilyAndCanBeDammed) {
    std::string path = rooms_dir() + "/" + GetParam();
    ASSERT_TRUE(has_frame(path));
    Level level;
    level.load_map_file(path.c_str());
    for (int type = CREATURE_YOU; type <= CREATURE_TREO; ++type)
        EXPECT_EQ(count_type(level, type), 1) << CREATURE_TABLE[type].name;
    EXPECT_TRUE(level.intro_text.non_empty());
    EXPECT_NE(level.items, nullptr);

    g_father = level.find_creature(CREATURE_YOU);
    DamReport r = dam_check(level, MAX_UPDATES);
    g_father = nullptr;
    EXPECT_GE(r.gaps, 1) << "already dammed at the start";
    EXPECT_EQ(r.unreachable_gaps, 0);
    EXPECT_GE(r.rocks_in_reach, r.gaps);
    EXPECT_EQ(r.washed_away, 0);
    EXPECT_TRUE(r.settled) << "after " << r.updates << " updates";
}

std::string test_name(const ::testing::TestParamInfo<std::string>& param) {
    std::string name = param.param.substr(0, param.param.size() - 4);
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Rooms, ShippedMap, ::testing::ValuesIn(shipped_maps()), test_name);

}  // namespace
