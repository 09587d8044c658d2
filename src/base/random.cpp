#include "base/random.h"

#include <algorithm>

#include "base/simd.h"

#ifdef SIMD_SSE4_1
#include <immintrin.h>
#endif

namespace rand_detail {

alignas(64) uint32_t g_blocks[BLOCKS_KEPT][STATE_SIZE];
uint32_t* g_state = g_blocks[0];
int g_index = STATE_SIZE + 1;
constexpr MultipleTests MULTIPLE_TESTS;

}  // namespace rand_detail

using namespace rand_detail;

namespace {

constexpr int SHIFT_SIZE = 397;
constexpr uint32_t MATRIX_A = 0x9908B0DFu;
constexpr uint32_t UPPER_MASK = 0x80000000u;
constexpr uint32_t LOWER_MASK = 0x7FFFFFFFu;

// Processors with wider vectors twist eight or sixteen words at a time; the words
// are the same.
#if defined(SIMD_AVX2_CLONES)
#define TWIST_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define TWIST_CLONES
#endif

// The standard twist, without a branch on the low bit or a remainder per
// word, into the next of the kept blocks: word i of the new block is made
// from words i and i + 1 of the old one and word i + 397, which past the old
// block's end is a word of the new one.
TWIST_CLONES void twist_into(const uint32_t* __restrict old, uint32_t* __restrict next) {
    int i = 0;
    for (; i < STATE_SIZE - SHIFT_SIZE; ++i) {
        uint32_t y = (old[i] & UPPER_MASK) | (old[i + 1] & LOWER_MASK);
        next[i] = old[i + SHIFT_SIZE] ^ (y >> 1) ^ (MATRIX_A & (0u - (y & 1u)));
    }
    for (; i < STATE_SIZE - 1; ++i) {
        uint32_t y = (old[i] & UPPER_MASK) | (old[i + 1] & LOWER_MASK);
        next[i] = next[i + SHIFT_SIZE - STATE_SIZE] ^ (y >> 1) ^ (MATRIX_A & (0u - (y & 1u)));
    }
    uint32_t y = (old[STATE_SIZE - 1] & UPPER_MASK) | (next[0] & LOWER_MASK);
    next[STATE_SIZE - 1] = next[SHIFT_SIZE - 1] ^ (y >> 1) ^ (MATRIX_A & (0u - (y & 1u)));
}

#ifdef SIMD_SSE4_1
// 1 / k for every k the table test covers. A draw x below 2^31 is a multiple
// of k exactly when k * round (x * (1 / k)) == x in doubles: the product is
// within 2^-21 of x / k, and a non-multiple lies at least 1 / k from any whole
// number, so the rounding lands on the nearest one either way.
struct Reciprocals {
    double of[TESTED_MAX + 4];
    constexpr Reciprocals() : of{} {
        for (int k = 1; k < TESTED_MAX + 4; ++k) of[k] = 1.0 / k;
    }
};
constexpr Reciprocals RECIPROCALS;

__m128i temper4(__m128i y) {
    y = _mm_xor_si128(y, _mm_srli_epi32(y, 11));
    y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 7), _mm_set1_epi32(static_cast<int>(0x9D2C5680u))));
    y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 15), _mm_set1_epi32(static_cast<int>(0xEFC60000u))));
    return _mm_xor_si128(y, _mm_srli_epi32(y, 18));
}

// Bit i set when rand_int (k + i) would be 0 for the word words[i], i < 2.
int zero_draws2(__m128d x, int k) {
    __m128d q =
        _mm_round_pd(_mm_mul_pd(x, _mm_loadu_pd(RECIPROCALS.of + k)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    __m128d ks = _mm_cvtepi32_pd(_mm_setr_epi32(k, k + 1, 0, 0));
    return _mm_movemask_pd(_mm_cmpeq_pd(_mm_mul_pd(q, ks), x));
}

// Bit i set when rand_int (k + i) would be 0 for the word words[i], i < 4;
// k + 3 must be within the table.
int zero_draws4(const uint32_t* words, int k) {
    __m128i x = _mm_srli_epi32(temper4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words))), 1);
    int low = zero_draws2(_mm_cvtepi32_pd(x), k);
    int high = zero_draws2(_mm_cvtepi32_pd(_mm_unpackhi_epi64(x, x)), k + 2);
    return low | (high << 2);
}
#endif

#if defined(SIMD_SSE4_1) && defined(SIMD_AVX2_CLONES)
#define HAVE_WIDE_DRAW_TESTS 1
// The same test as zero_draws4 for eight words, on processors with AVX2.
__attribute__((target("avx2"))) __m256i temper8(__m256i y) {
    y = _mm256_xor_si256(y, _mm256_srli_epi32(y, 11));
    y = _mm256_xor_si256(y,
                         _mm256_and_si256(_mm256_slli_epi32(y, 7), _mm256_set1_epi32(static_cast<int>(0x9D2C5680u))));
    y = _mm256_xor_si256(y,
                         _mm256_and_si256(_mm256_slli_epi32(y, 15), _mm256_set1_epi32(static_cast<int>(0xEFC60000u))));
    return _mm256_xor_si256(y, _mm256_srli_epi32(y, 18));
}

__attribute__((target("avx2"))) int zero_draws8(const uint32_t* words, int k) {
    const __m256i x = _mm256_srli_epi32(temper8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(words))), 1);
    const __m128i steps = _mm_setr_epi32(0, 1, 2, 3);
    int bits = 0;
    for (int half = 0; half < 2; ++half) {
        const __m256d xs = _mm256_cvtepi32_pd(half ? _mm256_extracti128_si256(x, 1) : _mm256_castsi256_si128(x));
        const int k0 = k + 4 * half;
        const __m256d q = _mm256_round_pd(_mm256_mul_pd(xs, _mm256_loadu_pd(RECIPROCALS.of + k0)),
                                          _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        const __m256d ks = _mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(k0), steps));
        bits |= _mm256_movemask_pd(_mm256_cmp_pd(_mm256_mul_pd(q, ks), xs, _CMP_EQ_OQ)) << (4 * half);
    }
    return bits;
}

// The last j of a run whose eight-word blocks from the end hit, or -1 with
// *rest the count of words at the front still to be searched.
__attribute__((target("avx2"))) int last_zero_draw8(const uint32_t* words, int run, int k, int* rest) {
    int j = run - 1;
    while (j >= 7 && k + j <= TESTED_MAX) {
        int hits = zero_draws8(words + j - 7, k + j - 7);
        if (hits) return j - 7 + (31 - __builtin_clz(static_cast<unsigned>(hits)));
        j -= 8;
    }
    *rest = j + 1;
    return -1;
}

// For each k = 2^s m with m odd: the inverse of m modulo 2^32, s, and
// (2^32 - 1) / k. A 32-bit x is a multiple of k exactly when x times the
// inverse, rotated right by s, is at most that quotient: one multiplication
// per word, sixteen words at a time.
struct RotateTests {
    uint32_t inverse[TESTED_MAX + 16];
    uint32_t shift[TESTED_MAX + 16];
    uint32_t quotient[TESTED_MAX + 16];
    constexpr RotateTests() : inverse{}, shift{}, quotient{} {
        for (uint32_t k = 1; k < TESTED_MAX + 16; ++k) {
            uint32_t odd = k;
            uint32_t s = 0;
            for (; (odd & 1) == 0; odd >>= 1) ++s;
            // Each Newton step doubles the bits that are right; an odd number
            // is its own inverse to three bits.
            uint32_t inverse_of_odd = odd;
            for (int step = 0; step < 4; ++step) inverse_of_odd *= 2 - odd * inverse_of_odd;
            inverse[k] = inverse_of_odd;
            shift[k] = s;
            quotient[k] = UINT32_MAX / k;
        }
    }
};
constexpr RotateTests ROTATE_TESTS;

// The masked forms, with every lane kept: the plain ones start from an
// undefined vector, which some compilers warn about.
constexpr __mmask16 ALL_LANES = 0xFFFF;

__attribute__((target("avx512f"))) __m512i temper16(__m512i y) {
    y = _mm512_xor_si512(y, _mm512_maskz_srli_epi32(ALL_LANES, y, 11));
    y = _mm512_xor_si512(y, _mm512_and_si512(_mm512_maskz_slli_epi32(ALL_LANES, y, 7),
                                             _mm512_set1_epi32(static_cast<int>(0x9D2C5680u))));
    y = _mm512_xor_si512(y, _mm512_and_si512(_mm512_maskz_slli_epi32(ALL_LANES, y, 15),
                                             _mm512_set1_epi32(static_cast<int>(0xEFC60000u))));
    return _mm512_xor_si512(y, _mm512_maskz_srli_epi32(ALL_LANES, y, 18));
}

// Bit i set when rand_int (k + i) would be 0 for the word words[i], i < 16,
// on processors with AVX-512, for the lanes asked for; k + 15 must be within
// the tables, or k plus the highest lane asked for.
__attribute__((target("avx512f"))) int zero_draws16(const uint32_t* words, int k, __mmask16 lanes) {
    const __m512i x = _mm512_maskz_srli_epi32(ALL_LANES, temper16(_mm512_maskz_loadu_epi32(lanes, words)), 1);
    const __m512i inverse = _mm512_maskz_loadu_epi32(lanes, ROTATE_TESTS.inverse + k);
    const __m512i shift = _mm512_maskz_loadu_epi32(lanes, ROTATE_TESTS.shift + k);
    const __m512i quotient = _mm512_maskz_loadu_epi32(lanes, ROTATE_TESTS.quotient + k);
    const __m512i turned = _mm512_maskz_rorv_epi32(ALL_LANES, _mm512_maskz_mullo_epi32(ALL_LANES, x, inverse), shift);
    return static_cast<int>(_mm512_mask_cmple_epu32_mask(lanes, turned, quotient));
}

// The last j of a run whose sixteen-word blocks from the end hit, the front
// words that do not fill a block taken as one with the lanes past them left
// out; or -1 with *rest the count of words at the front still to be searched.
__attribute__((target("avx512f"))) int last_zero_draw16(const uint32_t* words, int run, int k, int* rest) {
    int j = run - 1;
    while (j >= 15 && k + j <= TESTED_MAX) {
        int hits = zero_draws16(words + j - 15, k + j - 15, ALL_LANES);
        if (hits) return j - 15 + (31 - __builtin_clz(static_cast<unsigned>(hits)));
        j -= 16;
    }
    if (j >= 0 && k + j <= TESTED_MAX) {
        const int hits = zero_draws16(words, k, static_cast<__mmask16>((1u << (j + 1)) - 1));
        *rest = 0;
        return hits ? 31 - __builtin_clz(static_cast<unsigned>(hits)) : -1;
    }
    *rest = j + 1;
    return -1;
}

// The widest search the processor has, in words; until this is set (other
// files' start-up code may draw first) the four-word path serves.
const int WIDEST_DRAW_SEARCH = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return 16;
    return __builtin_cpu_supports("avx2") ? 8 : 4;
}();
int g_draw_search_limit = 16;

// Sixteen words of the twist from old words a (i), b (i + 1) and c (i + 397,
// or the new word that stands for it).
__attribute__((target("avx512f"))) __m512i twist16(__m512i a, __m512i b, __m512i c) {
    // Bit-select: the top bit from a, the rest from b.
    const __m512i y = _mm512_ternarylogic_epi32(_mm512_set1_epi32(static_cast<int>(UPPER_MASK)), a, b, 0xCA);
    const __mmask16 odd = _mm512_test_epi32_mask(y, _mm512_set1_epi32(1));
    const __m512i shifted = _mm512_xor_si512(c, _mm512_maskz_srli_epi32(ALL_LANES, y, 1));
    return _mm512_mask_xor_epi32(shifted, odd, shifted, _mm512_set1_epi32(static_cast<int>(MATRIX_A)));
}

// twist_into written out for AVX-512, sixteen words a step with no word left
// over: the step across word 227, where the third words turn from old to
// new, and the last step, whose last word pairs with new word 0, take their
// lanes from both blocks. The blocks are whole 64-byte lines.
__attribute__((target("avx512f"))) void twist_into16(const uint32_t* __restrict old, uint32_t* __restrict next) {
    constexpr int TURN = STATE_SIZE - SHIFT_SIZE;  // 227
    constexpr int ACROSS = TURN / 16 * 16;         // 224, the step across the turn
    constexpr int LAST = STATE_SIZE - 16;          // 608
    static_assert(STATE_SIZE % 16 == 0 && TURN % 16 == 3, "the steps are laid out for this block");
    int i = 0;
    for (; i < ACROSS; i += 16)
        _mm512_store_si512(next + i, twist16(_mm512_loadu_si512(old + i), _mm512_loadu_si512(old + i + 1),
                                             _mm512_loadu_si512(old + i + SHIFT_SIZE)));
    // Lanes 0..2 take old words 621..623, lanes 3..15 new words 0..12.
    const __m512i old_tail = _mm512_loadu_si512(old + LAST);
    _mm512_store_si512(next + ACROSS,
                       twist16(_mm512_loadu_si512(old + ACROSS), _mm512_loadu_si512(old + ACROSS + 1),
                               _mm512_maskz_alignr_epi32(ALL_LANES, _mm512_loadu_si512(next), old_tail, 13)));
    for (i = ACROSS + 16; i < LAST; i += 16)
        _mm512_store_si512(next + i, twist16(_mm512_loadu_si512(old + i), _mm512_loadu_si512(old + i + 1),
                                             _mm512_loadu_si512(next + i - TURN)));
    // Word 623 pairs with new word 0.
    _mm512_store_si512(next + LAST,
                       twist16(old_tail, _mm512_maskz_alignr_epi32(ALL_LANES, _mm512_loadu_si512(next), old_tail, 1),
                               _mm512_loadu_si512(next + LAST - TURN)));
}
#endif

int g_block = 0;  // which of g_blocks is g_state

void twist() {
    const int next = (g_block + 1) % BLOCKS_KEPT;
#ifdef HAVE_WIDE_DRAW_TESTS
    if (std::min(WIDEST_DRAW_SEARCH, g_draw_search_limit) >= 16)
        twist_into16(g_state, g_blocks[next]);
    else
#endif
        twist_into(g_state, g_blocks[next]);
    g_block = next;
    g_state = g_blocks[next];
    g_index = 0;
}

// The last j below `run` (searching from the end) whose word words[j] makes
// rand_int (k + j) zero, or -1.
int last_zero_draw(const uint32_t* words, int run, int k) {
#ifdef HAVE_WIDE_DRAW_TESTS
    const int width = std::min(WIDEST_DRAW_SEARCH, g_draw_search_limit);
    if (width >= 16) {
        int rest = 0;
        int j = last_zero_draw16(words, run, k, &rest);
        if (j >= 0) return j;
        run = rest;
    }
    if (run >= 8 && width >= 8) {
        int rest = 0;
        int j = last_zero_draw8(words, run, k, &rest);
        if (j >= 0) return j;
        run = rest;
    }
#endif
    int j = run - 1;
#ifdef SIMD_SSE4_1
    while (j >= 3 && k + j <= TESTED_MAX) {
        int hits = zero_draws4(words + j - 3, k + j - 3);
        if (hits) return j - 3 + (31 - __builtin_clz(static_cast<unsigned>(hits)));
        j -= 4;
    }
#endif
    for (; j >= 0; --j)
        if (draws_zero(temper(words[j]) >> 1, k + j)) return j;
    return -1;
}

}  // namespace

void rand_detail::limit_draw_search(int words) {
#ifdef HAVE_WIDE_DRAW_TESTS
    g_draw_search_limit = words;
#else
    (void)words;
#endif
}

void rand_seed(uint32_t seed) {
    g_state[0] = seed;
    for (int i = 1; i < STATE_SIZE; ++i)
        g_state[i] = 1812433253u * (g_state[i - 1] ^ (g_state[i - 1] >> 30)) + static_cast<uint32_t>(i);
    g_index = STATE_SIZE;
}

namespace {

// A fresh block of words, seeding first when nothing has seeded the generator.
void refill() {
    if (g_index == STATE_SIZE + 1) rand_seed(5489u);
    twist();
}

}  // namespace

uint32_t rand_detail::next_after_twist() {
    refill();
    return temper(g_state[g_index++]);
}

int rand_int(int n) {
    if (n < 2) return 0;
    return static_cast<int>((rand_next() >> 1) % static_cast<uint32_t>(n));
}

bool rand_percent(int p) {
    return static_cast<int>((rand_next() >> 1) % 100u) < p;
}

const char* rand_pick(const char* const* list) {
    int count = 0;
    while (list[count]) ++count;
    if (count < 2) return list[0];
    return list[(rand_next() >> 1) % static_cast<uint32_t>(count)];
}

double rand_unit() {
    uint32_t a = rand_next() >> 5;
    uint32_t b = rand_next() >> 6;
    return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
}

int rand_last_one_in(int first, int count) {
    if (count <= 0) return -1;
    if (g_index >= STATE_SIZE) refill();
    // The draws are the next `count` words of the generator. Only the last
    // that is 0 matters, so the words are searched from the end, and most
    // often the search stops well before the first.
    int run = STATE_SIZE - g_index;
    if (count <= run) {
        const int j = last_zero_draw(g_state + g_index, count, first);
        g_index += count;
        return j;
    }
    if (count - run <= (BLOCKS_KEPT - 1) * STATE_SIZE) {
        const uint32_t* blocks[BLOCKS_KEPT] = {g_state + g_index};
        int starts[BLOCKS_KEPT] = {0};
        int runs[BLOCKS_KEPT] = {run};
        int n = 1;
        for (int done = run; done < count; done += run, ++n) {
            twist();
            run = std::min(STATE_SIZE, count - done);
            blocks[n] = g_state;
            starts[n] = done;
            runs[n] = run;
        }
        g_index = run;
        while (n-- > 0) {
            const int j = last_zero_draw(blocks[n], runs[n], first + starts[n]);
            if (j >= 0) return starts[n] + j;
        }
        return -1;
    }
    // Longer runs take each block as it comes, a later block's answer
    // overriding an earlier one's.
    int last = -1;
    for (int done = 0; done < count;) {
        if (g_index >= STATE_SIZE) refill();
        run = std::min(STATE_SIZE - g_index, count - done);
        int j = last_zero_draw(g_state + g_index, run, first + done);
        if (j >= 0) last = done + j;
        g_index += run;
        done += run;
    }
    return last;
}

void rand_discard(int count) {
    while (count > 0) {
        if (g_index >= STATE_SIZE) refill();
        int run = STATE_SIZE - g_index;
        if (run > count) run = count;
        g_index += run;
        count -= run;
    }
}

int rand_reservoir(int n) {
    if (n < 1) return -1;
    // The k-th candidate for k = 2 to n replaces the choice when its draw is 0.
    return rand_last_one_in(2, n - 1) + 1;
}
