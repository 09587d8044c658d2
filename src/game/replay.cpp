/*
 * Runs the game again from a recording and tells where the two part. replay_recording loads the
 * recording, compares versions, fills a temporary home and enters it; the game then runs with
 * ReplayBackend giving the terminal's answers and ReplayFiles checking reads and giving listings
 * and existence answers. A file mismatch is kept and asks the game to quit, and replay_problem
 * turns the state of both objects into one sentence. g_private_home and g_run are shared with the
 * exit handler, which cleans up and checks when the game ends the program itself.
 */
#include "game/replay.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "base/data_files.h"
#include "base/data_paths.h"
#include "base/turn_clock.h"
#include "display/replay_backend.h"
#include "display/screen.h"
#include "display/scripted_backend.h"
#include "game/game_loop.h"
#include "game/game_setup.h"
#include "game/version.h"
#include "persist/recording_file.h"

namespace fs = std::filesystem;

namespace {

// The game's own relative names (TEXT_DB_FILE_NAME, ROOMS_DIR/NAME, NAME in
// saves/) and where they lie in a game home; false for any other name.
bool place_in_home(const std::string& path, std::string* place) {
    // A single name without a slash, and neither "." nor "..", cannot lead out of the folder it is
    // joined to.
    auto plain = [](const std::string& name) {
        return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
    };
    // ROOMS_DIR/cave goes to rooms/cave, while ROOMS_DIR/a/b is refused: the rest has a slash, and
    // so has the whole path.
    const std::string rooms = std::string(ROOMS_DIR) + "/";
    if (path == TEXT_DB_FILE_NAME) {
        *place = "text.txt";
    } else if (path.compare(0, rooms.size(), rooms) == 0 && plain(path.substr(rooms.size()))) {
        *place = "rooms/" + path.substr(rooms.size());
    } else if (plain(path)) {
        *place = "saves/" + path;
    } else {
        return false;
    }
    return true;
}

// Declared ahead because make_private_home registers it, while its body needs ReplayRun from
// further down.
void end_replay_at_exit();

// Removed however the program ends, even by one of the game's own exits.
std::string g_private_home;
fs::path g_cwd_before;

// Runs on the normal path and again at exit; the cleared name makes the second call do nothing.
void remove_private_home() {
    if (g_private_home.empty()) return;
    std::error_code failed;
    // The process must leave the home before it is deleted, or it would stand in a directory that
    // no longer exists.
    fs::current_path(g_cwd_before, failed);
    if (failed) fs::current_path("/", failed);
    fs::remove_all(g_private_home, failed);
    g_private_home.clear();
}

// When this returns false, a partly filled home may remain with g_private_home set, so the caller
// has to remove it.
bool make_private_home(const Recording& recording, std::string* error) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/brookvigil-replay.XXXXXX";
    // mkdtemp overwrites the six X's in the buffer, so pattern names the new directory afterwards.
    if (!mkdtemp(&pattern[0])) {
        *error = "Cannot make a private game home for the replay in " + fs::path(pattern).parent_path().string() + ".";
        return false;
    }
    g_private_home = pattern;
    static bool cleanup_registered = false;
    // Registered as soon as the directory exists, so that an exit from here on removes it, and
    // once per process.
    if (!cleanup_registered) std::atexit(end_replay_at_exit);
    cleanup_registered = true;
    std::error_code failed;
    g_cwd_before = fs::current_path(failed);
    fs::create_directory(g_private_home + "/rooms", failed);
    fs::create_directory(g_private_home + "/saves", failed);
    std::map<std::string, bool> placed;
    for (const RecordedFile& file : recording.files) {
        std::string place;
        if (!place_in_home(file.path, &place)) {
            *error = "The recording names a file outside the game home: " + file.path + ".";
            return false;
        }
        // The home holds what the game first found; later contents it writes itself.
        if (placed[place] || !file.found) {
            // A file first found missing counts as placed too: if the recording later has bytes
            // for it, it still starts absent and the replayed game must write it.
            placed[place] = true;
            continue;
        }
        placed[place] = true;
        std::ofstream out(g_private_home + "/" + place, std::ios::binary);
        out.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
        if (!out) failed = std::make_error_code(std::errc::io_error);
    }
    if (failed || !fs::is_directory(g_private_home + "/saves")) {
        *error = "Cannot fill the private game home " + g_private_home + ".";
        return false;
    }
    // The game's plain names are relative, so they resolve in saves/, where place_in_home puts
    // them.
    fs::current_path(g_private_home + "/saves", failed);
    if (failed) {
        *error = "Cannot enter the private game home " + g_private_home + ".";
        return false;
    }
    return true;
}

// Checks every file the replayed game reads against the recording and gives
// it the recorded listings, in their order.
class ReplayFiles : public DataFileWatcher {
public:
    explicit ReplayFiles(const Recording& recording) : recording_(recording) {}

    const std::string& problem() const { return problem_; }

    void file_read(const std::string& path, bool found, const std::string& bytes) override {
        // The cursor stays on the matching entry, because the recorder keeps an unchanged repeat
        // only once. With contents A then B recorded, the reads A, A, B pass, but another A after
        // B diverges.
        size_t& from = file_cursor_[path];
        for (size_t i = from; i < recording_.files.size(); ++i) {
            const RecordedFile& file = recording_.files[i];
            if (file.path == path && file.found == found && file.bytes == bytes) {
                from = i;
                return;
            }
        }
        // This only picks the message: a known path may have had other contents, or had these
        // before the cursor.
        bool recorded = false;
        for (const RecordedFile& file : recording_.files) recorded = recorded || file.path == path;
        diverge(recorded ? "the game found " + path + " otherwise than the recorded game did."
                         : "the game looked for " + path + ", which the recorded game never did.");
    }

    void folder_listed(const std::string& path, std::vector<std::string>* names) override {
        // Entries for other paths are passed over for good and each entry is given out once, so
        // the listings must be asked for in the recorded order.
        for (; listing_cursor_ < recording_.listings.size(); ++listing_cursor_) {
            const RecordedListing& listing = recording_.listings[listing_cursor_];
            if (listing.path != path) continue;
            *names = listing.names;
            ++listing_cursor_;
            return;
        }
        diverge("the game listed " + path + " more often than the recorded game did.");
    }

    // Consumes the recorded answers in order as folder_listed does; when none is left, the
    // caller's value stays as it was.
    void file_checked(const std::string& path, bool* exists) override {
        for (; check_cursor_ < recording_.checks.size(); ++check_cursor_) {
            const RecordedCheck& check = recording_.checks[check_cursor_];
            if (check.path != path) continue;
            *exists = check.exists;
            ++check_cursor_;
            return;
        }
        diverge("the game asked whether " + path + " exists, which the recorded game did not.");
    }

private:
    void diverge(const std::string& why) {
        // The game may read on before it quits, so only the first mismatch is kept, as later ones
        // can follow from it.
        if (!problem_.empty()) return;
        problem_ = "The replay left the recording at turn " + std::to_string(turn_number()) + ": " + why;
        scr_request_quit();
    }

    // Held by reference, so the recording must outlive this watcher.
    const Recording& recording_;
    // Where in recording_.files the next search for a path begins; a path not seen before starts
    // at 0.
    std::map<std::string, size_t> file_cursor_;
    size_t listing_cursor_ = 0;
    size_t check_cursor_ = 0;
    std::string problem_;
};

// Why the replay did not run to the recording's end, or "" when it did.
// `final_state` is empty when the game ended the program by itself.
std::string replay_problem(const Recording& recording, const ReplayFiles& files, const ReplayBackend& terminal,
                           const std::string& final_state) {
    // File mismatches come first: they ask the game to quit, which can leave answers unread, and
    // that would otherwise be told as the cause.
    if (!files.problem().empty()) return files.problem();
    if (terminal.status() == REPLAY_DIVERGED || terminal.status() == REPLAY_REFUSED) return terminal.problem();
    // Comes before the test for unread answers, since a stopped replay may well leave some.
    if (terminal.status() == REPLAY_STOPPED) return "";
    if (!terminal.all_answered())
        return "The replay left the recording at turn " + std::to_string(turn_number()) +
               ": the game ended before the recorded one did.";
    // An empty state on either side skips the comparison; the recorder stores one when its exit
    // handler ends the recording.
    if (!final_state.empty() && !recording.final_state.empty() && recording.final_state != final_state)
        return "The replay ended with \"" + final_state + "\" where the recorded game ended with \"" +
               recording.final_state + "\".";
    return "";
}

// The replay under way, for the game's own exits (a map without a frame ends the program).
struct ReplayRun {
    // Null while no replay is running, which is what the exit handler tests.
    const Recording* recording = nullptr;
    const ReplayFiles* files = nullptr;
    const ReplayBackend* terminal = nullptr;
};
ReplayRun g_run;

// exit() does not unwind the stack, so the locals of replay_recording that g_run points to still
// exist when the game exits from inside run_game.
void end_replay_at_exit() {
    remove_private_home();
    if (!g_run.recording) return;
    std::string problem = replay_problem(*g_run.recording, *g_run.files, *g_run.terminal, "");
    g_run = ReplayRun();
    if (problem.empty()) return;
    std::fprintf(stderr, "brookvigil: %s\n", problem.c_str());
    // A handler cannot call exit again to change the status, so _exit sets it; that skips the
    // flushing of streams, which is therefore done here.
    std::fflush(nullptr);
    _exit(1);
}

}  // namespace

int replay_recording(const std::string& path, bool check, int delay_ms) {
    Recording recording;
    std::string error;
    if (!recording_load(path.c_str(), &recording, &error)) {
        std::fprintf(stderr, "brookvigil: %s\n", error.c_str());
        return 1;
    }
    // Compared before the private home is made, so a refusal leaves nothing to remove.
    if (recording.version != game_version()) {
        std::fprintf(stderr,
                     "brookvigil: The recording was made by Brookvigil %s; this is Brookvigil %s, which "
                     "cannot replay it.\n",
                     recording.version.c_str(), game_version());
        return 1;
    }
    if (!make_private_home(recording, &error)) {
        std::fprintf(stderr, "brookvigil: %s\n", error.c_str());
        remove_private_home();
        return 1;
    }

    ScriptedBackend no_terminal;
    ReplayBackend terminal(check ? static_cast<TerminalBackend*>(&no_terminal) : curses_backend(), recording.terminal,
                           recording.answers, recording.end);
    if (!check) terminal.set_pace(delay_ms);
    ReplayFiles files(recording);
    data_files_watch(&files);
    TerminalBackend* before = scr_backend();
    scr_set_backend(&terminal);
    // Set once all three objects exist and cleared when run_game returns; after that the check is
    // made below, and the exit handler must not repeat it.
    g_run = {&recording, &files, &terminal};
    GameSummary summary;
    run_game(recording.seed, &summary);
    g_run = ReplayRun();
    scr_set_backend(before);
    data_files_watch(nullptr);
    remove_private_home();

    const std::string final_state = game_summary_line(summary);
    const std::string problem = replay_problem(recording, files, terminal, final_state);
    // After a replay in the terminal the word goes to the error stream, which
    // the 80x30 window's wrapper hands back once the window has closed.
    if (check) {
        std::printf("%s\n", final_state.c_str());
    } else if (terminal.status() == REPLAY_STOPPED) {
        std::fprintf(stderr, "Replay stopped at turn %d.\n", summary.turn);
    } else if (problem.empty()) {
        std::fprintf(stderr, "Replay finished: %s.\n", final_state.c_str());
    }
    if (problem.empty()) return 0;
    std::fprintf(stderr, "brookvigil: %s\n", problem.c_str());
    return 1;
}
