#include "persist/map_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/data_files.h"
#include "display/screen.h"
#include "persist/rewrite_target.h"
#include "persist/safe_file.h"

bool map_file_exists(const std::string& path) {
    struct stat entry;
    return data_file_checked(path.c_str(), lstat(path.c_str(), &entry) == 0);
}

bool map_file_write(const std::string& path, const char* rooms, const TextBuffer& text, std::string* reason) {
    std::string target;
    if (!rewrite_target(path, rooms, &target, reason)) return false;
    scr_hold_signals(true);
    SafeFile file;
    errno = 0;
    bool ok = safe_file_open(&file, target.c_str());
    if (ok) {
        rewrite_keep_mode(file.stream, target);
        const size_t length = static_cast<size_t>(text.length());
        ok = std::fwrite(text.text(), 1, length, file.stream) == length;
    }
    ok = safe_file_commit(&file, ok);
    const int error = errno;
    scr_hold_signals(false);
    if (!ok) *reason = error ? std::strerror(error) : "the file could not be written";
    return ok;
}
