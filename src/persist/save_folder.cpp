/*
 * Tidies the working folder after a crash and finds free names for files that must be kept. The
 * clean-up lists the temporary files newest first, may rename one to be the checkpoint, then
 * unlinks the rest. Moving aside is independent of that and shares only the lstat test for whether
 * a name is taken.
 */
#include "persist/save_folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "persist/checkpoint.h"
#include "persist/safe_file.h"
#include "persist/save_game.h"

namespace {

constexpr int ASIDE_NUMBERS_MAX = 1000;

struct Leftover {
    std::string name;
    timespec modified;
};

bool newer(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// lstat does not follow links, so a dangling link still counts as a taken name. On failure errno
// stays set for save_folder_move_aside to read.
bool exists(const char* path, struct stat* info) {
    return lstat(path, info) == 0;
}

std::vector<Leftover> find_leftovers() {
    std::vector<Leftover> found;
    DIR* dir = opendir(".");
    if (!dir) return found;
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (!safe_file_is_temp_of(name, SAVE_FILE_NAME) && !safe_file_is_temp_of(name, CHECKPOINT_FILE_NAME)) continue;
        struct stat info;
        if (!exists(name, &info) || !S_ISREG(info.st_mode)) continue;
        found.push_back({name, info.st_mtim});
    }
    closedir(dir);
    std::sort(found.begin(), found.end(),
              [](const Leftover& a, const Leftover& b) { return newer(a.modified, b.modified); });
    return found;
}

// The newest whole game among the leftovers that is newer than the checkpoint, if
// any; a save present is the game the player chose to keep, and wins.
const Leftover* recoverable(const std::vector<Leftover>& leftovers) {
    struct stat info;
    if (exists(SAVE_FILE_NAME, &info)) return nullptr;
    bool have_checkpoint = exists(CHECKPOINT_FILE_NAME, &info);
    for (const Leftover& leftover : leftovers) {
        // The list runs from newest to oldest, so once one is no newer than the checkpoint, none
        // after it can be.
        if (have_checkpoint && !newer(leftover.modified, info.st_mtim)) return nullptr;
        if (saved_game_is_whole(leftover.name.c_str())) return &leftover;
    }
    return nullptr;
}

}  // namespace

int save_folder_clean_up() {
    std::vector<Leftover> leftovers = find_leftovers();
    const Leftover* keep = recoverable(leftovers);
    if (keep && std::rename(keep->name.c_str(), CHECKPOINT_FILE_NAME) != 0) keep = nullptr;
    int removed = 0;
    for (const Leftover& leftover : leftovers) {
        // `keep` points into `leftovers`, so the kept entry is told by its address and the vector
        // must not change before this.
        if (&leftover != keep && unlink(leftover.name.c_str()) == 0) ++removed;
    }
    return removed;
}

bool save_folder_move_aside(const char* path, const char* suffix, std::string* moved_to) {
    const std::string base = std::string(path) + "." + suffix;
    for (int n = 0; n < ASIDE_NUMBERS_MAX; ++n) {
        std::string name = n == 0 ? base : base + "." + std::to_string(n);
        struct stat info;
        if (exists(name.c_str(), &info)) continue;
        // Only ENOENT shows that the name is free; after another lstat error the search gives up.
        if (errno != ENOENT || std::rename(path, name.c_str()) != 0) return false;
        *moved_to = name;
        return true;
    }
    return false;
}
