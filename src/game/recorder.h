#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/data_files.h"
#include "display/recording_backend.h"
#include "persist/recording_file.h"

// Records a game as it is played: the seed, the files and listings the game
// reads and every answer of the terminal. The file is rewritten whole (through
// a temporary file) at the start, at least every FLUSH_TURNS turns, and at the end.
class Recorder : public TerminalListener, public DataFileWatcher {
public:
    static constexpr int FLUSH_TURNS = 100;

    // False with a sentence in `error` when the file cannot be written.
    bool begin(const std::string& path, uint32_t seed, const char* version, std::string* error);
    // Marks how the game ended and writes the file a last time.
    void finish(RecordingEnd end, const std::string& final_state);
    bool finished() const { return finished_; }
    const Recording& recording() const { return recording_; }

    void terminal_started(const RecordedTerminal& terminal) override;
    void key_read(int raw) override;
    void file_read(const std::string& path, bool found, const std::string& bytes) override;
    void folder_listed(const std::string& path, std::vector<std::string>* names) override;
    void file_checked(const std::string& path, bool* exists) override;

private:
    bool flush();

    std::string path_;
    Recording recording_;
    int flushed_turn_ = 0;
    bool finished_ = false;
};
