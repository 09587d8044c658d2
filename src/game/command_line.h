#pragma once
#include <cstdint>
#include <string>

// What the player asked for on the command line. Without options the game
// starts as it always has: a seed from the clock, no recording.
struct CommandLine {
    bool show_help = false;
    bool show_version = false;
    bool seeded = false;
    uint32_t seed = 0;
    std::string record_path;
    std::string replay_path;
    bool check = false;
    int delay_ms = 50;
};

// Reads argv into `options`; false with a one-sentence `error` when the line cannot be used.
bool command_line_parse(int argc, const char* const* argv, CommandLine* options, std::string* error);

// The one-line usage printed after a bad command line.
extern const char* const COMMAND_LINE_USAGE;
// The text of --help.
extern const char* const COMMAND_LINE_HELP;
