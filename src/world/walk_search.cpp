#include "world/walk_search.h"

#include <cstring>

#include "world/level.h"
#include "world/terrain_bits.h"

namespace {

// The largest random maps' rows, known to the compiler, make every neighbour
// offset a constant.
constexpr int LARGEST_MAP_PITCH = 302;

}  // namespace

void WalkSearch::reset(int width, int height) {
    size_to(width, height);
    free_.assign(grid_size(), 0);
}

void WalkSearch::reset_like(int width, int height, const std::vector<uint8_t>& tiles) {
    size_to(width, height);
    free_ = tiles;
}

void WalkSearch::run(int32_t* out) {
    search();
    const int width = width_;
    for (int y = 0; y < height_; ++y)
        std::memcpy(out + static_cast<size_t>(y) * width, distance_.data() + static_cast<size_t>(y + 1) * pitch_ + 1,
                    sizeof(int32_t) * static_cast<size_t>(width));
}

void WalkSearch::run_capped(int16_t* out, int32_t cap) {
    search();
    const int width = width_;
    for (int y = 0; y < height_; ++y) {
        const int32_t* __restrict row = distance_.data() + static_cast<size_t>(y + 1) * pitch_ + 1;
        int16_t* __restrict out_row = out + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) out_row[x] = static_cast<int16_t>(row[x] < cap ? row[x] : cap);
    }
}

void WalkSearch::size_to(int width, int height) {
    width_ = width;
    height_ = height;
    pitch_ = width + 2;
    // Every tile enters at most once, and a step may write eight past the end.
    size_t needed = static_cast<size_t>(width) * height + 9;
    if (queue_.size() < needed) queue_.resize(needed);
    back_ = 0;
}

void WalkSearch::search() {
    distance_.assign(grid_size(), -1);
    if (pitch_ == LARGEST_MAP_PITCH)
        spread<LARGEST_MAP_PITCH>();
    else
        spread<0>();
    back_ = 0;
}

template <int PITCH>
void WalkSearch::spread() {
    uint8_t* const free = free_.data();
    int32_t* const dist = distance_.data();
    const intptr_t down = PITCH ? PITCH : pitch_;
    const intptr_t up = -down;
    int32_t* front = queue_.data();
    int32_t* back = front + back_;
    int32_t level = 0;
    while (front < back) {
        int32_t* const end = back;
        for (; front < end; ++front) {
            const uint32_t entry = static_cast<uint32_t>(*front);
            const intptr_t p = entry & TILE_MASK;
            dist[p] = level;
            uint8_t* const here = free + p;
            // The tile `row + dx` away, entered by dir8 step `i`; the tag
            // lands in bits the index never reaches.
            auto step = [&](intptr_t row, int dx, int i) {
                uint8_t* const cell = here + row + dx;
                const uint8_t f = *cell;
                *cell = 0;
                *back = static_cast<int32_t>(p + row + (dx + (static_cast<intptr_t>(i) << STEP_SHIFT)));
                back += f;
            };
            auto e = [&](intptr_t row, int i) { step(row, 1, i); };
            auto w = [&](intptr_t row, int i) { step(row, -1, i); };
            switch (entry >> STEP_SHIFT) {
                case 0:
                    e(up, 7), e(0, 0), e(down, 1);
                    break;
                case 2:
                    e(down, 1), step(down, 0, 2), w(down, 3);
                    break;
                case 4:
                    w(down, 3), w(0, 4), w(up, 5);
                    break;
                case 6:
                    w(up, 5), step(up, 0, 6), e(up, 7);
                    break;
                case 1:
                    e(up, 7), e(0, 0), e(down, 1), step(down, 0, 2), w(down, 3);
                    break;
                case 3:
                    e(down, 1), step(down, 0, 2), w(down, 3), w(0, 4), w(up, 5);
                    break;
                case 5:
                    w(down, 3), w(0, 4), w(up, 5), step(up, 0, 6), e(up, 7);
                    break;
                case 7:
                    w(up, 5), step(up, 0, 6), e(up, 7), e(0, 0), e(down, 1);
                    break;
                case 8:
                    e(0, 0), e(down, 1), step(down, 0, 2), w(down, 3), w(0, 4), w(up, 5), step(up, 0, 6), e(up, 7);
                    break;
                default:
                    __builtin_unreachable();
            }
        }
        ++level;
    }
}

WalkSearch& walk_search() {
    static WalkSearch s;
    return s;
}

// The walkable tiles of the level as the tiles the search may enter.
void open_walkable(const Level& level, WalkSearch& search) {
    const int32_t* ter = level.terrain.data();
    const int w = level.width;
    for (int y = 0; y < level.height; ++y) {
        uint8_t* __restrict row = search.free_row(y);
        const int32_t* __restrict terrain_row = ter + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) row[x] = terrain_bits(terrain_row[x]) & TB_WALKABLE;
    }
}

IntGrid unreached_map(const Level& level) {
    bool any = level.width > 0 && level.height > 0;
    IntGrid map(any ? level.width : 0, any ? level.height : 0);
    if (any) map.fill(-1);
    return map;
}

PaddedFrame::PaddedFrame(const Level& level) : width(level.width), height(level.height), pw(level.width + 2) {}

void spread_padded(const PaddedFrame& f, int32_t* distance, int32_t* queue, int queued) {
    const int32_t pw = f.pw;
    int back = queued;
    for (int front = 0; front < back; ++front) {
        const int32_t p = queue[front];
        const int32_t next = distance[p] + 1;
        int32_t* above = distance + p - pw;
        int32_t* here = distance + p;
        int32_t* below = distance + p + pw;
        auto step = [&](int32_t* cell, int32_t index) {
            const int32_t old = *cell;
            const int enter = old == UNREACHED;
            *cell = enter ? next : old;
            queue[back] = index;
            back += enter;
        };
        step(here + 1, p + 1);
        step(below + 1, p + pw + 1);
        step(below, p + pw);
        step(below - 1, p + pw - 1);
        step(here - 1, p - 1);
        step(above - 1, p - pw - 1);
        step(above, p - pw);
        step(above + 1, p - pw + 1);
    }
}

IntGrid distances_of(const PaddedFrame& f, const int32_t* distance) {
    // Sizes in locals: the stores could otherwise alias them, and the loop would
    // neither keep them in registers nor vectorise.
    const int width = f.width;
    const int height = f.height;
    IntGrid map(width, height);
    int32_t* out = map.writable();
    for (int y = 0; y < height; ++y) {
        const int32_t* __restrict row = distance + f.padded(0, y);
        int32_t* __restrict out_row = out + y * width;
        for (int x = 0; x < width; ++x) out_row[x] = row[x] < 0 ? -1 : row[x];
    }
    return map;
}

IntGrid Level::walk_map_from(int x, int y) const {
    if (width <= 0 || height <= 0 || !in_bounds(x, y)) return unreached_map(*this);
    WalkSearch& search = walk_search();
    search.reset(width, height);
    open_walkable(*this, search);
    // The source need not be walkable; it is entered first and never again.
    search.add_source(x, y);
    IntGrid map(width, height);
    search.run(map.writable());
    return map;
}
