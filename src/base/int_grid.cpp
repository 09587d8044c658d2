/*
 * Keeps grids cheap to copy by sharing one counted buffer until a holder writes. Copying and
 * assigning only adjust the count, while filling and reading first detach, so other holders keep
 * their old cells. Saving and loading move bare cells with no dimensions, so a grid must already
 * have the right size before it is read.
 */
#include "base/int_grid.h"

#include <cstring>

IntGrid::IntGrid(int width, int height) : buffer_(new IntGridBuffer(width * height)), width_(width), height_(height) {
    memset(buffer_->cells, 0, sizeof(int32_t) * static_cast<size_t>(buffer_->cell_count > 0 ? buffer_->cell_count : 1));
}

IntGrid::IntGrid(int width, int height, Unset)
    : buffer_(new IntGridBuffer(width * height)), width_(width), height_(height) {}

IntGrid::IntGrid(const IntGrid& other) : buffer_(other.buffer_), width_(other.width_), height_(other.height_) {
    if (buffer_) buffer_->ref_count++;
}

IntGrid& IntGrid::operator=(const IntGrid& other) {
    if (this == &other) return *this;
    if (other.buffer_) other.buffer_->ref_count++;
    release();
    buffer_ = other.buffer_;
    width_ = other.width_;
    height_ = other.height_;
    return *this;
}

// The last holder to let go frees the buffer; the pointer is cleared either way.
void IntGrid::release() {
    if (buffer_ && --buffer_->ref_count <= 0) delete buffer_;
    buffer_ = nullptr;
}

// Afterwards this grid is the sole owner: the copy starts with a count of 1 and the other holders
// keep the old buffer.
void IntGrid::detach() {
    if (!buffer_ || buffer_->ref_count <= 1) return;
    IntGridBuffer* copy = new IntGridBuffer(buffer_->cell_count);
    memcpy(copy->cells, buffer_->cells, sizeof(int32_t) * static_cast<size_t>(buffer_->cell_count));
    buffer_->ref_count--;
    buffer_ = copy;
}

void IntGrid::fill(int value) {
    if (!buffer_) return;
    detach();
    if (value == 0) {
        memset(buffer_->cells, 0, sizeof(int32_t) * static_cast<size_t>(buffer_->cell_count));
        return;
    }
    // Read once: written through `cells`, the count would be read again at every cell.
    int32_t* const cells = buffer_->cells;
    const int32_t count = buffer_->cell_count;
    for (int32_t i = 0; i < count; ++i) cells[i] = value;
}

bool IntGrid::write(std::FILE* stream) const {
    // Encoded a block at a time: one call per cell made a large level's save slow.
    constexpr int32_t BLOCK_CELLS = 1024;
    unsigned char block[BLOCK_CELLS * 4];
    int32_t n = width_ * height_;
    for (int32_t start = 0; start < n; start += BLOCK_CELLS) {
        // The last block may be short: 2500 cells go out as 1024, 1024 and 452.
        int32_t count = n - start < BLOCK_CELLS ? n - start : BLOCK_CELLS;
        for (int32_t i = 0; i < count; ++i) {
            uint32_t v = static_cast<uint32_t>(buffer_->cells[start + i]);
            // Low byte first on any processor: 258 is written as 2, 1, 0, 0.
            unsigned char* b = block + 4 * i;
            b[0] = static_cast<unsigned char>(v);
            b[1] = static_cast<unsigned char>(v >> 8);
            b[2] = static_cast<unsigned char>(v >> 16);
            b[3] = static_cast<unsigned char>(v >> 24);
        }
        size_t bytes = static_cast<size_t>(count) * 4;
        if (fwrite(block, 1, bytes, stream) != bytes) return false;
    }
    return true;
}

bool IntGrid::read(std::FILE* stream) {
    // A short read returns false with the cells before the break already replaced, but only in
    // this grid's own buffer.
    detach();
    int32_t n = width_ * height_;
    for (int32_t i = 0; i < n; ++i) {
        unsigned char b[4];
        if (fread(b, 1, 4, stream) != 4) return false;
        // The top byte is shifted as unsigned because 128 or more moved up 24 bits does not fit a
        // signed int.
        buffer_->cells[i] =
            static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
    }
    return true;
}
