#pragma once
#include <cstdint>
#include <cstdio>

// Shared storage of an IntGrid; cells are not initialised by the buffer itself.
class IntGridBuffer {
public:
    explicit IntGridBuffer(int32_t count)
        : ref_count(1), cell_count(count), cells(new int32_t[count > 0 ? count : 1]) {}
    virtual ~IntGridBuffer() { delete[] cells; }
    IntGridBuffer(const IntGridBuffer&) = delete;
    IntGridBuffer& operator=(const IntGridBuffer&) = delete;

    int32_t ref_count;
    int32_t cell_count;
    int32_t* cells;
};

// Reference-counted, copy-on-write width x height grid of int32, row-major.
// Bounds are never tested here: callers test them first.
class IntGrid {
public:
    IntGrid() = default;
    IntGrid(int width, int height);
    // Cells left unset, for a caller that writes every one of them at once.
    struct Unset {};
    IntGrid(int width, int height, Unset);
    IntGrid(const IntGrid& other);
    IntGrid& operator=(const IntGrid& other);
    virtual ~IntGrid() { release(); }

    int width() const { return width_; }
    int height() const { return height_; }
    int get(int x, int y) const { return buffer_->cells[x + y * width_]; }
    int32_t& at(int x, int y) {
        detach();
        return buffer_->cells[x + y * width_];
    }
    void fill(int value);
    bool write(std::FILE* stream) const;
    bool read(std::FILE* stream);

    // Raw row-major access for hot loops: `data` never copies, `writable` detaches once.
    const int32_t* data() const { return buffer_ ? buffer_->cells : nullptr; }
    int32_t* writable() {
        detach();
        return buffer_ ? buffer_->cells : nullptr;
    }
    bool empty() const { return buffer_ == nullptr; }
    int ref_count() const { return buffer_ ? buffer_->ref_count : 0; }

private:
    void detach();
    void release();
    IntGridBuffer* buffer_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
};
