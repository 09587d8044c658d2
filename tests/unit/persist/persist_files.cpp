/*
 * Gives tests a scratch folder, whole-file byte access and little-endian 32-bit integers to build,
 * read or patch. The folder is made on construction and its whole tree deleted on destruction;
 * path_ stays empty when it could not be made.
 */
#include "persist_files.h"

#include <dirent.h>
#include <ftw.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {
// std::remove deletes files and empty folders alike; a non-zero result ends the walk.
int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    return std::remove(path);
}
}  // namespace

TempFolder::TempFolder() {
    char name[] = "/tmp/brookvigil-persist-XXXXXX";
    if (mkdtemp(name)) path_ = name;
}

TempFolder::~TempFolder() {
    if (path_.empty()) return;
    // FTW_DEPTH visits contents before their folder, which must be empty to go. FTW_PHYS removes
    // links without following them.
    nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

std::vector<std::string> TempFolder::entries(const std::string& sub) const {
    std::vector<std::string> names;
    DIR* dir = opendir(sub.empty() ? path_.c_str() : file(sub).c_str());
    // A folder that cannot be opened looks like an empty one.
    if (!dir) return names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

Bytes read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void ByteWriter::i32(int32_t value) {
    // Unsigned shifts keep negatives well defined: -2 becomes fe ff ff ff.
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) byte(static_cast<int>((v >> (8 * i)) & 0xff));
}

void ByteWriter::text(const std::string& s) {
    if (s.empty()) {
        i32(0);
        return;
    }
    // The length counts the closing zero: "ab" gives 3, then three bytes.
    i32(static_cast<int32_t>(s.size() + 1));
    for (char c : s) byte(static_cast<unsigned char>(c));
    byte(0);
}

int32_t get_i32(const Bytes& bytes, size_t offset) {
    uint32_t v = 0;
    // Starts at the highest byte; at() throws when bytes run out.
    for (int i = 3; i >= 0; --i) v = (v << 8) | bytes.at(offset + static_cast<size_t>(i));
    return static_cast<int32_t>(v);
}

void put_i32(Bytes& bytes, size_t offset, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes.at(offset + static_cast<size_t>(i)) = static_cast<unsigned char>(v >> (8 * i));
}
