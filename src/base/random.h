#pragma once
#include <cstdint>

// The one game-wide MT19937 generator; the exact arithmetic of the helpers
// decides which outcome a given draw yields, so seeded games replay exactly.
void rand_seed(uint32_t seed);
inline uint32_t rand_next();
int rand_int(int n);
bool rand_percent(int p);
const char* rand_pick(const char* const* list);
double rand_unit();
// The candidate that reservoir sampling over n candidates keeps, 0 to n - 1
// (-1 when n < 1): the k-th replaces the choice when rand_int (k) is 0, for k
// from 1 to n in turn, with exactly those draws.
int rand_reservoir(int n);
// rand_one_in (first), rand_one_in (first + 1), ... for `count` draws, with
// exactly those words: the offset of the last that came out true, or -1.
// `first` is at least 2, so that every one of them draws.
int rand_last_one_in(int first, int count);
// Uses up the next `count` words, as that many draws would.
void rand_discard(int count);
// rand_int (n) == 0, with the same draw, without a division for small n.
inline bool rand_one_in(int n);

// The generator's state is visible here only so that the two draws above,
// which tie-breaking scans make hundreds of thousands of times, are inlined.
namespace rand_detail {

constexpr int STATE_SIZE = 624;
// Each twist writes the next block of words beside the last ones rather than
// over them, so that a long run of draws can be searched from its end.
constexpr int BLOCKS_KEPT = 4;
extern uint32_t g_blocks[BLOCKS_KEPT][STATE_SIZE];
extern uint32_t* g_state;  // the current block, one of g_blocks
extern int g_index;

uint32_t next_after_twist();  // the draw once the block of words is used up

// The widest search of the draw tests that may serve, in words: 16 (the
// sixteen-word search where the processor has AVX-512, unless told otherwise),
// 8 (the eight-word search where it has AVX2) or 4; tests narrow it to check
// the narrower searches on such processors too.
void limit_draw_search(int words);

inline uint32_t temper(uint32_t y) {
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

// For each k, ceil (2^64 / k): a 32-bit x is a multiple of k exactly when
// x * that (mod 2^64) is below it, which spares a division per draw.
constexpr int TESTED_MAX = 4096;
struct MultipleTests {
    uint64_t of[TESTED_MAX + 1];
    constexpr MultipleTests() : of{} {
        for (int k = 2; k <= TESTED_MAX; ++k) of[k] = UINT64_MAX / static_cast<uint64_t>(k) + 1;
    }
};
extern const MultipleTests MULTIPLE_TESTS;

// rand_int (k) == 0 for the draw x (the generator's word shifted right by one).
inline bool draws_zero(uint32_t x, int k) {
    if (k > TESTED_MAX) return x % static_cast<uint32_t>(k) == 0;
    uint64_t test = MULTIPLE_TESTS.of[k];
    return static_cast<uint64_t>(x) * test < test;
}

}  // namespace rand_detail

inline uint32_t rand_next() {
    using namespace rand_detail;
    if (g_index < STATE_SIZE) return temper(g_state[g_index++]);
    return next_after_twist();
}

inline bool rand_one_in(int n) {
    if (n < 2) return true;
    return rand_detail::draws_zero(rand_next() >> 1, n);
}
