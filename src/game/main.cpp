#include <cstdio>
#include <string>

#include "game/command_line.h"
#include "game/game_loop.h"
#include "game/version.h"

int main(int argc, char** argv) {
    CommandLine options;
    std::string error;
    if (!command_line_parse(argc, argv, &options, &error)) {
        std::fprintf(stderr, "brookvigil: %s; %s\n", error.c_str(), COMMAND_LINE_USAGE);
        return 2;
    }
    if (options.show_help) {
        std::fputs(COMMAND_LINE_HELP, stdout);
        return 0;
    }
    if (options.show_version) {
        std::printf("brookvigil %s\n", game_version());
        return 0;
    }
    if (!options.record_path.empty() || !options.replay_path.empty()) {
        std::fprintf(stderr, "brookvigil: recordings are not supported yet\n");
        return 2;
    }
    return run_game(options.seeded ? options.seed : game_clock_seed());
}
