/*
 * Keeps the whole recording in memory and saves all of it on each write. begin must come first, as
 * it clears the recording and sets the path; the listener calls then append what they are told, in
 * order, until finish.
 */
#include "game/recorder.h"

#include <cerrno>
#include <cstring>

#include "base/turn_clock.h"

bool Recorder::begin(const std::string& path, uint32_t seed, const char* version, std::string* error) {
    path_ = path;
    recording_ = Recording();
    recording_.seed = seed;
    recording_.version = version;
    flushed_turn_ = turn_number();
    finished_ = false;
    if (flush()) return true;
    *error = "cannot write the recording " + path + ": " + std::strerror(errno);
    return false;
}

// The first call wins, so the exit handler cannot overwrite the end already recorded.
void Recorder::finish(RecordingEnd end, const std::string& final_state) {
    if (finished_) return;
    finished_ = true;
    recording_.end = end;
    recording_.final_state = final_state;
    flush();
}

void Recorder::terminal_started(const RecordedTerminal& terminal) {
    recording_.terminal = terminal;
}

void Recorder::key_read(int raw) {
    int turn = turn_number();
    // Three reads without a key in turn 5 make one entry {-1, 5, 3}; the next such read in turn 6
    // opens another.
    std::vector<RecordedAnswer>& answers = recording_.answers;
    // Keys are few; the "no key" answers of a waiting read come by the thousand.
    if (raw < 0 && !answers.empty() && answers.back().key < 0 && answers.back().turn == turn)
        ++answers.back().count;
    else
        answers.push_back({raw < 0 ? -1 : raw, turn, 1});
    if (turn - flushed_turn_ >= FLUSH_TURNS) {
        flushed_turn_ = turn;
        flush();
    }
}

void Recorder::file_read(const std::string& path, bool found, const std::string& bytes) {
    // A file read again as it was is kept once.
    for (auto it = recording_.files.rbegin(); it != recording_.files.rend(); ++it) {
        // Only the newest entry of a path is compared, so contents that go A, B, A are kept as
        // three entries.
        if (it->path != path) continue;
        if (it->found == found && it->bytes == bytes) return;
        break;
    }
    recording_.files.push_back({path, found, bytes});
}

void Recorder::folder_listed(const std::string& path, std::vector<std::string>* names) {
    recording_.listings.push_back({path, *names});
}

void Recorder::file_checked(const std::string& path, bool* exists) {
    recording_.checks.push_back({path, *exists});
}

bool Recorder::flush() {
    return recording_save(path_.c_str(), recording_);
}
