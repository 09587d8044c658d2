#pragma once
#include <cstdio>
#include <string>

// A file rewritten so that the old contents survive any failure: the data go to
// a temporary file in the same folder, which replaces the target only once every
// byte is written, flushed to disk and closed.
struct SafeFile {
    std::FILE* stream = nullptr;
    std::string target;
    std::string temp;
};

// The temporary file of a target is always the target's name with this suffix.
constexpr const char* SAFE_FILE_TEMP_SUFFIX = ".tmp";

std::string safe_file_temp_path(const char* path);
// Whether a folder entry is a temporary file left for `target_name` (a plain file
// name), under the fixed name or under the unique names earlier versions used.
bool safe_file_is_temp_of(const char* entry, const char* target_name);

// Opens the temporary file for `path`; false when it cannot be created.
bool safe_file_open(SafeFile* file, const char* path);
// Closes the temporary file; when `ok` and the flush, sync and close succeed it
// is renamed over the target, otherwise it is removed and errno tells the first
// failure. True only when renamed.
bool safe_file_commit(SafeFile* file, bool ok);
