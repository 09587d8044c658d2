#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "display/recording_backend.h"
#include "display/replay_backend.h"

// A file the recorded game read, as it read it. A path read again with other
// contents (the game wrote it meanwhile) has a further entry.
struct RecordedFile {
    std::string path;
    bool found = false;
    std::string bytes;
};

// A folder listing, names in the order the system gave them; one per listing made.
struct RecordedListing {
    std::string path;
    std::vector<std::string> names;
};

// The answer to "does this file exist?" where the game asked it.
struct RecordedCheck {
    std::string path;
    bool exists = false;
};

// Everything a replay needs to play a game again (docs/recording.md).
struct Recording {
    std::string version;
    uint32_t seed = 0;
    RecordedTerminal terminal;
    std::vector<RecordedFile> files;
    std::vector<RecordedListing> listings;
    std::vector<RecordedCheck> checks;
    std::vector<RecordedAnswer> answers;
    RecordingEnd end = RECORDING_END_CUT_OFF;
    // How the game stood when it ended; empty when the recording was cut off.
    std::string final_state;
};

std::string recording_text(const Recording& recording);
// False with a sentence in `error` when the text is not a whole recording.
bool recording_parse(const std::string& text, Recording* recording, std::string* error);

// Written through a temporary file and a rename, as the saved game is.
bool recording_save(const char* path, const Recording& recording);
bool recording_load(const char* path, Recording* recording, std::string* error);
