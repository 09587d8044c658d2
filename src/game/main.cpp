/*
 * Sets the heap policy, parses the command line, then replays a recording, plays a game while
 * recording it, or plays a plain one, and returns the outcome as the exit status. For a recorded
 * game the recorder sits between the game and the terminal and also watches the data files.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/data_files.h"
#include "display/recording_backend.h"
#include "display/screen.h"
#include "display/terminal_backend.h"
#include "game/command_line.h"
#include "game/game_loop.h"
#include "game/heap_policy.h"
#include "game/recorder.h"
#include "game/replay.h"
#include "game/version.h"

namespace {

// At namespace scope because the exit handler still needs it when play_recorded has returned.
Recorder g_recorder;

// The game's own exits (a refused terminal, a map without a frame) end the
// recording too.
void finish_recording_at_exit() {
    // After a normal end this changes nothing, since finish ignores a second call.
    g_recorder.finish(RECORDING_END_QUIT, "");
}

int play_recorded(const std::string& path, uint32_t seed) {
    std::string error;
    if (!g_recorder.begin(path, seed, game_version(), &error)) {
        std::fprintf(stderr, "brookvigil: %s\n", error.c_str());
        return 1;
    }
    // Registered only once begin has succeeded, so a path that was refused is not written again at
    // exit.
    std::atexit(finish_recording_at_exit);
    RecordingBackend terminal(curses_backend(), &g_recorder);
    scr_set_backend(&terminal);
    data_files_watch(&g_recorder);
    GameSummary summary;
    int status = run_game(seed, &summary);
    data_files_watch(nullptr);
    g_recorder.finish(scr_quit_signal_received() ? RECORDING_END_QUIT_SIGNAL : RECORDING_END_QUIT,
                      game_summary_line(summary));
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    keep_freed_memory();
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
    if (!options.replay_path.empty()) return replay_recording(options.replay_path, options.check, options.delay_ms);
    uint32_t seed = options.seeded ? options.seed : game_clock_seed();
    if (!options.record_path.empty()) return play_recorded(options.record_path, seed);
    return run_game(seed);
}
