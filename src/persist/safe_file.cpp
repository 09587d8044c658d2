#include "persist/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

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

// mkstemp creates files readable by the owner only; give the file the mode an
// ordinary fopen would have given it.
void set_default_mode(int fd) {
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
}

}  // namespace

bool safe_file_open(SafeFile* file, const char* path) {
    file->stream = nullptr;
    file->target = path;
    file->temp = file->target + ".XXXXXX";
    std::vector<char> name(file->temp.begin(), file->temp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        file->temp.clear();
        return false;
    }
    file->temp = name.data();
    set_default_mode(fd);
    file->stream = fdopen(fd, "wb");
    if (!file->stream) {
        close(fd);
        unlink(file->temp.c_str());
        file->temp.clear();
        return false;
    }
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
