#pragma once
#include <cstdint>

// The growable array of the program (capacity x 2 + 10), also a FIFO queue:
// taking from the front only moves `start`, so breadth-first searches reuse one array.
template <typename T>
class GrowList {
public:
    GrowList() = default;
    GrowList(const GrowList& other) { copy_from(other); }
    GrowList& operator=(const GrowList& other) {
        if (this != &other) {
            clear();
            copy_from(other);
        }
        return *this;
    }
    ~GrowList() { delete[] storage_; }

    void append(const T& element) {
        if (start_ + count_ >= capacity_) grow();
        storage_[start_ + count_] = element;
        ++count_;
    }
    T at(int i) const { return storage_[start_ + i]; }
    const T& ref(int i) const { return storage_[start_ + i]; }
    T& ref(int i) { return storage_[start_ + i]; }
    void set(int i, const T& element) { storage_[start_ + i] = element; }
    T take_front() {
        T front = storage_[start_];
        ++start_;
        --count_;
        return front;
    }
    void swap(int i, int j) {
        if (i == j || i < 0 || j < 0 || i >= count_ || j >= count_) return;
        T tmp = storage_[start_ + i];
        storage_[start_ + i] = storage_[start_ + j];
        storage_[start_ + j] = tmp;
    }
    void clear() {
        start_ = 0;
        count_ = 0;
    }
    // Room for n elements from the front, reached by the same doubling steps
    // as appending them one by one would take, but with one allocation.
    void reserve(int32_t n) {
        if (start_ + n <= capacity_) return;
        int32_t new_capacity = capacity_ * 2 + 10;  // this step also moves the front to 0
        while (n > new_capacity) new_capacity = new_capacity * 2 + 10;
        grow_to(new_capacity);
    }
    // Appends n elements at once, growing as appending them one by one would.
    void append_all(const T* elements, int32_t n) {
        if (n <= 0) return;
        reserve(count_ + n);
        T* to = storage_ + start_ + count_;
        for (int32_t i = 0; i < n; ++i) to[i] = elements[i];
        count_ += n;
    }
    // Room for n more elements, counted as present: the caller writes them
    // through the pointer and may then drop the unused tail with truncate.
    T* extend(int32_t n) {
        if (n <= 0) return storage_ ? storage_ + start_ + count_ : nullptr;
        reserve(count_ + n);
        T* to = storage_ + start_ + count_;
        count_ += n;
        return to;
    }
    void truncate(int32_t n) {
        if (n >= 0 && n < count_) count_ = n;
    }
    int32_t size() const { return count_; }
    int32_t capacity() const { return capacity_; }
    int32_t start() const { return start_; }

private:
    void grow() { grow_to(capacity_ * 2 + 10); }
    void grow_to(int32_t new_capacity) {
        T* bigger = new T[new_capacity];
        for (int32_t i = 0; i < count_; ++i) bigger[i] = storage_[start_ + i];
        delete[] storage_;
        storage_ = bigger;
        capacity_ = new_capacity;
        start_ = 0;
    }
    void copy_from(const GrowList& other) {
        for (int32_t i = 0; i < other.count_; ++i) append(other.at(i));
    }

    T* storage_ = nullptr;
    int32_t start_ = 0;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};

struct Point {
    int32_t x = 0;
    int32_t y = 0;
};

using PointList = GrowList<Point>;
