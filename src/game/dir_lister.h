#pragma once
#include <dirent.h>

// A directory listing in the order the system returns it; nothing sorts it.
class DirLister {
public:
    DirLister() = default;
    ~DirLister() { close(); }
    DirLister(const DirLister&) = delete;
    DirLister& operator=(const DirLister&) = delete;

    bool open(const char* dir);
    const char* next();
    void close();

private:
    DIR* handle_ = nullptr;
    char name_[260] = {};
};
