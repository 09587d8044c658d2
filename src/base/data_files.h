#pragma once
#include <cstdio>
#include <string>
#include <vector>

// The game's reads of its data files and of the rooms folder can be watched,
// so that a recording keeps what the game saw and a replay sees the same.
class DataFileWatcher {
public:
    virtual ~DataFileWatcher() = default;
    // `found` is false when the file could not be opened; `bytes` is all of it.
    virtual void file_read(const std::string& path, bool found, const std::string& bytes) = 0;
    // The names in the order the system gave them; a replay puts back the recorded ones.
    virtual void folder_listed(const std::string& path, std::vector<std::string>* names) = 0;
    // Whether a file exists, where the answer changes what the game asks the player.
    virtual void file_checked(const std::string& path, bool* exists) = 0;
};

// Null stops the watching.
void data_files_watch(DataFileWatcher* watcher);

// Called by every reader right after opening `path` (a null stream when that
// failed). The stream is left at its start.
void data_file_opened(const char* path, std::FILE* stream);
void data_folder_listed(const char* path, std::vector<std::string>* names);
// The answer the game goes by: `exists`, unless a replay gives the recorded one.
bool data_file_checked(const char* path, bool exists);
