#include "persist/game_home_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace {
int g_lock_fd = -1;
}  // namespace

LockResult game_home_lock(const char* path) {
    if (g_lock_fd >= 0) return LOCK_TAKEN;
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // A folder that cannot take a new file may still hold the lock file of a game running there.
    if (fd < 0) fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return LOCK_UNAVAILABLE;
    int result;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        bool busy = errno == EWOULDBLOCK;
        close(fd);
        return busy ? LOCK_REFUSED : LOCK_UNAVAILABLE;
    }
    g_lock_fd = fd;
    return LOCK_TAKEN;
}

void game_home_unlock() {
    if (g_lock_fd < 0) return;
    close(g_lock_fd);
    g_lock_fd = -1;
}
