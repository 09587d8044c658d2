// Seeded games replayed from a recorded key sequence, one per map size, must
// end exactly as recorded: the generated map, every screen along the way, the
// final map and the state of the random generator. Any change that alters a
// single random draw or its order shows here. When a change of results is
// intended, scripts/update-determinism.sh records the new digests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "base/random.h"
#include "base/turn_clock.h"
#include "creature/creature.h"
#include "display/colour.h"
#include "display/screen.h"
#include "display/text_panel.h"
#include "game/game_loop.h"
#include "game/game_setup.h"
#include "game_home.h"
#include "persist/high_scores.h"
#include "test_support.h"
#include "text/message.h"
#include "text/text_db.h"
#include "world/level.h"

namespace fs = std::filesystem;

namespace {

const char* const DIGEST_FILE = BROOKVIGIL_SOURCE_DIR "/tests/unit/determinism/digests.txt";
const char* const UPDATE_VARIABLE = "BROOKVIGIL_UPDATE_DIGESTS";

struct ReplayCase {
    int size;
    int rivers;
    int fires;
    uint32_t seed;
};

const ReplayCase CASES[] = {
    {0, 1, 1, 1001}, {1, 2, 1, 2002}, {2, 2, 2, 3003}, {3, 3, 2, 4004}, {4, 4, 3, 5005},
};

// Talking to each child, resting while they fetch and play, walking and running,
// carrying a rock, watching the water twice and walking into whatever is there.
std::string recorded_keys() {
    std::string keys = "p1";
    keys += std::string(12, '.');
    keys += "LLJJg";
    keys += "hhhhd";
    keys += "s2";
    keys += std::string(10, '.');
    keys += "r3";
    keys += "+";
    keys += "p2kkkkkkyyy";
    keys += std::string(20, '5');
    keys += "HHKKbbnn";
    keys += "p3+";
    keys += std::string(20, '.');
    keys += "gdmiUBN";
    return keys;
}

struct Fnv1a {
    uint64_t hash = 1469598103934665603ull;
    void add(const void* data, size_t size) {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
    void add(const std::string& text) { add(text.data(), text.size()); }
    void add_int(int64_t value) { add(&value, sizeof value); }
    std::string hex() const {
        char out[17];
        std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
        return out;
    }
};

void add_screen(Fnv1a& digest) {
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            char ch;
            int colour;
            scr_get_cell(x, y, &ch, &colour);
            digest.add(&ch, 1);
            digest.add_int(colour);
        }
    }
}

std::string key_of(const ReplayCase& c) {
    return "size" + std::to_string(c.size) + "_seed" + std::to_string(c.seed);
}

std::map<std::string, std::string> read_digests() {
    std::map<std::string, std::string> digests;
    std::ifstream in(DIGEST_FILE);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, value;
        if (fields >> name >> value) digests[name] = value;
    }
    return digests;
}

void write_digests(const std::map<std::string, std::string>& digests) {
    std::ofstream out(DIGEST_FILE, std::ios::trunc);
    out << "# Written by scripts/update-determinism.sh: name, digest.\n";
    for (const auto& entry : digests) out << entry.first << ' ' << entry.second << '\n';
}

class ReplayTest : public ::testing::TestWithParam<ReplayCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.enter(fixture_path("determinism/text.txt")));
        fs::copy_file(fixture_path("determinism/piecelist.dict"), home_.rooms + "/piecelist.dict");
    }
    void TearDown() override { home_.leave(); }

    // The start-up of the game with a fixed seed, then a new random map set up
    // through the dialog as a player would.
    void start_game(const ReplayCase& c) {
        start_scripted_screen("");
        scr_clear_quit_signal();
        text_load();
        highscore_load();
        turn_reset();
        g_saved_word_a = 0;
        rand_seed(c.seed);
        scr_fill(0, 0, 80, 30, ' ', COLOUR_ON_BLUE);
        scr_fill(1, 1, 50, 28, ' ', COLOUR_GREY);
        g_msg_panel.set_position(52, 10);
        g_status_panel.set_position(52, 1);
        g_dialog_panel.set_position(20, 8);
        g_msg_panel.clear();
        g_status_panel.clear();
        g_dialog_panel.clear();
        for (int i = 0; i < 30; ++i) g_msg_panel.write("\n");
        msg_set_panel(&g_msg_panel);
        push_keys("n" + std::to_string(c.size) + "\r" + std::to_string(c.rivers) + "\r" + std::to_string(c.fires) +
                  "\r");
        g_current_level = setup_new_game(nullptr);
    }

    struct Digests {
        std::string map;
        std::string play;
    };

    // The generated map's text, and everything the recorded keys lead to: the
    // screen after every iteration of the turn loop, the final map and messages,
    // the turn and the next random number.
    Digests replay(const ReplayCase& c) {
        start_game(c);
        EXPECT_NE(g_current_level, nullptr);
        EXPECT_NE(g_father, nullptr);
        if (!g_current_level || !g_father) return {};
        EXPECT_GE(g_current_level->piece_total, 20);

        Fnv1a map_digest;
        map_digest.add(g_current_level->map_text.text());

        Fnv1a play_digest;
        LoopState state;
        push_keys(recorded_keys());
        int iterations = 0;
        while (key_pending() && g_father && !state.quit_requested && iterations < 1000) {
            loop_iteration(state);
            add_screen(play_digest);
            ++iterations;
        }
        EXPECT_FALSE(key_pending());
        play_digest.add_int(iterations);
        play_digest.add_int(turn_number());
        play_digest.add(g_current_level->write_map_text().text());
        for (int row = 0; row < g_msg_panel.height(); ++row) play_digest.add(g_msg_panel.line(row));
        play_digest.add_int(rand_next());
        return {map_digest.hex(), play_digest.hex()};
    }

    GameHome home_;
};

TEST_P(ReplayTest, RecordedGamePlaysOutAsRecorded) {
    const ReplayCase c = GetParam();
    Digests got = replay(c);
    if (got.map.empty()) return;

    std::map<std::string, std::string> digests = read_digests();
    const std::string name = key_of(c);
    if (std::getenv(UPDATE_VARIABLE)) {
        digests[name + "_map"] = got.map;
        digests[name + "_play"] = got.play;
        write_digests(digests);
        return;
    }
    ASSERT_TRUE(digests.count(name + "_map")) << "no recorded digest for " << name << " in " << DIGEST_FILE;
    EXPECT_EQ(digests[name + "_map"], got.map) << "the generated map changed";
    EXPECT_EQ(digests[name + "_play"], got.play) << "the game played out differently";
}

// Nothing of one game may leak into the next: a second replay in the same
// process ends the same way.
TEST_F(ReplayTest, ReplayingAgainGivesTheSameGame) {
    const ReplayCase c = CASES[1];
    Digests first = replay(c);
    if (first.map.empty()) return;
    TearDown();
    SetUp();
    Digests second = replay(c);
    EXPECT_EQ(first.map, second.map);
    EXPECT_EQ(first.play, second.play);
}

INSTANTIATE_TEST_SUITE_P(EachSize, ReplayTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<ReplayCase>& param) { return key_of(param.param); });

}  // namespace
