/*
 * Turns the argument words into a CommandLine and refuses combinations that do not go together.
 * The parser resets the options, walks the words once while checking each value as it comes, and
 * tests the conflicts after the loop, since the options may stand in any order. The first problem
 * stops the parse with a message in error and leaves the options partly filled.
 */
#include "game/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

// The header's extern declaration gives this const external linkage; without that include it would
// be local to this file.
const char* const COMMAND_LINE_USAGE =
    "usage: brookvigil [--seed N] [--record FILE] | --replay FILE [--delay MS | --check] | --help | --version";

const char* const COMMAND_LINE_HELP =
    "Usage: brookvigil [OPTION]...\n"
    "Dam the rivers and keep your three children safe, in an 80x30 terminal.\n"
    "\n"
    "  --seed N        seed the random generator with N (0 to 4294967295) instead of\n"
    "                  the clock: the same seed, files and keys give the same game\n"
    "  --record FILE   record the game into FILE as it is played: the seed, the\n"
    "                  files the game reads and every key, to replay or to report\n"
    "  --replay FILE   play a recording back in a private game home of its own;\n"
    "                  Space pauses and resumes, q stops\n"
    "  --delay MS      with --replay: wait MS milliseconds each turn (default 50)\n"
    "  --check         with --replay: no terminal; replay at full speed and print\n"
    "                  the final turn, dam, score and family in one line\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "The game reads ../text.txt and ../rooms/ and keeps its saved game in the\n"
    "working directory; the launcher starts it in the player's game home.\n"
    "See brookvigil(6).\n";

namespace {

constexpr int MAX_DELAY_MS = 60000;

bool parse_number(const char* text, unsigned long long limit, unsigned long long* value) {
    // strtoull would skip leading spaces and accept a sign, turning "-1" into a huge value, so the
    // first character must be a digit.
    if (!text || *text < '0' || *text > '9') return false;
    char* end = nullptr;
    // strtoull does not clear errno on success, so an older error would look like an overflow.
    errno = 0;
    unsigned long long n = std::strtoull(text, &end, 10);
    // errno catches numbers too large for the type, *end catches trailing characters as in "12x",
    // and the limit is itself allowed.
    if (errno != 0 || *end != '\0' || n > limit) return false;
    *value = n;
    return true;
}

// An option's value: after '=' in the same word, or the next word.
bool take_value(const char* eq, int argc, const char* const* argv, int* i, const char** value) {
    if (eq) {
        *value = eq + 1;
        return true;
    }
    // Stepping i onto the value keeps the caller's loop from reading it as an option. The next
    // word is taken as it stands, even if it starts with dashes.
    if (*i + 1 >= argc) return false;
    *value = argv[++*i];
    return true;
}

}  // namespace

bool command_line_parse(int argc, const char* const* argv, CommandLine* options, std::string* error) {
    *options = CommandLine();
    // delay_ms already holds 50 by default, so a separate flag has to tell whether --delay was
    // given.
    bool delay_given = false;
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        // "--seed=5" splits into the name "--seed" and the value "5". A word without leading
        // dashes is kept whole and ends as an unknown option.
        const char* eq = std::strncmp(word, "--", 2) == 0 ? std::strchr(word, '=') : nullptr;
        std::string name = eq ? std::string(word, static_cast<size_t>(eq - word)) : std::string(word);
        bool takes_value = name == "--seed" || name == "--record" || name == "--replay" || name == "--delay";
        if (!takes_value && eq) {
            *error = "option " + name + " takes no value";
            return false;
        }
        if (name == "--help") {
            options->show_help = true;
        } else if (name == "--version") {
            options->show_version = true;
        } else if (name == "--check") {
            options->check = true;
        } else if (takes_value) {
            const char* value = nullptr;
            if (!take_value(eq, argc, argv, &i, &value)) {
                *error = "option " + name + " needs a value";
                return false;
            }
            unsigned long long n = 0;
            if (name == "--seed") {
                if (!parse_number(value, 0xFFFFFFFFull, &n)) {
                    *error = "--seed needs a whole number from 0 to 4294967295";
                    return false;
                }
                options->seeded = true;
                options->seed = static_cast<uint32_t>(n);
            } else if (name == "--delay") {
                if (!parse_number(value, MAX_DELAY_MS, &n)) {
                    *error = "--delay needs a number of milliseconds from 0 to 60000";
                    return false;
                }
                options->delay_ms = static_cast<int>(n);
                delay_given = true;
            } else if (*value == '\0') {
                *error = "option " + name + " needs a file name";
                return false;
            } else if (name == "--record") {
                // The path points at the last --record given, since a repeated option overwrites
                // the earlier value.
                options->record_path = value;
            } else {
                options->replay_path = value;
            }
        } else {
            *error = "unknown option '" + std::string(word) + "'";
            return false;
        }
    }
    // Help and version skip the conflict tests below, but an unusable word anywhere on the line
    // has already failed in the loop.
    if (options->show_help || options->show_version) return true;
    bool replaying = !options->replay_path.empty();
    if (replaying && (options->seeded || !options->record_path.empty())) {
        *error = "a replay takes its seed and files from the recording; --seed and --record cannot go with it";
        return false;
    }
    if (!replaying && (options->check || delay_given)) {
        *error = "--check and --delay go with --replay FILE";
        return false;
    }
    if (options->check && delay_given) {
        *error = "--check replays at full speed; --delay cannot go with it";
        return false;
    }
    return true;
}
