/*
 * Turns short word lists into an argument vector, hands it to the command line parser and checks
 * either the options it filled in or the error text it gave. Accepted and refused lines each have
 * a table, and each row gets its own options and error string, so nothing carries over from the
 * row before.
 */
#include "game/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The first element stands where the program name goes, so the parser's own words start at index
// 1. No null pointer ends the vector: the count passed along is the only limit the parser has.
bool parse(const std::vector<const char*>& words, CommandLine* options, std::string* error) {
    std::vector<const char*> argv = {"brookvigil"};
    argv.insert(argv.end(), words.begin(), words.end());
    return command_line_parse(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(CommandLineTest, NoOptionsIsAnOrdinaryGame) {
    CommandLine options;
    std::string error;
    ASSERT_TRUE(parse({}, &options, &error));
    EXPECT_FALSE(options.seeded);
    EXPECT_TRUE(options.record_path.empty());
    EXPECT_TRUE(options.replay_path.empty());
    EXPECT_FALSE(options.show_help || options.show_version || options.check);
}

TEST(CommandLineTest, AcceptedLinesSetTheirFields) {
    // A row without --delay expects 50, the default, so changing that default means changing these
    // rows. The seeded flag is checked apart from the seed because "--seed 0" and no seed at all
    // both leave 0 in the number.
    struct Case {
        std::vector<const char*> words;
        bool seeded;
        uint32_t seed;
        const char* record;
        const char* replay;
        bool check;
        int delay;
    };
    const Case cases[] = {
        {{"--seed", "42"}, true, 42, "", "", false, 50},
        {{"--seed=4294967295"}, true, 4294967295u, "", "", false, 50},
        {{"--seed", "0", "--record", "game.rec"}, true, 0, "game.rec", "", false, 50},
        {{"--record=a.rec"}, false, 0, "a.rec", "", false, 50},
        {{"--replay", "a.rec"}, false, 0, "", "a.rec", false, 50},
        {{"--replay", "a.rec", "--delay", "0"}, false, 0, "", "a.rec", false, 0},
        {{"--delay=200", "--replay=a.rec"}, false, 0, "", "a.rec", false, 200},
        {{"--replay", "a.rec", "--check"}, false, 0, "", "a.rec", true, 50},
    };
    for (const Case& c : cases) {
        CommandLine options;
        std::string error;
        // A refused line ends the test here, since the fields compared below would mean nothing.
        ASSERT_TRUE(parse(c.words, &options, &error)) << c.words[0] << ": " << error;
        EXPECT_EQ(options.seeded, c.seeded) << c.words[0];
        EXPECT_EQ(options.seed, c.seed) << c.words[0];
        EXPECT_EQ(options.record_path, c.record) << c.words[0];
        EXPECT_EQ(options.replay_path, c.replay) << c.words[0];
        EXPECT_EQ(options.check, c.check) << c.words[0];
        EXPECT_EQ(options.delay_ms, c.delay) << c.words[0];
    }
}

TEST(CommandLineTest, HelpAndVersionWinOverTheRest) {
    CommandLine options;
    std::string error;
    ASSERT_TRUE(parse({"--seed", "3", "--help"}, &options, &error));
    EXPECT_TRUE(options.show_help);
    // Alone, --check is refused for want of --replay; with --version in front the line must still
    // be accepted. The options object is reused, so show_help is not looked at again.
    ASSERT_TRUE(parse({"--version", "--check"}, &options, &error));
    EXPECT_TRUE(options.show_version);
}

TEST(CommandLineTest, RefusedLinesSayWhy) {
    struct Case {
        std::vector<const char*> words;
        // Only a part of the message, found anywhere in the error.
        const char* reason;
    };
    // 4294967296 is one more than the largest 32-bit seed, which the accepted table takes. The
    // word "-1" is read as the value of --seed, not as another option, and then fails as a number.
    const Case cases[] = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"-h"}, "unknown option '-h'"},
        {{"map.map"}, "unknown option 'map.map'"},
        {{"--seed"}, "option --seed needs a value"},
        {{"--seed", "-1"}, "--seed needs a whole number"},
        {{"--seed", "4294967296"}, "--seed needs a whole number"},
        {{"--seed", "12x"}, "--seed needs a whole number"},
        {{"--seed", ""}, "--seed needs a whole number"},
        {{"--record="}, "option --record needs a file name"},
        {{"--help=yes"}, "option --help takes no value"},
        {{"--check"}, "--check and --delay go with --replay FILE"},
        {{"--delay", "10"}, "--check and --delay go with --replay FILE"},
        {{"--replay", "a", "--delay", "70000"}, "--delay needs a number of milliseconds"},
        {{"--replay", "a", "--check", "--delay", "5"}, "--delay cannot go with it"},
        {{"--replay", "a", "--seed", "5"}, "--seed and --record cannot go with it"},
        {{"--replay", "a", "--record", "b"}, "--seed and --record cannot go with it"},
    };
    for (const Case& c : cases) {
        CommandLine options;
        std::string error;
        EXPECT_FALSE(parse(c.words, &options, &error)) << c.words[0];
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.words[0] << ": " << error;
    }
}

}  // namespace
