/*
 * Replaces a file without breaking a link that leads to it. rewrite_target turns the caller's path
 * into the real file to replace, or into a reason to refuse; rewrite_file then takes that result,
 * fills a SafeFile beside it and has it renamed over the old one. Calling rewrite_file on an
 * unresolved link would replace the link itself.
 */
#include "persist/rewrite_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "display/screen.h"
#include "persist/safe_file.h"

namespace {

bool real_path(const std::string& path, std::string* out) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return false;
    *out = resolved;
    std::free(resolved);
    return true;
}

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool inside(const std::string& path, const char* folder) {
    std::string root;
    if (!real_path(folder, &root)) return false;
    // The added slash keeps /a/rooms-old from passing as part of /a/rooms.
    if (root != "/") root += '/';
    return path.compare(0, root.size(), root) == 0;
}

}  // namespace

bool rewrite_target(const std::string& path, const char* within, std::string* target, std::string* reason) {
    *target = path;
    struct stat entry;
    // A path that does not exist yet passes here too, as a new file.
    if (lstat(path.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return true;
    std::string resolved;
    struct stat file;
    if (!real_path(path, &resolved) || stat(resolved.c_str(), &file) != 0) {
        *reason = "its link leads to no file";
        return false;
    }
    if (!S_ISREG(file.st_mode)) {
        *reason = "its link leads to something other than a file";
        return false;
    }
    if (within && !inside(resolved, within)) {
        *reason = "its link leads outside the rooms folder";
        return false;
    }
    // The new file is made beside the old one and renamed over it.
    if (access(folder_of(resolved).c_str(), W_OK) != 0) {
        *reason = std::string("the folder its link leads to cannot be written: ") + std::strerror(errno);
        return false;
    }
    *target = resolved;
    return true;
}

void rewrite_keep_mode(std::FILE* stream, const std::string& target) {
    struct stat old;
    if (stream && stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) fchmod(fileno(stream), old.st_mode & 07777);
}

bool rewrite_file(const std::string& target, const std::function<bool(std::FILE*)>& write, std::string* reason) {
    scr_hold_signals(true);
    SafeFile file;
    // Cleared so that a zero later means no system reason is known; a failed open skips the write,
    // and the commit then returns false with errno untouched.
    errno = 0;
    bool ok = safe_file_open(&file, target.c_str());
    if (ok) {
        rewrite_keep_mode(file.stream, target);
        ok = write(file.stream);
    }
    ok = safe_file_commit(&file, ok);
    // Taken before the signals are released, as that call may change errno.
    const int error = errno;
    scr_hold_signals(false);
    if (!ok && reason) *reason = error ? std::strerror(error) : "the file could not be written";
    return ok;
}
