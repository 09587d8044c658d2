#pragma once
#include <string>
#include <vector>

// A directory listing in the order the system returns it; nothing sorts it.
// The whole listing is read at open, so that a watcher sees it (base/data_files.h).
class DirLister {
public:
    bool open(const char* dir);
    const char* next();
    void close();

private:
    std::vector<std::string> names_;
    size_t next_ = 0;
};
