// The auto-player against the shipped content: it wins every prebuilt map and
// a fixed few random maps of each size, typing only a player's keys; and on a
// small drawn map it does what the rules ask, one rock into the one gap.
#include "auto_player.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "test_support.h"

namespace {

std::string source(const std::string& path) {
    return std::string(BROOKVIGIL_SOURCE_DIR) + "/" + path;
}

AutoPlayResult play_map(const std::string& path, uint32_t seed) {
    AutoPlaySetup setup;
    setup.map_path = path;
    setup.seed = seed;
    setup.text_path = source("game/text.txt");
    return auto_play(setup);
}

// Each shipped map with a seed and the least score its win must reach.
struct ShippedCase {
    const char* map;
    uint32_t seed;
    int min_score;
};

const ShippedCase SHIPPED[] = {
    {"Broadwater.map", 1, 1}, {"Crossing.map", 1, 1300}, {"Highpass.map", 1, 400},  {"Homestead.map", 1, 1200},
    {"Meadow.map", 1, 270},   {"Millpond.map", 1, 930},  {"Pinewood.map", 1, 2300},
};

TEST(AutoPlayer, WinsEveryShippedMap) {
    std::set<std::string> listed;
    for (const ShippedCase& c : SHIPPED) listed.insert(c.map);
    DIR* dir = opendir(source("game/rooms").c_str());
    ASSERT_NE(dir, nullptr);
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".map") == 0) {
            EXPECT_TRUE(listed.count(name)) << name << " has no row in the table";
        }
    }
    closedir(dir);

    for (const ShippedCase& c : SHIPPED) {
        AutoPlayResult r = play_map(source(std::string("game/rooms/") + c.map), c.seed);
        EXPECT_TRUE(r.won) << c.map << " lost after " << r.turns << " turns";
        EXPECT_GE(r.score, c.min_score) << c.map;
        EXPECT_GE(r.rocks_placed, 1) << c.map;
    }
}

// Random maps from the shipped dictionary: a few seeds of the sizes a test
// can afford, each won with at least half the land saved. The full catalogue
// is a tool run (docs/maps.md).
struct RandomCase {
    int size;
    uint32_t seed;
};

const RandomCase RANDOM[] = {{0, 1}, {0, 3}, {0, 5}, {1, 1}, {1, 5}, {2, 2}};

TEST(AutoPlayer, WinsFixedRandomMapsSavingHalfTheLand) {
    for (const RandomCase& c : RANDOM) {
        AutoPlaySetup setup;
        setup.size = c.size;
        setup.rivers = 1;
        setup.fires = 1;
        setup.seed = c.seed;
        setup.text_path = source("game/text.txt");
        setup.dict_path = source("game/rooms/piecelist.dict");
        AutoPlayResult r = auto_play(setup);
        EXPECT_TRUE(r.won) << "size " << c.size << ", seed " << c.seed;
        EXPECT_GE(r.score * 2, r.start_score) << "size " << c.size << ", seed " << c.seed;
        EXPECT_EQ(r.keys.substr(0, 1), "n");
    }
}

TEST(AutoPlayer, ClosesTheOneGapOfASmallMapAndDeclaresVictory) {
    std::string map = temp_path("one_gap.map");
    write_file(map,
               "Intro:\n    One gap.\n\n"
               "+--------+\n"
               "|^^^^^^^^|\n"
               "|^~~~~~~^|\n"
               "|^^^ ^^^^|\n"
               "|^   123^|\n"
               "|^ *   @^|\n"
               "|^^^^^^^^|\n"
               "+--------+\n"
               "^: mountain\n~: water\n : grass\n*: ( ), large rock\n"
               "@: ( ), You\n1: ( ), Primus\n2: ( ), Deuce\n3: ( ), Treo\n");
    AutoPlayResult r = play_map(map, 7);
    EXPECT_TRUE(r.won);
    EXPECT_EQ(r.rocks_placed, 1);
    // No land lost: the rock only moved from the meadow into the gap.
    EXPECT_GE(r.score, r.start_score);
    EXPECT_EQ(r.keys.substr(0, 3), "y0\n");
    EXPECT_NE(r.keys.find('g'), std::string::npos);
    EXPECT_NE(r.keys.find('d'), std::string::npos);
    EXPECT_EQ(r.keys.substr(r.keys.size() - 2), "vy");
}

TEST(AutoPlayer, TheSameSeedPlaysTheSameGame) {
    std::string map = source("game/rooms/Crossing.map");
    AutoPlayResult a = play_map(map, 5);
    AutoPlayResult b = play_map(map, 5);
    EXPECT_EQ(a.keys, b.keys);
    EXPECT_EQ(a.score, b.score);
    EXPECT_EQ(a.turns, b.turns);
}

}  // namespace
