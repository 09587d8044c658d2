#pragma once
#include <cstdint>

// The breadth-first search over dir8 steps behind the walking maps (the danger
// map, which keeps the corner rule, has its own in danger_map.cpp). The tiles
// lie in rows `pitch` apart with closed tiles around, so a step needs no bounds
// test: one byte per tile says whether the tile may still be entered (1) or not
// (0), and a queue holds the tiles entered, level after level. Each tile's
// distance is written when it is taken from the queue; the steps are taken
// without branches, as a search over a map's tiles would otherwise mispredict
// about every other neighbour. Distances do not depend on the order of the
// neighbours, so the maps equal the tile-by-tile searches.
//
// A queued tile carries the dir8 step that entered it in its top bits. Its
// parent closed every tile around itself, so of the entered tile's neighbours
// only those out of the parent's reach can still be free: three after a
// straight step, five after a diagonal one. The tiles entered, and their order,
// are those of a search that tries all eight every time. (A level holds at most
// 2^20 tiles, so a padded index stays below 2^28.)

namespace breadth_first {

constexpr int STEP_SHIFT = 28;
constexpr int32_t SOURCE = 8 << STEP_SHIFT;
constexpr int32_t TILE_MASK = (1 << STEP_SHIFT) - 1;

// The queue entry of a tile of the first level (distance 0) at padded index p.
inline int32_t source_entry(int32_t p) {
    return p | SOURCE;
}

// How far a search has gone: [front, back) of its queue are entered and not
// yet measured, those before `level_end` at distance `level`, the rest one more.
struct Progress {
    int32_t* front = nullptr;
    int32_t* back = nullptr;
    int32_t* level_end = nullptr;
    int32_t level = 0;
};

// Takes tiles from the queue, a level at a time, until it is empty or, at the
// end of a level, `done ()` holds. The queue has room for every tile of the
// level and the eight a step may write past the last. PITCH, when not 0, is
// `pitch` known to the compiler.
template <int PITCH, typename Done>
void search(uint8_t* __restrict free, int32_t* __restrict distance, intptr_t pitch, Progress& progress, Done done) {
    const intptr_t down = PITCH ? PITCH : pitch;
    const intptr_t up = -down;
    int32_t* front = progress.front;
    int32_t* back = progress.back;
    int32_t* end = progress.level_end;
    int32_t level = progress.level;
    for (;;) {
        for (; front < end; ++front) {
            const uint32_t entry = static_cast<uint32_t>(*front);
            const intptr_t p = entry & TILE_MASK;
            distance[p] = level;
            uint8_t* const here = free + p;
            // The tile `row + dx` away, entered by dir8 step `i`; the tag lands
            // in bits the index never reaches. (This form is the one the
            // compiler makes the fewest instructions of.)
            auto step = [&](intptr_t row, int dx, int i) {
                uint8_t* const cell = here + row + dx;
                const uint8_t f = *cell;
                *cell = 0;
                *back = static_cast<int32_t>(p + row + (dx + (static_cast<intptr_t>(i) << STEP_SHIFT)));
                back += f;
            };
            auto e = [&]() { step(0, 1, 0); };
            auto se = [&]() { step(down, 1, 1); };
            auto s = [&]() { step(down, 0, 2); };
            auto sw = [&]() { step(down, -1, 3); };
            auto w = [&]() { step(0, -1, 4); };
            auto nw = [&]() { step(up, -1, 5); };
            auto n = [&]() { step(up, 0, 6); };
            auto ne = [&]() { step(up, 1, 7); };
            switch (entry >> STEP_SHIFT) {
                case 0:
                    ne(), e(), se();
                    break;
                case 2:
                    se(), s(), sw();
                    break;
                case 4:
                    sw(), w(), nw();
                    break;
                case 6:
                    nw(), n(), ne();
                    break;
                case 1:
                    ne(), e(), se(), s(), sw();
                    break;
                case 3:
                    se(), s(), sw(), w(), nw();
                    break;
                case 5:
                    sw(), w(), nw(), n(), ne();
                    break;
                case 7:
                    nw(), n(), ne(), e(), se();
                    break;
                case 8:
                    e(), se(), s(), sw(), w(), nw(), n(), ne();
                    break;
                default:
                    __builtin_unreachable();
            }
        }
        if (front == back) break;
        end = back;
        ++level;
        if (done()) break;
    }
    progress.front = front;
    progress.back = back;
    progress.level_end = end;
    progress.level = level;
}

}  // namespace breadth_first
