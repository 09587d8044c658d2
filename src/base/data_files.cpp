/*
 * Passes what the readers report to the one registered watcher; with none set, the stream, names
 * and answer go back to the caller unchanged.
 */
#include "base/data_files.h"

namespace {

DataFileWatcher* g_watcher = nullptr;

}  // namespace

void data_files_watch(DataFileWatcher* watcher) {
    g_watcher = watcher;
}

void data_file_opened(const char* path, std::FILE* stream) {
    if (!g_watcher || !path) return;
    std::string bytes;
    if (stream) {
        char block[4096];
        for (size_t n; (n = std::fread(block, 1, sizeof block, stream)) > 0;) bytes.append(block, n);
        // The loop above ran to the end of the file, so the stream must return to byte 0 before
        // its reader parses it.
        std::clearerr(stream);
        std::rewind(stream);
    }
    g_watcher->file_read(path, stream != nullptr, bytes);
}

bool data_file_checked(const char* path, bool exists) {
    if (g_watcher && path) g_watcher->file_checked(path, &exists);
    return exists;
}

void data_folder_listed(const char* path, std::vector<std::string>* names) {
    if (g_watcher && path) g_watcher->folder_listed(path, names);
}
