#include "game/dir_lister.h"

#include <cstring>

bool DirLister::open(const char* dir) {
    close();
    handle_ = opendir(dir);
    return handle_ != nullptr;
}

const char* DirLister::next() {
    while (handle_) {
        const dirent* entry = readdir(handle_);
        if (!entry) {
            close();
            return nullptr;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        std::strncpy(name_, entry->d_name, sizeof(name_) - 1);
        name_[sizeof(name_) - 1] = '\0';
        return name_;
    }
    return nullptr;
}

void DirLister::close() {
    if (handle_) closedir(handle_);
    handle_ = nullptr;
}
