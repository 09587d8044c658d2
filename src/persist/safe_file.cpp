#include "persist/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The rename itself is only durable once the folder's entry is on disk too.
void sync_folder(const std::string& path) {
    int fd = open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

std::string safe_file_temp_path(const char* path) {
    return std::string(path) + SAFE_FILE_TEMP_SUFFIX;
}

bool safe_file_open(SafeFile* file, const char* path) {
    file->stream = nullptr;
    file->target = path;
    file->temp = safe_file_temp_path(path);
    // One name per target, so a crash can leave at most one behind; whatever is
    // there (even a link planted in its place) goes before a file of our own is made.
    unlink(file->temp.c_str());
    int fd = open(file->temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        file->temp.clear();
        return false;
    }
    file->stream = fdopen(fd, "wb");
    if (!file->stream) {
        int error = errno;
        close(fd);
        unlink(file->temp.c_str());
        file->temp.clear();
        errno = error;
        return false;
    }
    return true;
}

bool safe_file_is_temp_of(const char* entry, const char* target_name) {
    size_t length = std::strlen(target_name);
    if (std::strncmp(entry, target_name, length) != 0 || entry[length] != '.') return false;
    const char* rest = entry + length;
    if (std::strcmp(rest, SAFE_FILE_TEMP_SUFFIX) == 0) return true;
    // Earlier versions made a unique name per write: the target, a dot and six letters or digits.
    const char* letters = rest + 1;
    if (std::strlen(letters) != 6) return false;
    for (const char* p = letters; *p; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p))) return false;
    return true;
}

bool safe_file_commit(SafeFile* file, bool ok) {
    if (!file->stream) return false;
    // The first failure's errno is what the player is told, so cleaning up must not replace it.
    int error = ok ? 0 : errno;
    if (ok && (std::fflush(file->stream) != 0 || fsync(fileno(file->stream)) != 0)) {
        ok = false;
        error = errno;
    }
    if (std::fclose(file->stream) != 0 && ok) {
        ok = false;
        error = errno;
    }
    file->stream = nullptr;
    if (ok && std::rename(file->temp.c_str(), file->target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(file->temp.c_str());
        errno = error;
        return false;
    }
    sync_folder(file->target);
    return true;
}
