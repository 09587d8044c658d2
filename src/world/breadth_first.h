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
// straight step, five after a diagonal one. Every tile but a source tries the
// five steps from two before its own to two after, in dir8 order, read from a
// table by its step: after a straight step the outer two are the parent's
// neighbours, closed, so nothing branches on the kind of step. A tile's five
// bytes are all read before any is closed, so that the reads do not wait on
// one another. The tiles entered, and their order, are those of a search that
// tries all eight every time. (A level holds at most 2^20 tiles, so a padded
// index stays below 2^28.)

namespace breadth_first {

constexpr int STEP_SHIFT = 28;
constexpr uint32_t SOURCE_STEP = 8;  // the tag of a source, which tries all eight
constexpr int32_t SOURCE = static_cast<int32_t>(SOURCE_STEP << STEP_SHIFT);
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

// What the tiles entered by one dir8 step try: the five steps from two before
// it to two after, as offsets and as the queue entries they make (offset and
// tag); and a source's eight, in dir8 order.
struct StepTable {
    int32_t offset[8][5];
    int32_t entry[8][5];
    int32_t source_offset[8];
    int32_t source_entry[8];
};

inline StepTable step_table(intptr_t down) {
    const intptr_t dir8[8] = {1, down + 1, down, down - 1, -1, -down - 1, -down, -down + 1};
    StepTable table{};
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 5; ++j) {
            const int d = (i + j + 6) % 8;
            table.offset[i][j] = static_cast<int32_t>(dir8[d]);
            table.entry[i][j] = static_cast<int32_t>(dir8[d] + (static_cast<intptr_t>(d) << STEP_SHIFT));
        }
        table.source_offset[i] = static_cast<int32_t>(dir8[i]);
        table.source_entry[i] = static_cast<int32_t>(dir8[i] + (static_cast<intptr_t>(i) << STEP_SHIFT));
    }
    return table;
}

// Takes tiles from the queue, a level at a time, until it is empty or, at the
// end of a level, `done ()` holds. The queue has room for every tile of the
// level and the eight a step may write past the last. PITCH, when not 0, is
// `pitch` known to the compiler.
template <int PITCH, typename Done>
void search(uint8_t* __restrict free, int32_t* __restrict distance, intptr_t pitch, Progress& progress, Done done) {
    const intptr_t down = PITCH ? PITCH : pitch;
    const StepTable table = step_table(down);
    int32_t* front = progress.front;
    int32_t* back = progress.back;
    int32_t* end = progress.level_end;
    int32_t level = progress.level;
    for (;;) {
        for (; front < end; ++front) {
            const uint32_t entry = static_cast<uint32_t>(*front);
            const int32_t p = static_cast<int32_t>(entry & TILE_MASK);
            distance[p] = level;
            uint8_t* const here = free + p;
            const uint32_t from = entry >> STEP_SHIFT;
            if (from == SOURCE_STEP) {
                uint8_t f[8];
                for (int i = 0; i < 8; ++i) f[i] = here[table.source_offset[i]];
                for (int i = 0; i < 8; ++i) here[table.source_offset[i]] = 0;
                for (int i = 0; i < 8; ++i) {
                    *back = p + table.source_entry[i];
                    back += f[i];
                }
                continue;
            }
            const int32_t* offset = table.offset[from];
            const int32_t* step = table.entry[from];
            const uint8_t f0 = here[offset[0]];
            const uint8_t f1 = here[offset[1]];
            const uint8_t f2 = here[offset[2]];
            const uint8_t f3 = here[offset[3]];
            const uint8_t f4 = here[offset[4]];
            here[offset[0]] = 0;
            here[offset[1]] = 0;
            here[offset[2]] = 0;
            here[offset[3]] = 0;
            here[offset[4]] = 0;
            *back = p + step[0];
            back += f0;
            *back = p + step[1];
            back += f1;
            *back = p + step[2];
            back += f2;
            *back = p + step[3];
            back += f3;
            *back = p + step[4];
            back += f4;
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
