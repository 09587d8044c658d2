#pragma once
#include <cstdint>

// The breadth-first search over dir8 steps behind the walking maps (the danger
// map, which keeps the corner rule, has its own in danger_map.cpp). The tiles
// lie in rows `pitch` apart with closed tiles around, so a step needs no bounds
// test: one byte per tile says whether the tile may still be entered (1) or not
// (0), and queues hold the tiles entered, level after level. Each tile's
// distance is written when it is taken from its queue; the steps are taken
// without branches, as a search over a map's tiles would otherwise mispredict
// about every other neighbour. Distances do not depend on the order of the
// neighbours, so the maps equal the tile-by-tile searches.
//
// The tiles entered wait in nine queues, one per dir8 step that entered them
// and one for the sources. A tile's parent closed every tile around itself, so
// of the entered tile's neighbours only those out of the parent's reach can
// still be free: three after a straight step, five after a diagonal one. Every
// tile of a queue tries the same five steps, from two before its queue's step
// to two after, with offsets known to the loop (after a straight step the
// outer two are the parent's neighbours, closed), so nothing branches on the
// kind of step; a source tries all eight. A tile's bytes are all read before
// any is closed, so that the reads do not wait on one another. A level's
// tiles are taken queue by queue; the tiles entered, and the level each is
// entered at, are those of a search that tries all eight every time.

namespace breadth_first {

constexpr int QUEUES = 9;
constexpr int SOURCES = 8;  // the queue of the sources

// How far a search has gone: in each queue, [front, back) are entered and not
// yet measured, those before `level_end` at distance `level`, the rest one
// more. Queue i holds the tiles entered by dir8 step i.
struct Progress {
    int32_t* front[QUEUES] = {};
    int32_t* back[QUEUES] = {};
    int32_t* level_end[QUEUES] = {};
    int32_t level = 0;
};

// A tile entered by step FROM tries only the five steps that do not lead
// back beside its parent, whose tiles the parent has tried already. When the
// parent closed every tile around itself, a tile it entered by a straight step
// needs only the middle three (THREE_AFTER_STRAIGHT): the outer two are the
// parent's own neighbours. The offsets and the queue ends live in the taking
// loop's own registers.
template <int FROM, bool THREE_AFTER_STRAIGHT = false>
struct FiveSteps {
    static constexpr bool OUTER = !THREE_AFTER_STRAIGHT || FROM % 2 == 1;
    static constexpr int D0 = (FROM + 6) % 8;
    static constexpr int D1 = (FROM + 7) % 8;
    static constexpr int D2 = FROM;
    static constexpr int D3 = (FROM + 1) % 8;
    static constexpr int D4 = (FROM + 2) % 8;

    FiveSteps(const intptr_t (&step)[8], const Progress& progress)
        : s0(step[D0]),
          s1(step[D1]),
          s2(step[D2]),
          s3(step[D3]),
          s4(step[D4]),
          b0(progress.back[D0]),
          b1(progress.back[D1]),
          b2(progress.back[D2]),
          b3(progress.back[D3]),
          b4(progress.back[D4]) {}

    void keep(Progress& progress) const {
        if constexpr (OUTER) progress.back[D0] = b0;
        progress.back[D1] = b1;
        progress.back[D2] = b2;
        progress.back[D3] = b3;
        if constexpr (OUTER) progress.back[D4] = b4;
    }

    // Enters the free neighbours of tile p, whose free byte is at `here`. With
    // `enters` none they stay free for others.
    __attribute__((always_inline)) void enter(uint8_t* here, intptr_t p, uint8_t enters = 0xFF) {
        const uint8_t f0 = OUTER ? here[s0] : 0;
        const uint8_t f1 = here[s1];
        const uint8_t f2 = here[s2];
        const uint8_t f3 = here[s3];
        const uint8_t f4 = OUTER ? here[s4] : 0;
        const uint8_t stays = static_cast<uint8_t>(~enters);
        if constexpr (OUTER) here[s0] = f0 & stays;
        here[s1] = f1 & stays;
        here[s2] = f2 & stays;
        here[s3] = f3 & stays;
        if constexpr (OUTER) here[s4] = f4 & stays;
        if constexpr (OUTER) {
            *b0 = static_cast<int32_t>(p + s0);
            b0 += f0 & enters;
        }
        *b1 = static_cast<int32_t>(p + s1);
        b1 += f1 & enters;
        *b2 = static_cast<int32_t>(p + s2);
        b2 += f2 & enters;
        *b3 = static_cast<int32_t>(p + s3);
        b3 += f3 & enters;
        if constexpr (OUTER) {
            *b4 = static_cast<int32_t>(p + s4);
            b4 += f4 & enters;
        }
    }

    const intptr_t s0, s1, s2, s3, s4;
    int32_t *b0, *b1, *b2, *b3, *b4;
};

// Measures the tiles of queue FROM at the current level and enters their free
// neighbours. `step` holds the dir8 offsets.
template <int FROM>
inline void take_queue(uint8_t* __restrict free, int32_t* __restrict distance, const intptr_t (&step)[8],
                       Progress& progress) {
    const int32_t level = progress.level;
    int32_t* front = progress.front[FROM];
    int32_t* const end = progress.level_end[FROM];
    if constexpr (FROM == SOURCES) {
        for (; front < end; ++front) {
            const intptr_t p = *front;
            distance[p] = level;
            uint8_t* const here = free + p;
            uint8_t f[8];
            for (int i = 0; i < 8; ++i) f[i] = here[step[i]];
            for (int i = 0; i < 8; ++i) here[step[i]] = 0;
            for (int i = 0; i < 8; ++i) {
                *progress.back[i] = static_cast<int32_t>(p + step[i]);
                progress.back[i] += f[i];
            }
        }
    } else {
        FiveSteps<FROM> steps(step, progress);
        for (; front < end; ++front) {
            const intptr_t p = *front;
            distance[p] = level;
            steps.enter(free + p, p);
        }
        steps.keep(progress);
    }
    progress.front[FROM] = front;
}

// Ends the level just taken: the tiles entered meanwhile make the next one.
// False when there are none.
inline bool next_level(Progress& progress) {
    bool more = false;
    for (int i = 0; i < QUEUES; ++i) {
        progress.level_end[i] = progress.back[i];
        more = more || progress.front[i] != progress.back[i];
    }
    if (more) ++progress.level;
    return more;
}

// Takes tiles from the queues, a level at a time, until they are empty or, at
// the end of a level, `done ()` holds. Each queue has room for every tile of
// the level and one more, which a step may write past its last. PITCH, when
// not 0, is `pitch` known to the compiler.
template <int PITCH, typename Done>
void search(uint8_t* __restrict free, int32_t* __restrict distance, intptr_t pitch, Progress& progress, Done done) {
    const intptr_t down = PITCH ? PITCH : pitch;
    const intptr_t step[8] = {1, down + 1, down, down - 1, -1, -down - 1, -down, -down + 1};
    for (;;) {
        take_queue<0>(free, distance, step, progress);
        take_queue<1>(free, distance, step, progress);
        take_queue<2>(free, distance, step, progress);
        take_queue<3>(free, distance, step, progress);
        take_queue<4>(free, distance, step, progress);
        take_queue<5>(free, distance, step, progress);
        take_queue<6>(free, distance, step, progress);
        take_queue<7>(free, distance, step, progress);
        take_queue<SOURCES>(free, distance, step, progress);
        if (!next_level(progress) || done()) break;
    }
}

}  // namespace breadth_first
