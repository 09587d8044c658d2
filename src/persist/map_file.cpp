/*
 * Tells whether a map name is taken, and writes a map by resolving a symbolic link at its path and
 * then replacing the file found there whole.
 */
#include "persist/map_file.h"

#include <sys/stat.h>

#include <cstdio>

#include "base/data_files.h"
#include "persist/rewrite_target.h"

bool map_file_exists(const std::string& path) {
    struct stat entry;
    return data_file_checked(path.c_str(), lstat(path.c_str(), &entry) == 0);
}

bool map_file_write(const std::string& path, const char* rooms, const TextBuffer& text, std::string* reason) {
    std::string target;
    if (!rewrite_target(path, rooms, &target, reason)) return false;
    const size_t length = static_cast<size_t>(text.length());
    // An empty text still succeeds, as 0 == 0.
    return rewrite_file(
        target, [&](std::FILE* stream) { return std::fwrite(text.text(), 1, length, stream) == length; }, reason);
}
