/*
 * Copies a directory's entry names into memory, then hands them out one by one; a failed open
 * leaves an empty list.
 */
#include "game/dir_lister.h"

#include <dirent.h>

#include <cstring>

#include "base/data_files.h"

bool DirLister::open(const char* dir) {
    close();
    DIR* handle = opendir(dir);
    if (!handle) return false;
    while (const dirent* entry = readdir(handle)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        names_.push_back(entry->d_name);
    }
    closedir(handle);
    data_folder_listed(dir, &names_);
    return true;
}

const char* DirLister::next() {
    // The pointer refers into names_, so it dies at close() or the next open().
    return next_ < names_.size() ? names_[next_++].c_str() : nullptr;
}

void DirLister::close() {
    names_.clear();
    next_ = 0;
}
