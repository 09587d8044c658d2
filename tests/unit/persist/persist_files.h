#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A scratch folder removed with everything in it when the test ends.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Names of the entries in the folder or one of its subfolders, sorted.
    std::vector<std::string> entries(const std::string& sub = "") const;

private:
    std::string path_;
};

using Bytes = std::vector<unsigned char>;

Bytes read_bytes(const std::string& path);
void write_bytes(const std::string& path, const Bytes& bytes);

// Little-endian encoder for building the bytes a file is expected to hold.
struct ByteWriter {
    Bytes bytes;
    void i32(int32_t value);
    void byte(int value) { bytes.push_back(static_cast<unsigned char>(value)); }
    void text(const std::string& s);
};

int32_t get_i32(const Bytes& bytes, size_t offset);
void put_i32(Bytes& bytes, size_t offset, int32_t value);
